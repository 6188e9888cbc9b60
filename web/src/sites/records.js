// Site records: ids, labels, adding, removing and selecting a site, and the
// shared list pushed to every connected site.
import { state, holdSites, setActive, forgetNotes } from '../state.js';
import { saveSites } from '../vault/seal.js';
import { isDesktopShell } from '../platform.js';
import { siteRequest, basicCredentials, hostname } from '../site-client.js';
import { accountSyncOn } from './sync-choices.js';

export function uid() {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const rand = Math.random().toString(36).slice(2, 10).padEnd(8, '0');
  return rand + Date.now().toString(36);
}

// The form two addresses are compared in: one trailing "/" off, lower case.
export function normaliseUrl(address) {
  if (address == null) return '';
  return String(address).replace(/\/$/, '').toLowerCase();
}

export function siteLabel(site) {
  return (site && (site.label || hostname(site.siteUrl))) || '';
}

// The list shared with every site: never any credentials.
function sharedSiteList(sites) {
  return sites.map((s) => ({ id: s.id, label: s.label, siteUrl: s.siteUrl, appUrl: s.appUrl || '' }));
}

// Whether the app can read the site: a site taken over from account sync
// comes without credentials until the user signs in to it.
export function hasCredentials(site) {
  return Boolean(site) && typeof site.credentials === 'string' && site.credentials !== '';
}

// Background work: the pushes run in parallel, unawaited, failures ignored.
// With account sync turned off the list stays on this device.
export function pushSiteListToAllSites() {
  if (!accountSyncOn()) return;
  const body = { sites: sharedSiteList(state.sites) };
  for (const site of state.sites) {
    if (!hasCredentials(site)) continue;
    siteRequest(site, 'user-settings', { method: 'POST', body }).catch(() => {});
  }
}

export async function persistSite(address, username, password, label) {
  const siteUrl = String(address).replace(/\/$/, '');
  const site = {
    id: uid(),
    label: label || hostname(siteUrl),
    siteUrl,
    credentials: basicCredentials(username, password),
  };
  try {
    await saveSites([...state.sites, site]);
  } catch (err) {
    holdSites(state.sites.filter((s) => s !== site));
    throw err;
  }
  setActive(site.id);
  pushSiteListToAllSites();
  return site;
}

export async function removeSite(id) {
  const wasActive = state.activeId === id;
  await saveSites(state.sites.filter((s) => s.id !== id));
  // Its notes go with it.
  forgetNotes(id);
  if (wasActive) setActive(state.sites.length ? state.sites[0].id : '');
  pushSiteListToAllSites();
}

function foreignAppUrl(appUrl) {
  if (!appUrl) return null;
  try {
    const u = new URL(appUrl);
    if (u.protocol !== 'https:' && u.protocol !== 'http:') return null;
    return u.origin !== window.location.origin ? u.href : null;
  } catch {
    return null;
  }
}

// Makes the site active; answers false when the page leaves for the site's
// own hosted app instead (in a browser only).
export function setActiveSite(id) {
  const site = state.sites.find((s) => s.id === id);
  if (site && !isDesktopShell()) {
    const target = foreignAppUrl(site.appUrl);
    if (target) {
      window.location.href = target;
      return false;
    }
  }
  setActive(id);
  return true;
}
