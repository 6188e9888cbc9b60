// Start-up: which screen comes first, and the wiring done once per page load.
import { state, KEYS, storeGet, loadStoredSites, clearAllSites } from './state.js';
import {
  _isEncrypted, vaultOverlaysPresent, showUnlockOverlay, showSetPassphraseOverlay,
  bindUnlock, bindSetPassphrase,
} from './vault.js';
import {
  _updateCSP, renderSiteSwitcher, syncUserSettings, showAddSiteOverlay, bindAddSite,
} from './sites.js';
import { setConnBanner } from './api.js';
import { renderView, bindNav, bindPeriodSelect, bindMenuToggle, destroyCharts } from './router.js';
import { checkPluginVersion, isDesktopShell } from './versioning.js';
import { bindInstallPrompt } from './install.js';
import { bindAiSettings } from './ai/settings.js';

const $ = (id) => document.getElementById(id);

let started = false;

function hasWebCrypto() {
  return Boolean(globalThis.crypto && globalThis.crypto.subtle);
}

export async function initFlow() {
  const sites = storeGet(KEYS.sites);
  const ai = storeGet(KEYS.aiProvider);
  if (!hasWebCrypto() || !vaultOverlaysPresent() || (!sites && !ai)) {
    loadStoredSites();
    continueInit();
    return;
  }
  if (_isEncrypted(sites) || _isEncrypted(ai)) {
    showUnlockOverlay();
    bindUnlock();
  } else {
    showSetPassphraseOverlay();
    bindSetPassphrase();
  }
}

function onOffline() {
  setConnBanner('offline');
}

function onOnline() {
  setConnBanner(null);
  if (state.siteUrl) {
    state.cache = {};
    renderView(state.view);
  }
}

function bindConnectionEvents() {
  if (globalThis.navigator && navigator.onLine === false) setConnBanner('offline');
  window.addEventListener('offline', onOffline);
  window.addEventListener('online', onOnline);
}

export function continueInit() {
  // Reached from initFlow or from one of the vault overlay actions; only the first counts.
  if (started) return;
  started = true;
  _updateCSP();
  if (state.siteUrl && state.credentials) {
    renderSiteSwitcher();
    showApp();
    renderView(state.view);
    syncUserSettings();
  } else {
    showLogin();
  }
  const start = $('tgl-get-started-btn');
  if (start) start.addEventListener('click', () => showAddSiteOverlay(null));
  bindNav();
  bindPeriodSelect();
  bindMenuToggle();
  bindSignOut();
  bindAddSite();
  bindInstallPrompt();
  bindAiSettings();
  bindUnlock();
  bindSetPassphrase();
  bindConnectionEvents();
}

export function showLogin() {
  const login = $('tgl-login');
  if (login) login.hidden = false;
  for (const id of ['tgl-add-site', 'tgl-app']) {
    const el = $(id);
    if (el) el.hidden = true;
  }
  const desktopInstall = $('tgl-login-desktop-install');
  if (desktopInstall) desktopInstall.hidden = isDesktopShell();
}

export function showApp() {
  for (const id of ['tgl-login', 'tgl-add-site']) {
    const el = $(id);
    if (el) el.hidden = true;
  }
  const app = $('tgl-app');
  if (app) app.hidden = false;
  const select = $('tgl-period-select');
  if (select) select.value = state.period;
  checkPluginVersion();
}

export function bindSignOut() {
  const btn = $('tgl-signout');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => {
    clearAllSites();
    destroyCharts();
    showLogin();
  });
}
