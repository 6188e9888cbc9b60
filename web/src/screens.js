// The only module that shows and hides the page's screens (welcome, add-site,
// dashboard), the vault overlays, the banners and the loading overlay.
import { byId } from './dom.js';
import { isDesktopShell } from './platform.js';
import { firstField, trappedTabTarget, isFocusable, focusablesIn, arrowTarget } from './a11y.js';
import { t, onLanguageChange } from './i18n.js';
import { esc } from './format.js';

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

// The modal overlays; Tab stays inside the one that shows.
const MODALS = ['tgl-palette', 'tgl-shortcuts', 'tgl-add-site', 'tgl-unlock', 'tgl-set-pass'];
// What had focus when an overlay opened, so closing it can hand focus back.
const openers = new Map();

function visible(id) {
  const el = byId(id);
  return Boolean(el) && !el.hidden;
}

function rememberOpener(id) {
  const active = document.activeElement;
  const overlay = byId(id);
  if (active && active !== document.body && !(overlay && overlay.contains(active))) openers.set(id, active);
}

// Back to the opener; one that has gone out of sight (a menu entry) passes
// focus to the control that opened its menu.
function returnFocus(id) {
  const opener = openers.get(id);
  openers.delete(id);
  if (!opener || !opener.isConnected) return;
  const target = isFocusable(opener) ? opener
    : opener.closest('#tgl-site-switcher') ? byId('tgl-switcher-btn') : null;
  if (target && isFocusable(target)) target.focus();
}

function focusInto(id) {
  const field = firstField(byId(id));
  if (field) field.focus();
}

export function showLogin() {
  const closing = visible('tgl-add-site');
  showOnly('tgl-login');
  const desktopInstall = byId('tgl-login-desktop-install');
  if (desktopInstall) desktopInstall.hidden = isDesktopShell();
  // Inside the desktop program the download block advertises what is already running.
  const welcomeInstall = byId('tgl-welcome-install');
  if (welcomeInstall) welcomeInstall.hidden = isDesktopShell();
  if (closing) returnFocus('tgl-add-site');
}

export function showApp() {
  const closing = visible('tgl-add-site');
  showOnly('tgl-app');
  if (closing) returnFocus('tgl-add-site');
}

export function showAddSiteScreen() {
  if (!visible('tgl-add-site')) rememberOpener('tgl-add-site');
  showOnly('tgl-add-site');
  focusInto('tgl-add-site');
}

// The main screen the last vault overlay covered, so an unlock can go back
// to it (a half-filled add-site form is worth more than a fresh start).
let covered = null;

// A vault overlay covers the page alone: every main screen is hidden under it.
export function showOverlay(id) {
  const under = MAIN_SCREENS.find(visible);
  if (under) covered = under;
  setShown(MAIN_SCREENS, false);
  setShown([id], true);
  focusInto(id);
}

export function coveredScreen() {
  return covered;
}

export function hideOverlay(id) {
  setShown([id], false);
}

// The palette and the shortcut list: dialogs over the current screen, which
// stays as it is beneath them.
export function openDialog(id, focusId) {
  if (!visible(id)) rememberOpener(id);
  setShown([id], true);
  const target = focusId ? byId(focusId) : firstField(byId(id));
  if (target) target.focus();
}

export function closeDialog(id) {
  if (!visible(id)) return;
  setShown([id], false);
  returnFocus(id);
  // Opened with nothing focused, there is no opener to go back to; a hidden
  // field left holding focus would make the page's keys ("?") think the user types.
  const dialog = byId(id);
  if (dialog && dialog.contains(document.activeElement)) document.activeElement.blur();
}

export function dialogShown(id) {
  return visible(id);
}

// Enter in a field acts as the nearest primary button of the form it sits
// in (the overlays' steps, the AI settings card), as a submit would.
function primaryFor(field) {
  for (let el = field.parentElement; el && el !== document.body; el = el.parentElement) {
    const button = [...el.querySelectorAll('.tgl-btn-primary')].find(isFocusable);
    if (button) return button;
  }
  return null;
}

const ENTER_SCOPES = '#tgl-add-site, #tgl-unlock, #tgl-set-pass, #tgl-view-ai-settings';
const ENTER_FIELDS = 'input:not([type=checkbox]):not([type=radio]):not([type=button]):not([type=range])';

function onEnter(ev) {
  const field = ev.target;
  if (!(field instanceof Element) || !field.matches(ENTER_FIELDS)) return;
  if (field.matches('#tgl-date-from, #tgl-date-to')) {
    // The custom range applies on change; Enter applies what is typed now.
    ev.preventDefault();
    field.dispatchEvent(new Event('change', { bubbles: true }));
    return;
  }
  if (!field.closest(ENTER_SCOPES)) return;
  const button = primaryFor(field);
  if (!button) return;
  ev.preventDefault();
  button.click();
}

// Escape cancels what can be cancelled, the topmost first.
function onEscape(ev) {
  for (const id of ['tgl-palette', 'tgl-shortcuts']) {
    if (visible(id)) {
      ev.preventDefault();
      closeDialog(id);
      return;
    }
  }
  if (visible('tgl-add-site')) {
    const cancel = byId('tgl-add-cancel-btn');
    if (cancel) {
      ev.preventDefault();
      cancel.click();
    }
    return;
  }
  const target = ev.target;
  if (target instanceof Element && target.closest('#tgl-custom-dates')) {
    const select = byId('tgl-period-select');
    if (select) {
      ev.preventDefault();
      select.focus();
    }
  }
}

function onTab(ev) {
  const id = MODALS.find(visible);
  if (!id) return;
  const target = trappedTabTarget(byId(id), document.activeElement, ev.shiftKey);
  if (!target) return;
  ev.preventDefault();
  target.focus();
}

// Arrow keys walk the side navigation's links; focus follows, Enter opens.
function onNavArrow(ev) {
  const target = ev.target;
  if (!(target instanceof Element) || !target.matches('.tgl-nav-link')) return;
  const links = focusablesIn(byId('tgl-nav')).filter((el) => el.matches('.tgl-nav-link'));
  const at = links.indexOf(target);
  const next = at === -1 ? null : arrowTarget(ev.key, at, links.length);
  if (next === null) return;
  ev.preventDefault();
  links[next].focus();
}

let keysBound = false;

// Once per page: the overlays' keys and the side navigation's arrows.
export function bindOverlayKeys() {
  if (keysBound) return;
  keysBound = true;
  document.addEventListener('keydown', (ev) => {
    if (ev.defaultPrevented || ev.isComposing) return;
    if (ev.key === 'Escape') onEscape(ev);
    else if (ev.key === 'Tab') onTab(ev);
    else if (ev.key === 'Enter' && !ev.shiftKey && !ev.ctrlKey && !ev.metaKey && !ev.altKey) onEnter(ev);
    else onNavArrow(ev);
  });
}

export function setLoading(on) {
  setShown(['tgl-loading'], Boolean(on));
}

// The connection banners: type "offline", "site-down" or null. They say
// "Showing cached data" only while the figures on screen are a stored answer
// (setBannerCached); the site-down banner offers Retry. Answers false when
// the page lacks them, so the caller can leave its state alone.
let bannerCached = false;
let bannerHost = '';
let retry = () => {};

// The message span of a banner; the site-down one also gets its Retry button.
function bannerText(banner) {
  const text = banner.querySelector('.tgl-conn-text') || banner.querySelector('span');
  if (!text) return null;
  text.classList.add('tgl-conn-text');
  if (banner.id === 'tgl-banner-site-down' && !byId('tgl-banner-retry')) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'tgl-banner-retry';
    button.className = 'tgl-conn-retry';
    button.textContent = t('banner.retry');
    button.addEventListener('click', () => retry());
    banner.appendChild(button);
  }
  return text;
}

function paintBannerTexts() {
  const offline = byId('tgl-banner-offline');
  const offlineText = offline && !offline.hidden ? bannerText(offline) : null;
  if (offlineText) offlineText.textContent = t(bannerCached ? 'banner.offlineCached' : 'banner.offline');
  const down = byId('tgl-banner-site-down');
  const downText = down && !down.hidden ? bannerText(down) : null;
  if (downText) {
    const name = byId('tgl-banner-site-name') || document.createElement('strong');
    name.id = 'tgl-banner-site-name';
    name.textContent = bannerHost;
    // The site's name is an element of its own, placed where the text has it.
    const pieces = t(bannerCached ? 'banner.siteDownCached' : 'banner.siteDown').split('{{site}}');
    downText.replaceChildren(...pieces.flatMap((piece, i) => (i ? [name, piece] : [piece])));
  }
  const button = byId('tgl-banner-retry');
  if (button) button.textContent = t('banner.retry');
}

let relabelled = false;

function followLanguage() {
  if (relabelled) return;
  relabelled = true;
  onLanguageChange(paintBannerTexts);
}

export function showConnBanner(type, siteHost) {
  const offline = byId('tgl-banner-offline');
  const down = byId('tgl-banner-site-down');
  if (!offline || !down) return false;
  followLanguage();
  offline.hidden = type !== 'offline';
  down.hidden = type !== 'site-down';
  if (type === 'site-down' && siteHost) {
    bannerHost = siteHost;
    const name = byId('tgl-banner-site-name');
    if (name) name.textContent = siteHost;
  }
  paintBannerTexts();
  return true;
}

export function setBannerCached(cached) {
  if (bannerCached === Boolean(cached)) return;
  bannerCached = Boolean(cached);
  paintBannerTexts();
}

// What the site-down banner's Retry does (the router reads the view again).
export function onBannerRetry(fn) {
  retry = fn;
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
    '<button type="button" id="' + dismissId + '" aria-label="' + esc(t('common.dismiss')) + '">\u00D7</button>';
  el.querySelector('#' + dismissId).addEventListener('click', () => el.remove());
  document.body.insertBefore(el, document.body.firstChild);
  return el;
}
