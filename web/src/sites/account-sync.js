// Account sync: compares the local site list with the one kept on the
// active site and asks the user how to settle the difference.
import { state, activeSite } from '../state.js';
import { saveSites } from '../vault/seal.js';
import { siteRequest, hostname } from '../site-client.js';
import { uid, normaliseUrl, siteLabel, pushSiteListToAllSites } from './records.js';
import { renderSiteSwitcher } from './switcher.js';
import { questionText, LABEL_MAX_CHARS, ADDRESS_MAX_CHARS } from './question-text.js';
import { accountSyncOn, wasDeclined, rememberDeclined, forgetDeclined } from './sync-choices.js';
import { removeSitesUndoably, forgetRemoval } from './removal-undo.js';
import { t, plural, currentLanguage } from '../i18n.js';

// A list longer than this is named by its count, its first sites and how
// many more: a confirmation cannot scroll, and two hundred lines would push
// its buttons off the screen.
const OFFER_LIST_MAX = 10;

function bulletList(records, nameOf) {
  const lines = records.slice(0, OFFER_LIST_MAX).map((r) => '\u2022 ' + nameOf(r));
  const more = records.length - OFFER_LIST_MAX;
  // English writes the count's bare digits, as it always has.
  if (more > 0) lines.push(plural('sites.sync.andMore', more, currentLanguage() === 'en' ? { count: String(more) } : undefined));
  return lines.join('\n');
}

// The questions account sync asks, word for word, each followed by what it
// means: the shared list lives on the sites themselves, and passwords never
// leave this device. A long list is named by its count.
function offer(records, shortKey, longKey, list) {
  const params = { list, kept: t('sites.sync.keptWhere') };
  if (records.length <= OFFER_LIST_MAX) return t(shortKey, params);
  return plural(longKey, records.length, currentLanguage() === 'en' ? { ...params, count: String(records.length) } : params);
}

export function remoteOfferText(toAdd, local = []) {
  const names = new Set(local.map((s) => nameKey(siteLabel(s))).filter(Boolean));
  return offer(toAdd, 'sites.sync.remoteOffer', 'sites.sync.remoteOfferMany',
    bulletList(toAdd, (r) => remoteSiteLine(r, names)));
}

export function localOfferText(toSync) {
  return offer(toSync, 'sites.sync.localOffer', 'sites.sync.localOfferMany',
    bulletList(toSync, (s) => questionText(s.label || s.siteUrl)));
}

// Two names are the same name when they read the same in a question.
function nameKey(label) {
  return questionText(label).toLowerCase();
}

// A hosted app address from another site's list is followed in the browser
// when the site is picked, so only an absolute http(s) address is taken;
// anything else is kept as no address.
function acceptedAppUrl(value) {
  if (typeof value !== 'string' || !value || value.length > ADDRESS_MAX_CHARS) return '';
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
  if (typeof value !== 'string' || !value || value.length > ADDRESS_MAX_CHARS) return '';
  try {
    const u = new URL(value);
    if (u.protocol !== 'https:' && u.protocol !== 'http:') return '';
    if (u.username || u.password || u.search || u.hash || value.includes('?') || value.includes('#')) return '';
    return value;
  } catch {
    return '';
  }
}

// A remote label as taken: text of a sane length, else none (the site is
// then named by its host). A label of hundreds of kilobytes is no name.
function acceptedLabel(value) {
  return typeof value === 'string' && value.length <= LABEL_MAX_CHARS ? value : '';
}

function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

// A remote site's line in the confirmation: its name, its address and, when
// it brings one, the hosted app it will open, so the user sees where it
// points before it is taken. A name one of this device's sites already has
// is called out with the host it really is on: a look-alike "My Shop" from
// another host is how a list would lure a password to the wrong place.
function remoteSiteLine(record, localNames) {
  const label = acceptedLabel(record.label);
  let name;
  if (label && localNames.has(nameKey(label))) {
    name = t('sites.sync.sameName', { label: questionText(label), host: questionText(hostOf(record.siteUrl)) });
  } else {
    name = label ? questionText(label) + ' \u2014 ' + questionText(record.siteUrl) : questionText(record.siteUrl);
  }
  const app = acceptedAppUrl(record.appUrl);
  return app ? t('sites.sync.opens', { name, app: questionText(app) }) : name;
}

// A remote id is kept unless it is unusable or already names a local record
// (the same site moved to a new address, or a hostile list): two records with
// one id could no longer be told apart, and removing one would remove both.
const ID_MAX_CHARS = 128;

function takenOverId(remoteId, sites) {
  const usable = typeof remoteId === 'string' && remoteId !== '' && remoteId.length <= ID_MAX_CHARS &&
    !sites.some((s) => s.id === remoteId);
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

const addresses = (sites) => sites.map((s) => normaliseUrl(s.siteUrl));

async function offerRemoteSites(toAdd) {
  if (await wasDeclined('add', addresses(toAdd))) return;
  if (window.confirm(remoteOfferText(toAdd, state.sites))) {
    const list = [...state.sites];
    for (const r of toAdd) {
      list.push({
        id: takenOverId(r.id, list),
        label: acceptedLabel(r.label) || hostname(r.siteUrl),
        siteUrl: r.siteUrl,
        credentials: '',
        appUrl: acceptedAppUrl(r.appUrl),
      });
    }
    try {
      await saveSites(list);
    } catch {
      // Background work: a failed save leaves the sites in memory only.
    }
    renderSiteSwitcher();
    return;
  }
  await rememberDeclined('add', addresses(toAdd));
  if (window.confirm(t('sites.sync.dropQuestion'))) pushSiteListToAllSites();
}

async function offerLocalSites(toSync) {
  if (await wasDeclined('sync', addresses(toSync))) return;
  if (window.confirm(localOfferText(toSync))) {
    pushSiteListToAllSites();
    return;
  }
  await rememberDeclined('sync', addresses(toSync));
  const removable = toSync.filter((s) => s.id !== state.activeId);
  if (!removable.length || !window.confirm(t('sites.sync.removeLocalQuestion'))) return;
  await removeSitesUndoably(removable);
  renderSiteSwitcher();
}

// Sign-out: the sites are gone, and so is what was said about them.
export function forgetAccountSync() {
  forgetDeclined();
  forgetRemoval();
}

// Marks <html data-tgl-account-sync="done"> once the start's sync has asked
// all it will ask (nothing in the app reads it; a driver waits for it).
export async function syncUserSettings() {
  try {
    await compareWithAccount();
  } finally {
    const root = globalThis.document && globalThis.document.documentElement;
    if (root && root.dataset) root.dataset.tglAccountSync = 'done';
  }
}

async function compareWithAccount() {
  if (!accountSyncOn() || !state.siteUrl || !state.credentials) return;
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
