// Account sync: compares the local site list with the one kept on the
// active site and asks the user how to settle the difference.
import { state, activeSite } from '../state.js';
import { saveSites } from '../vault.js';
import { siteRequest, hostname } from '../site-client.js';
import { uid, normaliseUrl, removeSite, pushSiteListToAllSites } from './records.js';
import { renderSiteSwitcher } from './switcher.js';

// A list longer than this is named by its count, its first sites and how
// many more: a confirmation cannot scroll, and two hundred lines would push
// its buttons off the screen.
const OFFER_LIST_MAX = 10;

function bulletList(records, nameOf) {
  const lines = records.slice(0, OFFER_LIST_MAX).map((r) => '\u2022 ' + nameOf(r));
  if (records.length > OFFER_LIST_MAX) lines.push('and ' + (records.length - OFFER_LIST_MAX) + ' more');
  return lines.join('\n');
}

// "The following sites" for a short list, with the count for a long one.
function following(records) {
  return records.length > OFFER_LIST_MAX ? 'The following ' + records.length + ' sites' : 'The following sites';
}

// The questions account sync asks, word for word.
export function remoteOfferText(toAdd) {
  return following(toAdd) + ' are linked to your account but not yet on this device:\n\n' +
    bulletList(toAdd, remoteSiteLine) + '\n\nAdd them to this device?';
}

export function localOfferText(toSync) {
  return following(toSync) + ' are on this device but not in your account sync:\n\n' +
    bulletList(toSync, (s) => s.label || s.siteUrl) + '\n\nAdd them to sync?';
}

// A hosted app address from another site's list is followed in the browser
// when the site is picked, so only an absolute http(s) address is taken;
// anything else is kept as no address.
function acceptedAppUrl(value) {
  if (typeof value !== 'string' || !value) return '';
  try {
    const u = new URL(value);
    return u.protocol === 'https:' || u.protocol === 'http:' ? value : '';
  } catch {
    return '';
  }
}

// A site address from the account's list is where the app will send reads
// (and, once the user signs in, credentials), and the page policy admits it:
// only an absolute http(s) address without user info, query or fragment is
// taken. A WordPress in a sub-folder keeps its path.
export function acceptedSiteUrl(value) {
  if (typeof value !== 'string' || !value) return '';
  try {
    const u = new URL(value);
    if (u.protocol !== 'https:' && u.protocol !== 'http:') return '';
    if (u.username || u.password || u.search || u.hash || value.includes('?') || value.includes('#')) return '';
    return value;
  } catch {
    return '';
  }
}

// A remote site's line in the confirmation: its name, its address and, when
// it brings one, the hosted app it will open, so the user sees where it
// points before it is taken.
function remoteSiteLine(record) {
  const label = typeof record.label === 'string' ? record.label : '';
  const name = label ? label + ' \u2014 ' + record.siteUrl : record.siteUrl;
  const app = acceptedAppUrl(record.appUrl);
  return app ? name + ' (opens ' + app + ')' : name;
}

// A remote id is kept unless it is unusable or already names a local record
// (the same site moved to a new address, or a hostile list): two records with
// one id could no longer be told apart, and removing one would remove both.
function takenOverId(remoteId) {
  const usable = typeof remoteId === 'string' && remoteId !== '' &&
    !state.sites.some((s) => s.id === remoteId);
  return usable ? remoteId : uid();
}

// The list kept on the active site, or null when it cannot be read: any
// error, a status outside 200–299 or an answer without data ends the sync.
async function remoteSiteList() {
  try {
    const data = await siteRequest(activeSite(), 'user-settings', { read: 'envelope' });
    if (!data || typeof data !== 'object') return null;
    if (!Array.isArray(data.sites)) return [];
    return data.sites.filter((r) => r && typeof r === 'object' && acceptedSiteUrl(r.siteUrl));
  } catch {
    return null;
  }
}

async function offerRemoteSites(toAdd) {
  if (window.confirm(remoteOfferText(toAdd))) {
    for (const r of toAdd) {
      state.sites.push({
        id: takenOverId(r.id),
        label: (typeof r.label === 'string' && r.label) || hostname(r.siteUrl),
        siteUrl: r.siteUrl,
        credentials: '',
        appUrl: acceptedAppUrl(r.appUrl),
      });
    }
    try {
      await saveSites();
    } catch {
      // Background work: a failed save leaves the sites in memory only.
    }
    renderSiteSwitcher();
  } else if (window.confirm('Remove these sites from your account sync?')) {
    pushSiteListToAllSites();
  }
}

async function offerLocalSites(toSync) {
  if (window.confirm(localOfferText(toSync))) {
    pushSiteListToAllSites();
    return;
  }
  const removable = toSync.filter((s) => s.id !== state.activeId);
  if (!removable.length || !window.confirm('Remove them from this device instead?')) return;
  for (const s of removable) {
    try {
      await removeSite(s.id);
    } catch {
      // Background work: keep going with the next one.
    }
  }
  renderSiteSwitcher();
}

export async function syncUserSettings() {
  if (!state.siteUrl || !state.credentials) return;
  const remote = await remoteSiteList();
  if (!remote) return;
  const localKeys = new Set(state.sites.map((s) => normaliseUrl(s.siteUrl)));
  const remoteKeys = new Set(remote.map((r) => normaliseUrl(r.siteUrl)));
  const toAdd = remote.filter((r) => !localKeys.has(normaliseUrl(r.siteUrl)));
  const toSync = state.sites.filter((s) => !remoteKeys.has(normaliseUrl(s.siteUrl)));
  if (toAdd.length) await offerRemoteSites(toAdd);
  if (toSync.length) await offerLocalSites(toSync);
  if (!toAdd.length && !toSync.length) pushSiteListToAllSites();
}
