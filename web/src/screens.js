// The only module that shows and hides the page's screens (welcome, add-site,
// dashboard), the vault overlays, the banners and the loading overlay.
import { byId } from './dom.js';
import { isDesktopShell } from './platform.js';

const MAIN_SCREENS = ['tgl-login', 'tgl-add-site', 'tgl-app'];

function setShown(ids, shown) {
  for (const id of ids) {
    const el = byId(id);
    if (el) el.hidden = !shown;
  }
}

// One main screen at a time; the others are hidden first.
function showOnly(id) {
  setShown(MAIN_SCREENS.filter((other) => other !== id), false);
  setShown([id], true);
}

export function showLogin() {
  showOnly('tgl-login');
  const desktopInstall = byId('tgl-login-desktop-install');
  if (desktopInstall) desktopInstall.hidden = isDesktopShell();
}

export function showApp() {
  showOnly('tgl-app');
}

export function showAddSiteScreen() {
  showOnly('tgl-add-site');
}

// A vault overlay covers the page alone: every main screen is hidden under it.
export function showOverlay(id) {
  setShown(MAIN_SCREENS, false);
  setShown([id], true);
}

export function hideOverlay(id) {
  setShown([id], false);
}

// Counts the times the loading overlay was shown, so a dropped answer can
// tell whether the overlay still belongs to its own rendering.
let loadingShows = 0;

export function setLoading(on) {
  if (on) loadingShows++;
  setShown(['tgl-loading'], Boolean(on));
}

export function loadingShowCount() {
  return loadingShows;
}

// The connection banners: type "offline", "site-down" or null. Answers false
// when the page lacks them, so the caller can leave its state alone.
export function showConnBanner(type, siteHost) {
  const offline = byId('tgl-banner-offline');
  const down = byId('tgl-banner-site-down');
  if (!offline || !down) return false;
  offline.hidden = type !== 'offline';
  down.hidden = type !== 'site-down';
  if (type === 'site-down' && siteHost) {
    const name = byId('tgl-banner-site-name');
    if (name) name.textContent = siteHost;
  }
  return true;
}

export function bannerShown(id) {
  return Boolean(byId(id));
}

export function removeBanner(id) {
  const old = byId(id);
  if (old) old.remove();
}

// A dismissable warning banner at the top of the page (the compatibility
// and desktop-update warnings); its text is markup the caller escaped.
export function showAlertBanner(id, iconClass, dismissId, messageHtml) {
  const el = document.createElement('div');
  el.id = id;
  el.setAttribute('role', 'alert');
  el.innerHTML = '<span class="' + iconClass + '" aria-hidden="true">\u26A0</span>' +
    '<span class="tgl-compat-message">' + messageHtml + '</span>' +
    '<button type="button" id="' + dismissId + '" aria-label="Dismiss">\u00D7</button>';
  el.querySelector('#' + dismissId).addEventListener('click', () => el.remove());
  document.body.insertBefore(el, document.body.firstChild);
  return el;
}
