// Side navigation, the reporting period and the view router.
import { state, storeSet } from './state.js';
import { setLoading, startAutoRefresh } from './api.js';
import { bindSiteSwitcher } from './sites.js';
import { registeredCharts, emptyChartRegistry } from './charts.js';
import {
  renderOverview, renderAudience, renderBehavior, renderWoocommerce, renderClicks,
} from './views/summary.js';
import { renderPages, renderReferrers, renderCampaigns } from './views/tables.js';
import { renderUserFlow } from './views/userflow.js';
import { renderHeatmap } from './views/heatmap.js';
import { renderExport } from './views/export.js';
import { renderInstall } from './install.js';
import { renderAiSettings } from './ai/settings.js';
import { renderAiChat } from './ai/chat.js';

// View key → top-bar title and renderer. Renderers are looked up at call
// time so this table can be built before the view modules finish loading.
export const VIEWS = {
  overview: { title: 'Overview', render: (c) => renderOverview(c) },
  pages: { title: 'Top Pages', render: (c) => renderPages(c) },
  audience: { title: 'Audience', render: (c) => renderAudience(c) },
  referrers: { title: 'Referrers', render: (c) => renderReferrers(c) },
  behavior: { title: 'Behavior', render: (c) => renderBehavior(c) },
  woocommerce: { title: 'WooCommerce', render: (c) => renderWoocommerce(c) },
  campaigns: { title: 'Campaigns', render: (c) => renderCampaigns(c) },
  'user-flow': { title: 'User Flow', render: (c) => renderUserFlow(c) },
  clicks: { title: 'Click Tracking', render: (c) => renderClicks(c) },
  heatmap: { title: 'Heatmap', render: (c) => renderHeatmap(c) },
  export: { title: 'Export', render: (c) => renderExport(c) },
  install: { title: 'Install', render: (c) => renderInstall(c) },
  'ai-settings': { title: 'AI Settings', render: (c) => renderAiSettings(c) },
  'ai-chat': { title: 'AI Assistant', render: (c) => renderAiChat(c) },
};

export function viewTitle(view) {
  return Object.hasOwn(VIEWS, view) ? VIEWS[view].title : view;
}

// The renderer of a view key, or null; the auto-refresh timer uses it too.
export function viewRenderer(view) {
  return Object.hasOwn(VIEWS, view) ? VIEWS[view].render : null;
}

function byId(id) {
  return document.getElementById(id);
}

function emptyCache() {
  if (state.cache instanceof Map) state.cache.clear();
  else state.cache = {};
}

export function bindNav() {
  for (const link of document.querySelectorAll('.tgl-nav-link')) {
    link.addEventListener('click', (ev) => {
      ev.preventDefault();
      switchView(link.dataset.view);
      closeNav();
    });
  }
  bindSiteSwitcher();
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
      storeSet('tgl_period', key);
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
    storeSet('tgl_date_from', from.value);
    storeSet('tgl_date_to', to.value);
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

export function destroyCharts() {
  for (const chart of registeredCharts()) {
    try { chart.destroy(); } catch { /* keep destroying the rest */ }
  }
  emptyChartRegistry();
}
