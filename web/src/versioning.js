// Plugin compatibility and version routing: which build of the app fits the
// active site's plugin, the verdict per site, and the two warning banners.
import { state, KEYS, storeGet, storeSet } from './state.js';
import { esc } from './format.js';
import { t, onLanguageChange } from './i18n.js';
import { isDesktopShell } from './platform.js';
import { showAlertBanner, removeBanner, bannerShown } from './screens.js';
import { siteRequest } from './site-client.js';

const VERSION_RE = /^\d+\.\d+\.\d+$/;
const PART_RE = /^\d+$/;

// "/v/2.4.19/stable/index.html" or "/2.4.19/index.html" → "2.4.19"; the root build → null.
export function getShellCurrentVersion(pathname = globalThis.location?.pathname || '') {
  const m = /^\/(?:v\/)?(\d+\.\d+\.\d+)\//.exec(pathname);
  return m ? m[1] : null;
}

// For a hosted page below ".../v/<x.y.z>/", the address up to and including
// the last such "/v/" and the version after it.
export function getVersionedAppBase(href = globalThis.location?.href || '') {
  let url;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const upToPath = url.origin + url.pathname;
  const re = /\/v\/(\d+\.\d+\.\d+)\//g;
  let last = null;
  for (let m = re.exec(upToPath); m; m = re.exec(upToPath)) last = m;
  if (!last) return null;
  return { base: upToPath.slice(0, last.index + 3), current: last[1] };
}

export function getAppVersion() {
  const fromPath = getShellCurrentVersion();
  if (fromPath) return fromPath;
  const versioned = getVersionedAppBase();
  return versioned ? versioned.current : null;
}

// Compares the first three parts numerically. A missing or non-numeric part
// gives NaN, which is neither lower, higher nor equal in any comparison.
export function semverCompare(a, b) {
  const pa = String(a).split('.');
  const pb = String(b).split('.');
  for (let i = 0; i < 3; i++) {
    if (!PART_RE.test(pa[i] ?? '') || !PART_RE.test(pb[i] ?? '')) return NaN;
  }
  for (let i = 0; i < 3; i++) {
    const d = Number(pa[i]) - Number(pb[i]);
    if (d !== 0) return d;
  }
  return 0;
}

export function semverDesc(a, b) {
  return semverCompare(b, a);
}

// The verdict for one plugin information record.
export function compatStatus(info, appVersion, inShell, pageHost) {
  let status = 'ok';
  if (appVersion) {
    if (info.max_app_version && semverCompare(appVersion, info.max_app_version) > 0) status = 'appTooNew';
    else if (info.min_app_version && semverCompare(appVersion, info.min_app_version) < 0) status = 'pluginTooNew';
  }
  if (!inShell && info.app_url) {
    let appHost = null;
    try {
      appHost = new URL(info.app_url).hostname;
    } catch {
      // An address that does not parse says nothing about the environment.
    }
    if (appHost !== null && appHost !== pageHost) status = 'envMismatch';
  }
  return status;
}

// The build to fall back to when the plugin's own version is not listed: the
// newest one not higher than the plugin, else the oldest one.
export function chooseFallback(list, pluginVersion) {
  const valid = list.map(String).filter((v) => VERSION_RE.test(v)).sort(semverCompare);
  if (!valid.length) return null;
  const notHigher = valid.filter((v) => semverCompare(v, pluginVersion) <= 0);
  return notHigher.length ? notHigher[notHigher.length - 1] : valid[0];
}

export function getCompatState(siteId) {
  const raw = storeGet(KEYS.compat + siteId);
  if (raw == null) return null;
  try {
    const rec = JSON.parse(raw);
    return rec && typeof rec === 'object' ? rec : null;
  } catch {
    return null;
  }
}

export function setCompatState(siteId, status, info) {
  const rec = {
    status,
    pluginVersion: info.version,
    appVersion: getAppVersion(),
    timestamp: Date.now(),
  };
  try {
    storeSet(KEYS.compat + siteId, JSON.stringify(rec));
  } catch {
    // The verdict is advisory; a full storage only loses the warning mark.
  }
}

// A banner's text as markup: the catalogue's text with < > & escaped (it is
// element content, so its apostrophes stay as they are) and each value
// escaped where its placeholder stands.
function bannerMarkup(key, values) {
  const names = Object.keys(values);
  const marks = Object.fromEntries(names.map((name, i) => [name, String.fromCharCode(0xE100 + i)]));
  let html = t(key, marks).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  names.forEach((name, i) => { html = html.split(String.fromCharCode(0xE100 + i)).join(esc(values[name])); });
  return html;
}

export function compatMessage(status, info, appVersion) {
  const plugin = info.version;
  switch (status) {
    case 'appTooNew':
      return appVersion ? bannerMarkup('versioning.appTooNew', { app: appVersion, plugin })
        : bannerMarkup('versioning.appTooNewUnknown', { plugin });
    case 'pluginTooNew':
      return appVersion ? bannerMarkup('versioning.pluginTooNew', { plugin, app: appVersion })
        : bannerMarkup('versioning.pluginTooNewUnknown', { plugin });
    case 'envMismatch':
      return bannerMarkup('versioning.envMismatch', { env: info.env, url: info.app_url });
    case 'versionChanging':
      return bannerMarkup('versioning.versionChanging', { first: info.startVersion, plugin });
    default:
      return '';
  }
}

// The banners shown, with what they were drawn from, so a language change
// writes them again in place (their place in the page and dismiss button kept).
const shownBanners = new Map();

onLanguageChange(() => {
  for (const [id, message] of shownBanners) {
    const banner = globalThis.document?.getElementById(id);
    const text = banner?.querySelector('.tgl-compat-message');
    if (!text) {
      shownBanners.delete(id);
      continue;
    }
    text.innerHTML = message();
    banner.querySelector('button')?.setAttribute('aria-label', t('common.dismiss'));
  }
});

export function showCompatBanner(status, info) {
  removeBanner('tgl-compat-banner');
  const message = () => compatMessage(status, info || {}, getAppVersion());
  if (!message()) return;
  showAlertBanner('tgl-compat-banner', 'tgl-compat-icon', 'tgl-compat-dismiss', message());
  shownBanners.set('tgl-compat-banner', message);
}

export function desktopUpdateMessage(pluginVersion, versions) {
  const newest = [...versions].map(String).sort(semverDesc)[0] ?? '?';
  return bannerMarkup('versioning.desktopUpdate', { plugin: pluginVersion, newest });
}

export function showDesktopUpdateBanner(pluginVersion, versions) {
  if (bannerShown('tgl-desktop-update-banner')) return;
  const message = () => desktopUpdateMessage(pluginVersion, versions);
  showAlertBanner('tgl-desktop-update-banner', 'tgl-desktop-update-icon', 'tgl-desktop-update-dismiss', message());
  shownBanners.set('tgl-desktop-update-banner', message);
}

// A move to another build (or the check's reload) continues the same start:
// the page it lands on must not ask again what this one already asked. The
// mark lives in the tab's session storage, which such a move keeps.
const MOVE_MARK = 'tgl-build-move';

function markMove() {
  try {
    globalThis.sessionStorage.setItem(MOVE_MARK, '1');
  } catch {
    // Without session storage the next page is simply a new start.
  }
}

// The plugin version this start follows: the first one the check acted on.
// A site that reports another one later in the same start (a rolling upgrade
// behind a load balancer, or a hostile site) must not move the page again,
// or every page would move once more, for ever.
const START_VERSION = 'tgl-start-version';

function startVersion() {
  try {
    return globalThis.sessionStorage.getItem(START_VERSION);
  } catch {
    return null;
  }
}

function followVersion(version) {
  try {
    globalThis.sessionStorage.setItem(START_VERSION, version);
  } catch {
    // Without session storage each page is its own start.
  }
}

// What a reported plugin version does within a start that already follows
// `followed` (null: none yet): 'follow' it (route, reload, note it), or show
// that it is 'changing' and leave the page where it is.
export function startVersionDecision(followed, reported) {
  return followed === null || followed === reported ? 'follow' : 'changing';
}

// True once for a page that a build move of this app led to; clears the mark,
// so a later reload by the user is a new start. Any other page begins a new
// start, which follows no version yet.
export function arrivedByBuildMove() {
  try {
    const moved = globalThis.sessionStorage.getItem(MOVE_MARK) === '1';
    globalThis.sessionStorage.removeItem(MOVE_MARK);
    if (!moved) globalThis.sessionStorage.removeItem(START_VERSION);
    return moved;
  } catch {
    return false;
  }
}

function navigateTo(path) {
  markMove();
  globalThis.location.assign(path);
  return true;
}

// A list file: its JSON (undefined when the body is not JSON); an error status counts as empty.
async function fetchVersionList(path) {
  const res = await fetch(path);
  if (!res.ok) return [];
  const text = await res.text();
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

async function offerDesktopUpdate(pluginVersion, list) {
  try {
    const res = await fetch('/dist/update.json');
    if (!res.ok) return;
    const info = await res.json();
    if (info && typeof info === 'object' && !Array.isArray(info) &&
        semverCompare(info.version, pluginVersion) >= 0) {
      showDesktopUpdateBanner(pluginVersion, list);
    }
  } catch {
    // No update information: nothing to offer.
  }
}

// Moves the page to the bundled build that best fits the plugin; true when it
// moved. The version must be three groups of digits, so a value from the
// network never forms a path. Quiet routing (from a remembered version, before
// the dashboard opens) shows no banner: the dashboard's own check does.
export async function shellNavigateToVersion(version, channel, { quiet = false } = {}) {
  const ch = channel === 'beta' ? 'beta' : 'stable';
  if (typeof version !== 'string' || !VERSION_RE.test(version)) return false;
  const current = getShellCurrentVersion();
  if (current === version) return false;
  try {
    const folder = '/v/' + version + '/' + ch + '/';
    let list = await fetchVersionList(ch === 'beta' ? '/versions-beta.json' : '/versions.json');
    if (ch === 'beta' && Array.isArray(list) && list.length === 0) list = await fetchVersionList('/versions.json');
    if (!Array.isArray(list)) {
      if (!quiet) showCompatBanner('pluginTooNew', { version });
      return false;
    }
    if (list.includes(version)) {
      try {
        const head = await fetch(folder + 'index.html', { method: 'HEAD' });
        if (head.ok) return navigateTo(folder);
        if (ch !== 'stable') return navigateTo('/v/' + version + '/stable/');
      } catch {
        // The build stays where it is.
      }
      return false;
    }
    const fallback = chooseFallback(list, version);
    if (!quiet && list.every((v) => semverCompare(v, version) < 0)) offerDesktopUpdate(version, list);
    if (fallback && fallback !== current) return navigateTo('/v/' + fallback + '/' + ch + '/');
  } catch {
    // Routing is background work: a failure leaves the page where it is.
  }
  return false;
}

// The desktop program starts on its root build every time. When the active
// site's plugin version is remembered from an earlier start, the page moves to
// the fitting build before anything is shown, so a passphrase is asked for once
// (in the build that stays) and no dashboard is drawn only to be left.
export async function routeToRememberedBuild() {
  if (!isDesktopShell() || startVersion() !== null) return false;
  const siteId = storeGet(KEYS.active);
  if (!siteId) return false;
  const version = storeGet(KEYS.pluginVersion + siteId);
  if (!version) return false;
  return shellNavigateToVersion(version, storeGet(KEYS.pluginChannel + siteId), { quiet: true });
}

// The desktop program notes a newly connected site's plugin version, which
// the next start routes by (routeToRememberedBuild). Background work: a
// failure leaves the note to the dashboard's own check.
export async function rememberPluginVersion(site) {
  if (!isDesktopShell() || !site || !site.id || !site.siteUrl) return;
  try {
    const info = await siteRequest({ siteUrl: site.siteUrl }, 'info', { read: 'envelope' });
    if (!info || typeof info !== 'object' || typeof info.version !== 'string') return;
    storeSet(KEYS.pluginVersion + site.id, info.version);
    storeSet(KEYS.pluginChannel + site.id, info.channel === 'beta' ? 'beta' : 'stable');
  } catch {
    // Nothing noted; the dashboard's check notes it when it runs.
  }
}

async function purgeAppCaches() {
  if (!globalThis.caches) return;
  const names = await globalThis.caches.keys();
  await Promise.all(names.filter((n) => n.startsWith('tgl-')).map((n) => globalThis.caches.delete(n)));
}

// Once per page load, when the dashboard opens. onVerdict runs once the
// site's verdict is stored (the switcher shows it as a warning mark).
export async function checkPluginVersion(onVerdict = () => {}) {
  if (!state.activeId || !state.siteUrl) return;
  const siteId = state.activeId;
  try {
    // The endpoint is public: no credentials go with it.
    const info = await siteRequest({ siteUrl: state.siteUrl }, 'info', { read: 'envelope' });
    if (!info || typeof info !== 'object' || typeof info.version !== 'string') return;
    const version = info.version;

    state.channel = info.channel === 'beta' ? 'beta' : 'stable';
    const badge = document.getElementById('tgl-plugin-version');
    if (badge) badge.textContent = 'v' + version;

    const followed = startVersion();
    if (startVersionDecision(followed, version) === 'changing') {
      // The last seen version stays the one this start's build follows.
      const changing = { version, startVersion: followed };
      setCompatState(siteId, 'versionChanging', changing);
      showCompatBanner('versionChanging', changing);
      onVerdict();
      return;
    }
    followVersion(version);

    const inShell = isDesktopShell();
    const status = compatStatus(info, getAppVersion(), inShell, globalThis.location.hostname);
    setCompatState(siteId, status, info);
    showCompatBanner(status, info);
    onVerdict();

    const pvKey = KEYS.pluginVersion + siteId;
    if (inShell) {
      shellNavigateToVersion(version, state.channel);
      storeSet(pvKey, version);
      storeSet(KEYS.pluginChannel + siteId, state.channel);
      return;
    }
    const last = storeGet(pvKey);
    storeSet(pvKey, version);
    if (last && last !== version) {
      try {
        await purgeAppCaches();
      } finally {
        markMove();
        globalThis.location.reload();
      }
    }
  } catch {
    // Background check: failures are silent.
  }
}
