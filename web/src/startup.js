// Start-up: which screen comes first, and the wiring done once per page load.
import { state, KEYS, storeGet, loadStoredSites, clearAllSites, isEncrypted } from './state.js';
import { byId } from './dom.js';
import { showSelectedPeriod, restorePeriod } from './period.js';
import { showLogin, showApp, showAddSiteScreen, coveredScreen, bindOverlayKeys } from './screens.js';
import { bindTheme } from './theme.js';
import { startLanguage, onLanguageChange, t } from './i18n.js';
import { esc } from './format.js';
import { bindPalette } from './palette.js';
import { bindReport } from './report.js';
import { bindSavedNotices } from './saved-notice.js';
import { destroyCharts, preloadChartLibrary } from './charts.js';
import { watchVault } from './vault/seal.js';
import { vaultOverlaysPresent, showUnlockOverlay, bindUnlock } from './vault/unlock.js';
import { showSetPassphraseOverlay, bindSetPassphrase, offerSkippedThisStart } from './vault/offer.js';
import { updateCSP } from './sites/page-policy.js';
import { renderSiteSwitcher, bindSiteSwitcher } from './sites/switcher.js';
import { showAddSiteOverlay, bindAddSite } from './sites/add-site.js';
import { syncUserSettings, forgetAccountSync } from './sites/account-sync.js';
import { bindAccountSyncSetting } from './sites/sync-choices.js';
import { checkPluginVersion, routeToRememberedBuild, arrivedByBuildMove } from './versioning.js';
import { bindInstallPrompt } from './install.js';
import { bindAiSettings } from './ai/settings.js';
import {
  renderView, bindNav, bindPeriodSelect, bindMenuToggle, bindConnectionEvents, stopAutoRefresh,
} from './router.js';
import { shownDrawing } from './view-context.js';
import { startAlertChecks } from './alerts/feed.js';
import { bindAlertNotices, showAlert, onBackgroundSlot } from './views/alerts.js';
import { startNotifications } from './alerts/notify.js';
import { tellShellKeepChecking } from './alerts/keep-checking.js';
import { renderNotifySettings } from './alerts/notify-settings.js';

let started = false;

function hasWebCrypto() {
  return Boolean(globalThis.crypto && globalThis.crypto.subtle);
}

export async function initFlow() {
  // The theme before anything shows; the keys before any overlay opens.
  bindTheme();
  // The language before the first screen is bound: a stored choice other
  // than English loads its catalogue first.
  await startLanguage();
  onLanguageChange(redrawInLanguage);
  restorePeriod();
  bindSavedNotices();
  bindOverlayKeys();
  bindPalette();
  preloadChartLibrary();
  // Another tab may seal the stored data or change it at any time from now on.
  watchVault(() => { if (started) renderSiteSwitcher(); });
  bindUnlock(continueInit);
  bindSetPassphrase(continueInit);
  // Read before any move of our own, which marks the next page as continuing.
  const skipped = offerSkippedThisStart(arrivedByBuildMove());
  if (await routeToRememberedBuild()) return;
  const sites = storeGet(KEYS.sites);
  const ai = storeGet(KEYS.aiProvider);
  const sealed = isEncrypted(sites) || isEncrypted(ai);
  if (!hasWebCrypto() || !vaultOverlaysPresent() || (!sites && !ai) || (skipped && !sealed)) {
    loadStoredSites();
    continueInit();
    return;
  }
  if (sealed) showUnlockOverlay();
  else showSetPassphraseOverlay();
}

// A new language re-labels the static markup by itself (fields keep what
// was typed, overlays stay open); what scripts drew is drawn again.
function redrawInLanguage() {
  if (!started) return;
  renderSiteSwitcher();
  const app = byId('tgl-app');
  if (app && !app.hidden && state.siteUrl && state.credentials && !document.documentElement.dataset.tglSafeStart) {
    renderView(state.view);
  }
}

// The dashboard opens with the stored period and checks the site's plugin.
function openDashboard() {
  showApp();
  showSelectedPeriod();
  checkPluginVersion(renderSiteSwitcher);
}

// An unlock after another tab locked this one: back to the add-site form
// the lock covered, fields as they were, or else to what the data allows.
function reopen() {
  renderSiteSwitcher();
  if (coveredScreen() === 'tgl-add-site') {
    showAddSiteScreen();
  } else if (state.siteUrl && state.credentials) {
    showApp();
    renderView(state.view);
  } else {
    showLogin();
  }
}

// The desktop program opens the page with ?tgl-safe-start after its page
// stopped twice in a row: this start reads no site, so the user can switch
// away from the active one or remove it. The flag leaves the address at once.
function takeSafeStart() {
  const params = new URLSearchParams(location.search);
  if (!params.has('tgl-safe-start')) return false;
  params.delete('tgl-safe-start');
  const rest = params.toString();
  history.replaceState(history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
  return true;
}

// What the safe start shows where the view's figures would be.
const safeStartHtml = () => '<p class="tgl-empty tgl-safe-start-note">' + esc(t('startup.safeStart')) + '</p>';

function continueInit() {
  // Reached from initFlow or from one of the vault overlay actions; the
  // wiring happens once, later calls only show the dashboard again.
  if (started) {
    reopen();
    return;
  }
  started = true;
  updateCSP();
  // Before the first check, whose new alerts may notify; the desktop program
  // learns whether closing its window keeps it running (the setting is
  // readable now, a vault being open).
  startNotifications({ showAlert });
  onBackgroundSlot(renderNotifySettings);
  tellShellKeepChecking();
  const safe = takeSafeStart();
  if (state.siteUrl && state.credentials && safe) {
    renderSiteSwitcher();
    showApp();
    showSelectedPeriod();
    const view = byId('tgl-view-' + state.view);
    if (view) view.innerHTML = safeStartHtml();
    document.documentElement.dataset.tglSafeStart = '1';
  } else if (state.siteUrl && state.credentials) {
    renderSiteSwitcher();
    openDashboard();
    // The alerts' first check once the first view is on screen, so its reads
    // never hold that view up.
    renderView(state.view).then(startAlertChecks);
    syncUserSettings();
  } else {
    showLogin();
  }
  const start = byId('tgl-get-started-btn');
  if (start) start.addEventListener('click', () => showAddSiteOverlay(null));
  bindNav();
  bindSiteSwitcher();
  bindPeriodSelect();
  bindMenuToggle();
  bindSignOut();
  // A first site added from the welcome screen starts the alerts' checks too.
  bindAddSite(() => { renderSiteSwitcher(); startAlertChecks(); });
  bindAccountSyncSetting();
  bindInstallPrompt();
  bindAiSettings();
  bindUnlock(continueInit);
  bindSetPassphrase(continueInit);
  bindConnectionEvents();
  bindReport(shownDrawing);
  bindAlertNotices();
  // Tells a driver that every control above is bound (nothing in the app reads it).
  document.documentElement.dataset.tglStarted = '1';
}

export function bindSignOut() {
  const btn = byId('tgl-signout');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => {
    stopAutoRefresh();
    clearAllSites();
    // The setting went with the rest: closing the window ends the program again.
    tellShellKeepChecking();
    forgetAccountSync();
    destroyCharts();
    showLogin();
  });
}
