// Side navigation, the reporting period, the view router, the refresh timer
// and re-reading when the network comes back. The view table (titles and
// renderers) is handed in by main.js, so the router imports no view.
import { state, KEYS, storeSet } from './state.js';
import { byId } from './dom.js';
import { setLoading } from './screens.js';
import { setConnBanner } from './api.js';

const REFRESH_OVERVIEW_MS = 30000;
const REFRESH_OTHER_MS = 60000;

// View key → { title, render }.
let views = {};

export function setViewTable(table) {
  views = table;
}

export function viewTitle(view) {
  return Object.hasOwn(views, view) ? views[view].title : view;
}

// The renderer of a view key, or null; the refresh timer uses it too.
export function viewRenderer(view) {
  return Object.hasOwn(views, view) ? views[view].render : null;
}

function emptyCache() {
  state.cache = {};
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
  renderView(view);
}

export function renderView(view) {
  const container = byId('tgl-view-' + view);
  if (!container) return;
  if (state.refreshTimer) {
    clearInterval(state.refreshTimer);
    state.refreshTimer = null;
  }
  setLoading(true);
  const render = viewRenderer(view);
  if (render) {
    // Renderers handle their own failures; this only keeps a programming
    // error from leaving the loading overlay up forever.
    try {
      const pending = render(container);
      if (pending && typeof pending.catch === 'function') pending.catch(() => setLoading(false));
    } catch {
      setLoading(false);
    }
  } else {
    setLoading(false);
  }
  startAutoRefresh();
}

export function bindPeriodSelect() {
  const select = byId('tgl-period-select');
  const block = byId('tgl-custom-dates');
  const from = byId('tgl-date-from');
  const to = byId('tgl-date-to');

  if (select) {
    select.addEventListener('change', () => {
      const key = select.value;
      state.period = key;
      storeSet(KEYS.period, key);
      emptyCache();
      if (block) block.hidden = key !== 'custom';
      if (key !== 'custom') {
        state.dateFrom = '';
        state.dateTo = '';
        renderView(state.view);
        return;
      }
      // Dates restored from storage take effect with the custom range, so
      // show them instead of leaving the inputs blank.
      if (from && !from.value && state.dateFrom) from.value = state.dateFrom;
      if (to && !to.value && state.dateTo) to.value = state.dateTo;
    });
  }

  function applyCustomDates() {
    if (!from || !to || !from.value || !to.value) return;
    state.dateFrom = from.value;
    state.dateTo = to.value;
    storeSet(KEYS.dateFrom, from.value);
    storeSet(KEYS.dateTo, to.value);
    emptyCache();
    renderView(state.view);
  }
  if (from) from.addEventListener('change', applyCustomDates);
  if (to) to.addEventListener('change', applyCustomDates);

  const custom = state.period === 'custom';
  if (block) block.hidden = !custom;
  if (custom) {
    if (from && state.dateFrom) from.value = state.dateFrom;
    if (to && state.dateTo) to.value = state.dateTo;
  }
}

export function toggleNav() {
  state.navOpen = !state.navOpen;
  const nav = byId('tgl-nav');
  if (nav) nav.classList.toggle('tgl-nav-open', state.navOpen);
}

export function closeNav() {
  state.navOpen = false;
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
      if (state.navOpen) closeNav();
    });
  }
}

function refreshTick() {
  // Nothing to read while offline or with no site to read from.
  if (state.connState === 'offline' || !state.siteUrl) return;
  emptyCache();
  const view = state.view;
  const render = viewRenderer(view);
  const container = byId('tgl-view-' + view);
  if (!render || !container) return;
  Promise.resolve()
    .then(() => render(container))
    .catch(() => {});
}

export function startAutoRefresh() {
  if (state.refreshTimer) clearInterval(state.refreshTimer);
  const ms = state.view === 'overview' ? REFRESH_OVERVIEW_MS : REFRESH_OTHER_MS;
  state.refreshTimer = setInterval(refreshTick, ms);
}

function onOffline() {
  setConnBanner('offline');
}

function onOnline() {
  setConnBanner(null);
  if (state.siteUrl) {
    emptyCache();
    renderView(state.view);
  }
}

export function bindConnectionEvents() {
  if (globalThis.navigator && navigator.onLine === false) setConnBanner('offline');
  window.addEventListener('offline', onOffline);
  window.addEventListener('online', onOnline);
}
