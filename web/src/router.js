// Side navigation, period changes wired to rendering, the view router, the refresh timer
// and re-reading when the network comes back. The view table (titles and
// renderers) is handed in by main.js, so the router imports no view.
import { state } from './state.js';
import { bindRangeInputs, currentRange } from './period.js';
import { byId } from './dom.js';
import { setLoading, onBannerRetry } from './screens.js';
import { clearCache } from './api.js';
import { setConnBanner, loginRefused, clearLoginRefused, bindReadErrors } from './read-errors.js';
import { refresherOf, dropRefresher } from './view-requests.js';
import { openContext, runDrawing } from './view-context.js';
import { t, onLanguageChange } from './i18n.js';
import { esc } from './format.js';

const REFRESH_OVERVIEW_MS = 30000;
const REFRESH_OTHER_MS = 60000;

// View key → { title, render, refresh }. refresh false: the view shows no
// site figures (a form, the chat), so the refresh timer leaves it alone.
let views = {};

// Whether a view has been drawn for a site since the page loaded.
let drawn = false;

export function setViewTable(table) {
  views = table;
}

// The title of the view on screen follows the language; the view itself is
// redrawn by startup.js.
onLanguageChange(() => {
  const title = byId('tgl-view-title');
  if (title && state.view) title.textContent = viewTitle(state.view);
});

export function viewTitle(view) {
  return Object.hasOwn(views, view) ? views[view].title : view;
}

// The renderer of a view key, or null; the refresh timer uses it too.
export function viewRenderer(view) {
  return Object.hasOwn(views, view) ? views[view].render : null;
}

export function bindNav() {
  for (const link of document.querySelectorAll('.tgl-nav-link')) {
    link.addEventListener('click', (ev) => {
      ev.preventDefault();
      switchView(link.dataset.view);
      closeNav();
    });
  }
}

// Views that show no site figures for the chosen period: the top bar's period
// select would mean nothing there (the export form has its own range).
const PERIODLESS_VIEWS = new Set(['export', 'install', 'ai-settings', 'alerts']);

export function switchView(view) {
  const current = byId('tgl-view-' + state.view);
  if (current) current.hidden = true;
  const active = document.querySelector('.tgl-nav-link.tgl-active');
  if (active) active.classList.remove('tgl-active');
  state.view = view;
  const next = byId('tgl-view-' + view);
  if (next) next.hidden = false;
  for (const link of document.querySelectorAll('.tgl-nav-link')) {
    if (link.dataset.view === view) {
      link.classList.add('tgl-active');
      break;
    }
  }
  const title = byId('tgl-view-title');
  if (title) title.textContent = viewTitle(view);
  const period = document.querySelector('.tgl-period');
  if (period) period.hidden = PERIODLESS_VIEWS.has(view);
  // A report is of site figures: every view that shows them, and All Sites.
  const report = byId('tgl-report-btn');
  if (report) report.hidden = !Object.hasOwn(views, view) || views[view].refresh === false;
  renderView(view, { opened: true });
}

export function dashboardDrawn() {
  return drawn;
}

// A drawing of the view in its container, from the active site and the
// period as they are now: the one place the period is read for drawing.
function drawingOf(view, container, opened) {
  const site = { id: state.activeId, siteUrl: state.siteUrl, credentials: state.credentials };
  return openContext({ container, view, site, range: currentRange(), opened });
}

// A custom period waits for both its dates: a view of site figures says so
// instead of leaving the last period's figures under a half-picked range.
function waitsForDates(view) {
  const entry = Object.hasOwn(views, view) ? views[view] : null;
  if (!entry || entry.refresh === false) return false;
  const range = currentRange();
  return range.period === 'custom' && !(range.from && range.to);
}

function pickDates(container, ctx) {
  container.innerHTML = '<p class="tgl-empty tgl-pick-dates">' + esc(t('router.pickDates')) + '</p>';
  ctx.paintedAt(null);
}

// opened: the user asked for this view (a nav click), as opposed to a redraw
// of the view already shown (period, site, connection). Resolves once the
// drawing has settled.
export function renderView(view, { opened = false } = {}) {
  const container = byId('tgl-view-' + view);
  if (!container) return Promise.resolve();
  stopAutoRefresh();
  // A drawing on purpose is the user's retry after a refused login.
  clearLoginRefused();
  if (state.siteUrl && state.credentials) drawn = true;
  dropRefresher(container);
  setLoading(true);
  const render = waitsForDates(view) ? pickDates : viewRenderer(view);
  // The drawing has settled once the renderer's promise has: everything its
  // drawing read is painted, or an error text stands instead.
  const settled = runDrawing(drawingOf(view, container, opened), (ctx) => (render ? render(container, ctx) : null));
  startAutoRefresh();
  return settled;
}

export function bindPeriodSelect() {
  bindRangeInputs(() => {
    clearCache();
    renderView(state.view);
  });
}

// Whether the narrow-screen nav drawer is open.
let navOpen = false;

export function toggleNav() {
  navOpen = !navOpen;
  const nav = byId('tgl-nav');
  if (nav) nav.classList.toggle('tgl-nav-open', navOpen);
}

export function closeNav() {
  navOpen = false;
  const nav = byId('tgl-nav');
  if (nav) nav.classList.remove('tgl-nav-open');
}

export function bindMenuToggle() {
  const button = byId('tgl-menu-toggle');
  const main = byId('tgl-main');
  if (button) {
    button.addEventListener('click', (ev) => {
      // The button sits inside the main area, whose handler would close again.
      ev.stopPropagation();
      toggleNav();
    });
  }
  if (main) {
    main.addEventListener('click', () => {
      if (navOpen) closeNav();
    });
  }
}

// End-to-end tests set this object from an init script, before the page
// scripts run, to shorten the interval and to see each tick end; nothing a
// site sends can set it.
function testHook() {
  const hook = globalThis.__tglRefreshTest;
  return hook && typeof hook === 'object' ? hook : null;
}

function refreshInterval(view) {
  const hook = testHook();
  if (hook && Number.isFinite(hook.ms) && hook.ms > 0) return hook.ms;
  return view === 'overview' ? REFRESH_OVERVIEW_MS : REFRESH_OTHER_MS;
}

// Automatic re-reads run only while the dashboard shows and no refused login
// is waiting for the user: a failing read would show the welcome screen
// again and close whatever the user opened there.
function dashboardLive() {
  const app = byId('tgl-app');
  return Boolean(state.siteUrl && state.credentials && !loginRefused() && app && !app.hidden);
}

// Keeps the focused field and its caret across a redraw that rebuilds it.
function keepFocus(container) {
  const el = document.activeElement;
  if (!el || !el.id || !container.contains(el)) return () => {};
  const { id } = el;
  let caret = null;
  try {
    if (typeof el.selectionStart === 'number') caret = [el.selectionStart, el.selectionEnd];
  } catch {
    // Fields without a caret (number, email) refuse to tell.
  }
  return () => {
    const again = container.querySelector('#' + CSS.escape(id));
    if (!again || again === document.activeElement || document.activeElement !== document.body) return;
    again.focus();
    try {
      if (caret) again.setSelectionRange(caret[0], caret[1]);
    } catch {
      // As above.
    }
  };
}

// A tick updates figures, never a form: views without site figures are left
// alone, a view that registered an in-place refresh (its filters and sort
// kept) gets that, any other view is drawn again with its focus kept.
function refreshTick() {
  const hook = testHook();
  const done = () => { if (hook) hook.ticks = (hook.ticks || 0) + 1; };
  const view = state.view;
  const entry = Object.hasOwn(views, view) ? views[view] : null;
  const container = byId('tgl-view-' + view);
  if (state.connState === 'offline' || !dashboardLive() || !entry || entry.refresh === false || !container || waitsForDates(view)) {
    done();
    return;
  }
  // A drawing still under way is not read over: on a slow site the ticks
  // would pile up reads, each superseding the last before it is painted.
  if (container.getAttribute('aria-busy') === 'true') {
    done();
    return;
  }
  clearCache();
  const inPlace = refresherOf(container);
  const restore = inPlace ? () => {} : keepFocus(container);
  runDrawing(drawingOf(view, container, false), (ctx) => (inPlace ? inPlace(ctx) : entry.render(container, ctx)))
    .then(() => { restore(); done(); });
}

// The automatic re-read of the view on screen; one at a time.
let refreshTimer = null;

export function startAutoRefresh() {
  if (refreshTimer) clearInterval(refreshTimer);
  refreshTimer = setInterval(refreshTick, refreshInterval(state.view));
}

// Sign-out ends the automatic reads; the next drawn view starts them again.
export function stopAutoRefresh() {
  if (refreshTimer) clearInterval(refreshTimer);
  refreshTimer = null;
}

export function autoRefreshRunning() {
  return refreshTimer !== null;
}

function onOffline() {
  setConnBanner('offline');
}

function onOnline() {
  setConnBanner(null);
  if (dashboardLive()) {
    clearCache();
    renderView(state.view);
  }
}

// The banner's Retry reads the view again from the site, not from memory.
function retryView() {
  clearCache();
  renderView(state.view);
}

export function bindConnectionEvents() {
  bindReadErrors();
  onBannerRetry(retryView);
  if (globalThis.navigator && navigator.onLine === false) setConnBanner('offline');
  window.addEventListener('offline', onOffline);
  window.addEventListener('online', onOnline);
}
