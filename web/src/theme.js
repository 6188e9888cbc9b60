// Light and dark: the user's choice ("system", "light" or "dark") is kept in
// storage; the page shows the resolved theme as <html data-theme>, and
// "system" follows the platform's colour-scheme preference while it changes.
import { storeGet, storeSet } from './state.js';
import { byId } from './dom.js';
import { liveCharts, withChartLibrary } from './charts.js';

const THEME_KEY = 'tgl_theme';
const THEME_CHOICES = ['system', 'light', 'dark'];

export function normaliseTheme(value) {
  return THEME_CHOICES.includes(value) ? value : 'system';
}

export function resolveTheme(choice, prefersDark) {
  const c = normaliseTheme(choice);
  if (c !== 'system') return c;
  return prefersDark ? 'dark' : 'light';
}

function themeChoice() {
  return normaliseTheme(storeGet(THEME_KEY));
}

function darkQuery() {
  return typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia('(prefers-color-scheme: dark)') : null;
}

// Chart.js draws axes, grid, legend and tooltip from its defaults; the chart
// configurations themselves stay the same in both themes.
const CHART_COLOURS = {
  light: { text: '#475569', grid: 'rgba(0, 0, 0, 0.1)', tipBg: 'rgba(0, 0, 0, 0.8)', tipBorder: 'rgba(0, 0, 0, 0)' },
  dark: { text: '#cbd5e1', grid: 'rgba(148, 163, 184, 0.22)', tipBg: '#0b1220', tipBorder: '#475569' },
};

// The library may load after the theme is set: its defaults are set then.
function themeCharts(theme) {
  withChartLibrary((ChartLib) => themeLibrary(ChartLib, theme));
}

function themeLibrary(ChartLib, theme) {
  if (!ChartLib || !ChartLib.defaults) return;
  const c = CHART_COLOURS[theme];
  ChartLib.defaults.color = c.text;
  ChartLib.defaults.borderColor = c.grid;
  const tip = ChartLib.defaults.plugins && ChartLib.defaults.plugins.tooltip;
  if (tip) {
    tip.backgroundColor = c.tipBg;
    tip.borderColor = c.tipBorder;
    tip.borderWidth = theme === 'dark' ? 1 : 0;
  }
  for (const chart of liveCharts()) {
    try { chart.update('none'); } catch { /* a chart on a removed canvas */ }
  }
}

function applyTheme() {
  const query = darkQuery();
  const theme = resolveTheme(themeChoice(), Boolean(query && query.matches));
  document.documentElement.dataset.theme = theme;
  themeCharts(theme);
  const select = byId('tgl-theme-select');
  if (select) select.value = themeChoice();
  return theme;
}

export function setTheme(choice) {
  storeSet(THEME_KEY, normaliseTheme(choice));
  return applyTheme();
}

let bound = false;

// Applies the stored choice now and follows later changes of the platform's
// preference and of the footer's select.
export function bindTheme() {
  applyTheme();
  if (bound) return;
  bound = true;
  const query = darkQuery();
  if (query && typeof query.addEventListener === 'function') query.addEventListener('change', applyTheme);
  const select = byId('tgl-theme-select');
  if (select) select.addEventListener('change', () => setTheme(select.value));
}
