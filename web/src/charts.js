// Chart.js configurations and the chart registry (canvas id → live chart).
// Configurations come from pure builders so they can be checked without a
// canvas; the draw functions only resolve the canvas and register.
import { esc, fmtShare, groupedCount, fmtDay } from './format.js';
import { t, plural, intlLanguage } from './i18n.js';

// ---- The library, loaded when first wanted ----

// Chart.js is the bundle's own chart.min.js, taken from the page's folder (so
// a versioned build loads its own copy) under the page's script policy. The
// welcome card and the unlock prompt draw no chart, so the page does not
// parse it before them. The notes' markers plugin is bundled in app.js but
// evaluated only here, once the library it extends is there.
let loading = null;
let loaded = false;
const waiting = [];

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('could not load ' + src));
    document.head.appendChild(script);
  });
}

// The library's constructor (the global its own script sets), or null.
function chartGlobal() {
  return typeof globalThis.Chart === 'function' ? globalThis.Chart : null;
}

// Resolves with the Chart constructor, or null when the library cannot be
// had (the page then runs chartless); never rejects. A library already
// there is taken as it is.
export function chartLibrary() {
  if (!loading) {
    loading = (chartGlobal() ? Promise.resolve() : loadScript('./chart.min.js')).then(async () => {
      const ChartCtor = chartGlobal();
      if (!ChartCtor) return;
      const { default: annotationPlugin } = await import('chartjs-plugin-annotation');
      if (typeof ChartCtor.register === 'function') ChartCtor.register(annotationPlugin);
      loaded = true;
      for (const fn of waiting.splice(0)) fn(ChartCtor);
    }).catch(() => {});
  }
  return loading.then(chartGlobal);
}

// Runs fn(Chart) now when the library is loaded, else once it loads
// (nothing is loaded by asking).
export function withChartLibrary(fn) {
  if (loaded && chartGlobal()) fn(chartGlobal());
  else waiting.push(fn);
}

// Loads the library once the first screen is painted (a frame, then a task
// after it), so that it is there when the dashboard draws.
export function preloadChartLibrary() {
  const later = () => setTimeout(chartLibrary, 0);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(later);
  else later();
}

export const PALETTE = [
  '#4a90b8', // primary calm blue (also the app accent)
  '#6aaed6', // lighter blue
  '#8ec6e0', // soft sky
  '#2e6f8e', // deeper slate-blue
  '#a8c8d8', // pale steel
  '#3a7fa0', // mid blue
  '#b5d5e5', // lightest
  '#537b8e', // blue-grey
  '#7ba8be', // muted teal-blue
  '#c5dce8', // near-white blue
  '#1d5570', // dark anchor
  '#92b8cc', // grey-blue
];

// Per-slice colour lists stop at twelve; Chart.js repeats them cyclically.
function paletteFor(count, alpha) {
  return PALETTE.slice(0, Math.min(count, PALETTE.length)).map((c) => c + alpha);
}

// A daily chart's day as its axis shows it: the day's own text in English
// (2025-03-01, as the labels hold it), the language's short date in any
// other ("1. März", "3月1日"). withYear for a tooltip's title.
export function axisDay(label, withYear = false) {
  const text = String(label);
  return intlLanguage() !== 'en' && DAY.test(text) ? fmtDay(text, withYear) : text;
}

// The labels stay the days themselves (notes and clicks find their day by
// them); another language's axis and tooltip name them as it writes dates.
function withDayNames(config) {
  const labels = config.data.labels || [];
  if (intlLanguage() === 'en' || !labels.length || !labels.every((l) => DAY.test(String(l)))) return config;
  const scales = config.options.scales || (config.options.scales = {});
  scales.x = { ...(scales.x || {}), ticks: { ...((scales.x && scales.x.ticks) || {}), callback(value) { return axisDay(this.getLabelForValue(value)); } } };
  const tooltip = config.options.plugins.tooltip || (config.options.plugins.tooltip = {});
  tooltip.callbacks = { ...(tooltip.callbacks || {}), title: (items) => (items && items.length ? axisDay(items[0].label, true) : '') };
  return config;
}

export function lineConfig(labels, datasets) {
  return withDayNames({
    type: 'line',
    data: {
      labels,
      datasets: datasets.map((ds, i) => ({
        label: ds.label,
        data: ds.data,
        borderColor: PALETTE[i % PALETTE.length],
        backgroundColor: PALETTE[i % PALETTE.length] + '33',
        fill: true,
        tension: 0.3,
        pointRadius: 2,
      })),
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      plugins: {
        legend: { display: datasets.length > 1 },
        tooltip: { mode: 'index', intersect: false },
      },
      scales: { y: { beginAtZero: true, ticks: { precision: 0 } } },
    },
  });
}

// One colour for the whole series: the bars differ in length, not in kind.
export function barConfig(labels, values, label, horizontal) {
  return {
    type: 'bar',
    data: {
      labels,
      datasets: [{
        label: label || t('charts.bar.count'),
        data: values,
        backgroundColor: PALETTE[0] + 'cc',
        borderColor: PALETTE[0],
        borderWidth: 1,
      }],
    },
    options: {
      indexAxis: horizontal ? 'y' : 'x',
      responsive: true,
      maintainAspectRatio: false,
      plugins: { legend: { display: false } },
      scales: {
        x: { beginAtZero: true, ticks: { precision: 0 } },
        y: { ticks: { font: { size: 11 } } },
      },
    },
  };
}

// A slice's share of the whole, as its tooltip and table say it.
function sliceShare(values, index) {
  const total = values.reduce((sum, v) => sum + (Number(v) > 0 ? Number(v) : 0), 0);
  return fmtShare(values[index], total);
}

export function doughnutConfig(labels, values) {
  return {
    type: 'doughnut',
    data: {
      labels,
      datasets: [{
        data: values,
        backgroundColor: paletteFor(values.length, 'dd'),
        borderColor: '#fff',
        borderWidth: 2,
      }],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      plugins: {
        legend: { position: 'bottom', labels: { boxWidth: 12, font: { size: 11 } } },
        tooltip: {
          // The slice's name heads the tooltip; its figure and share follow.
          callbacks: {
            title: (items) => (items.length ? String(items[0].label) : ''),
            label: (item) => t('charts.slice.share', { figure: figure(item.raw), share: sliceShare(values, item.dataIndex) }),
          },
        },
      },
    },
  };
}

// The live charts by canvas id: one per canvas.
const charts = new Map();

function registry() {
  return charts;
}

// Every live chart, for restyling them all (a theme change).
export function liveCharts() {
  return [...charts.values()];
}

export function registeredChart(id) {
  return registry().get(id);
}

export function registerChart(id, chart) {
  registry().set(id, chart);
}

function unregisterChart(id) {
  registry().delete(id);
}

// Destroys every live chart (a redraw, a site switch, sign-out) and empties the registry.
export function destroyCharts() {
  const reg = registry();
  for (const chart of reg.values()) {
    try { chart.destroy(); } catch { /* keep destroying the rest */ }
  }
  reg.clear();
}

// Applies changed datasets or options to a live chart. An instant update
// ('none') is undone while the chart still animates from its drawing: the
// running animation goes on carrying each point to the pixel the old scale
// gave it. An animated update aims the running animations at the new pixels.
export function updateChart(chart) {
  chart.update();
}

export function resolveCanvas(id) {
  const canvas = document.getElementById(id);
  if (!canvas) return null;
  const old = registeredChart(id);
  if (old) {
    try { old.destroy(); } catch { /* a broken chart must not block its replacement */ }
    unregisterChart(id);
  }
  return canvas;
}

// ---- Notes on a daily chart ----

// Amber: apart from the blues of the series and the grey previous line, in
// both themes.
export const NOTE_COLOUR = '#d97706';

// Day → the texts of its notes, in the order given.
export function notesByDay(notes) {
  const days = new Map();
  for (const n of Array.isArray(notes) ? notes : []) {
    if (!n || typeof n.date !== 'string') continue;
    if (!days.has(n.date)) days.set(n.date, []);
    days.get(n.date).push(String(n.text));
  }
  return days;
}

// One thin vertical line on each labelled day that has a note (by label
// index, as the category axis places it).
function noteAnnotations(labels, notes) {
  const days = notesByDay(notes);
  const out = {};
  (labels || []).forEach((label, i) => {
    if (!days.has(String(label))) return;
    out['tglNote' + i] = {
      type: 'line', scaleID: 'x', value: i,
      borderColor: NOTE_COLOUR, borderWidth: 1.5, drawTime: 'afterDatasetsDraw',
    };
  });
  return out;
}

// Red: an alert's day (views/alerts.js opens the overview on it), apart
// from the notes' amber.
export const ALERT_MARK_COLOUR = '#dc2626';

// The alert's day as a labelled line, when the chart shows that day.
function markAnnotations(labels, mark) {
  const i = mark ? (labels || []).findIndex((l) => String(l) === mark.day) : -1;
  if (i < 0) return {};
  return {
    tglAlertMark: {
      type: 'line', scaleID: 'x', value: i, borderColor: ALERT_MARK_COLOUR, borderWidth: 2, borderDash: [4, 3],
      drawTime: 'afterDatasetsDraw',
      label: { display: true, content: mark.label, position: 'start', backgroundColor: ALERT_MARK_COLOUR, font: { size: 11 } },
    },
  };
}

// The tooltip's footer for a day: each of its notes.
function noteFooter(labels, notes, dataIndex) {
  const texts = notesByDay(notes).get(String((labels || [])[dataIndex])) || [];
  return texts.map((text) => t('charts.note.tooltip', { text }));
}

// A configuration with the notes on it: markers, tooltip footers, and the
// list the table alternative reads for its "Note" column.
export function withNotes(config, notes) {
  const list = Array.isArray(notes) ? notes.filter((n) => n && typeof n.date === 'string') : [];
  const labels = config.data.labels || [];
  const plugins = config.options.plugins || (config.options.plugins = {});
  plugins.annotation = { annotations: { ...noteAnnotations(labels, list), ...markAnnotations(labels, config.tglMark) } };
  const tooltip = plugins.tooltip || (plugins.tooltip = {});
  tooltip.callbacks = {
    ...(tooltip.callbacks || {}),
    footer: (items) => (items && items.length ? noteFooter(labels, list, items[0].dataIndex) : []),
  };
  config.tglNotes = list;
  return config;
}

// The configuration each live chart was drawn from.
const configOf = new WeakMap();

// Puts notes on a live daily chart and its description; a chart that is gone is left.
export function setChartNotes(id, notes) {
  const chart = registeredChart(id);
  const config = chart && configOf.get(chart);
  if (!config) return;
  // The notes it was drawn with: nothing to draw again.
  if (JSON.stringify(config.tglNotes || []) === JSON.stringify(notes || [])) return;
  // The chart reads its options from this configuration again as it updates.
  withNotes(config, notes);
  updateChart(chart);
  if (chart.canvas) describeChart(chart.canvas, config);
}

// Marks one day of a live daily chart ({day, label}; null: none), beside its notes.
export function setChartMark(id, mark) {
  const chart = registeredChart(id);
  const config = chart && configOf.get(chart);
  if (!config) return;
  config.tglMark = mark && typeof mark.day === 'string' ? { day: mark.day, label: String(mark.label || '') } : null;
  withNotes(config, config.tglNotes);
  updateChart(chart);
}

// A live chart whose datasets changed is described again.
export function describeAgain(chart) {
  const config = chart && configOf.get(chart);
  if (config && chart.canvas) describeChart(chart.canvas, config);
}

// A click on a daily chart names the day under the pointer.
export function onChartDayClick(id, handler) {
  const chart = registeredChart(id);
  if (!chart) return;
  chart.options.onClick = (event, _elements, c) => {
    const scale = c.scales && c.scales.x;
    if (!scale || typeof event.x !== 'number') return;
    const i = Math.round(scale.getValueForPixel(event.x));
    const label = (c.data.labels || [])[i];
    if (typeof label === 'string' && DAY.test(label)) handler(label);
  };
  chart.options.onHover = (event, _elements, c) => {
    if (c.canvas) c.canvas.classList.toggle('tgl-day-pick', Boolean(c.chartArea && event.y >= c.chartArea.top));
  };
}

// ---- What a screen reader hears, and the same data as a table ----

const DAY = /^\d{4}-\d{2}-\d{2}$/;

// A chart's figure as the language writes it (counts: whole numbers grouped).
function figure(n) {
  const v = Number(n);
  if (!Number.isFinite(v)) return '\u2014';
  return Number.isInteger(v) ? groupedCount(v) : v.toLocaleString(intlLanguage() === 'en' ? 'en-US' : intlLanguage());
}

function chartLabels(config) {
  return (config.data.labels || []).map((l) => String(l));
}

// The caption names the chart; the summary adds its key figures: for a line
// its span and each series' highest point, for bars and slices the largest entries.
export function chartSummary(caption, config) {
  const labels = chartLabels(config);
  const sets = config.data.datasets || [];
  if (!labels.length) return t('charts.summary.noData', { caption });
  if (config.type === 'line') {
    const span = labels.every((l) => DAY.test(l)) ? plural('charts.summary.days', labels.length)
      : t('charts.summary.points', { count: labels.length });
    const peaks = sets.map((ds) => {
      const values = (ds.data || []).map(Number);
      let best = 0;
      for (let i = 1; i < values.length; i++) if (values[i] > values[best]) best = i;
      if (!values.length) return '';
      const peak = { figure: figure(values[best]), label: axisDay(labels[best], true) };
      return sets.length > 1 ? t('charts.summary.highestOf', { name: ds.label, ...peak }) : t('charts.summary.highest', peak);
    }).filter(Boolean);
    const shown = new Set(labels);
    const noted = Array.isArray(config.tglNotes) ? config.tglNotes.filter((n) => shown.has(n.date)).length : 0;
    const notes = noted ? [plural('charts.summary.notes', noted)] : [];
    return [caption, span, ...peaks, ...notes].join(', ');
  }
  const values = ((sets[0] && sets[0].data) || []).map(Number);
  const order = labels.map((l, i) => [l, values[i]])
    .sort((a, b) => (Number(b[1]) || 0) - (Number(a[1]) || 0));
  const top = order.slice(0, 3).map(([l, v]) => l + ' ' + figure(v));
  const more = order.length > 3 ? t('charts.summary.more', { count: order.length - 3 }) : '';
  return plural('charts.summary.entries', labels.length, { caption, top: top.join(', '), more });
}

// One row per label, one column per series, and a "Note" column on a chart
// that carries notes; every label, name and note is escaped.
export function chartTableHtml(caption, config) {
  const labels = chartLabels(config);
  const sets = config.data.datasets || [];
  const names = sets.map((ds, i) => ds.label || (sets.length > 1 ? t('charts.table.series', { n: i + 1 }) : t('charts.table.value')));
  const days = Array.isArray(config.tglNotes) ? notesByDay(config.tglNotes) : null;
  // A daily chart's caption names its figures, not the labels, which are days.
  const first = labels.length && labels.every((l) => DAY.test(l)) ? t('charts.table.day') : caption;
  // Slices are read as parts of a whole, so their table says each one's share.
  const slices = config.type === 'doughnut' ? (sets[0] && sets[0].data) || [] : null;
  const head = '<th scope="col">' + esc(first) + '</th>' + names.map((n) => '<th scope="col">' + esc(n) + '</th>').join('') +
    (slices ? '<th scope="col">' + esc(t('charts.table.share')) + '</th>' : '') +
    (days ? '<th scope="col">' + esc(t('charts.table.note')) + '</th>' : '');
  const noteCell = (l) => (days ? '<td>' + esc((days.get(l) || []).join('; ')) + '</td>' : '');
  const shareCell = (r) => (slices ? '<td>' + sliceShare(slices, r) + '</td>' : '');
  const rows = labels.map((l, r) => '<tr><th scope="row">' + esc(axisDay(l, true)) + '</th>' +
    sets.map((ds) => '<td>' + figure((ds.data || [])[r]) + '</td>').join('') + shareCell(r) + noteCell(l) + '</tr>').join('');
  return '<table class="tgl-table"><thead><tr>' + head + '</tr></thead><tbody>' + rows + '</tbody></table>';
}

function captionOf(canvas, config) {
  const box = canvas.closest('.tgl-chart-card, .tgl-chart-wrap');
  const h3 = box && box.querySelector('h3');
  if (h3 && h3.textContent.trim()) return h3.textContent.trim();
  const names = (config.data.datasets || []).map((ds) => ds.label).filter(Boolean);
  return names.length ? names.reduce((first, second) => t('charts.caption.and', { first, second })) : t('charts.caption.chart');
}

// The card's "Table" button swaps the canvas for a table of the same data and back;
// a redraw while the table shows refills it.
const drawnIn = new WeakMap();

function attachTableToggle(canvas, config, caption) {
  const box = canvas.parentElement;
  if (!box || !box.matches('.tgl-chart-card, .tgl-chart-wrap')) return;
  drawnIn.set(box, { config, caption });
  let button = box.querySelector(':scope > .tgl-chart-table-toggle');
  let table = box.querySelector(':scope > .tgl-chart-table');
  const fill = () => {
    const latest = drawnIn.get(box);
    if (!table) {
      table = document.createElement('div');
      table.className = 'tgl-chart-table';
      table.tabIndex = 0;
      table.setAttribute('role', 'region');
      box.appendChild(table);
    }
    table.setAttribute('aria-label', t('charts.table.label', { caption: latest.caption }));
    table.innerHTML = chartTableHtml(latest.caption, latest.config);
  };
  if (!button) {
    button = document.createElement('button');
    button.type = 'button';
    button.className = 'tgl-chart-table-toggle';
    button.textContent = t('charts.toggle.table');
    button.setAttribute('aria-pressed', 'false');
    button.setAttribute('aria-label', t('charts.toggle.label', { caption }));
    box.insertBefore(button, box.firstChild);
    button.addEventListener('click', () => {
      const showTable = button.getAttribute('aria-pressed') !== 'true';
      button.setAttribute('aria-pressed', String(showTable));
      // The visible word names where a click leads; the pressed state says what shows.
      button.textContent = showTable ? t('charts.toggle.chart') : t('charts.toggle.table');
      const current = box.querySelector(':scope > canvas');
      if (showTable) fill();
      if (table) table.hidden = !showTable;
      if (current) current.hidden = showTable;
    });
  } else if (button.getAttribute('aria-pressed') === 'true') {
    fill();
    canvas.hidden = true;
  }
}

// The axes' and tooltips' figures in the language's own way (Chart.js
// formats them with Intl): English as "1,234" whatever the browser's locale.
export function withLocale(config) {
  config.options.locale = intlLanguage() === 'en' ? 'en-US' : intlLanguage();
  return config;
}

// Views draw once their reads are in, and a drawing's reads wait for the
// library too (view-context.js), so it is loaded here.
function draw(id, config) {
  const canvas = resolveCanvas(id);
  const ChartCtor = chartGlobal();
  if (!canvas || typeof ChartCtor !== 'function') return;
  withLocale(config);
  const chart = new ChartCtor(canvas, config);
  configOf.set(chart, config);
  registerChart(id, chart);
  describeChart(canvas, config);
}

// A drawn canvas becomes an image named by its caption and key figures; in a
// chart card or panel it also gets the "Table" toggle.
export function describeChart(canvas, config) {
  if (!canvas || typeof canvas.closest !== 'function') return;
  const caption = captionOf(canvas, config);
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', chartSummary(caption, config));
  attachTableToggle(canvas, config, caption);
}

// What the last day of a daily series that ends today is called.
export function todaySoFar() {
  return t('charts.todaySoFar');
}

// A daily series whose last day is today: that day's segment dashed, its
// axis label and tooltip saying it is not over. The previous line keeps its dash.
export function withPartialToday(config) {
  const last = (config.data.labels || []).length - 1;
  if (last < 1) return config;
  for (const ds of config.data.datasets) {
    if (ds.tglPrevious) continue;
    ds.segment = { borderDash: (c) => (c.p1DataIndex === last ? [5, 4] : undefined) };
  }
  const scales = config.options.scales || (config.options.scales = {});
  const x = scales.x || (scales.x = {});
  const ticks = x.ticks || (x.ticks = {});
  const shown = ticks.callback;
  ticks.callback = function tick(value, index, all) {
    if (value === last) return todaySoFar();
    return shown ? shown.call(this, value, index, all) : this.getLabelForValue(value);
  };
  const plugins = config.options.plugins || (config.options.plugins = {});
  const tooltip = plugins.tooltip || (plugins.tooltip = {});
  tooltip.callbacks = {
    ...(tooltip.callbacks || {}),
    title: (items) => (items && items.length
      ? (items[0].dataIndex === last ? t('charts.todaySoFarDay', { day: axisDay(items[0].label, true) }) : axisDay(items[0].label, true))
      : ''),
  };
  config.tglPartialToday = true;
  return config;
}

// notes: [{date, text}] for a daily chart that shows them (markers, tooltip,
// table); partialToday when its last day is today; previous: the compared
// window's line ({daily, label}), drawn with the rest.
export function drawLine(id, labels, datasets, notes, { partialToday = false, previous = null } = {}) {
  const config = lineConfig(labels, datasets);
  if (previous) {
    config.data.datasets.push(previousLineDataset(previous.daily, labels.length, previous.label));
    config.options.plugins.legend.display = true;
  }
  if (partialToday) withPartialToday(config);
  draw(id, notes ? withNotes(config, notes) : config);
}

export function drawBar(id, labels, values, label, horizontal) {
  draw(id, barConfig(labels, values, label, horizontal));
}

export function drawDoughnut(id, labels, values) {
  draw(id, doughnutConfig(labels, values));
}

const MUTED_LINE = '#94a3b8';

// The compared window's daily line as a dataset: by day index, dashed and
// muted, its tooltip naming the compared window's day.
export function previousLineDataset(previousDaily, length, label = t('period.name.previous')) {
  const days = previousDaily.slice(0, length).map((e) => (e && typeof e === 'object' ? e : {}));
  const data = days.map((e) => e.views);
  const dayOf = (i) => (days[i] && typeof days[i].day === 'string' ? days[i].day : '');
  return {
    label,
    data,
    tglPrevious: true,
    borderColor: MUTED_LINE,
    backgroundColor: 'transparent',
    borderDash: [6, 4],
    borderWidth: 1.5,
    fill: false,
    tension: 0.3,
    pointRadius: 0,
    tooltip: {
      callbacks: {
        label: (item) => {
          const day = dayOf(item.dataIndex);
          return t('charts.previous.tooltip', { label: day ? label + ' ' + axisDay(day, true) : label, value: item.formattedValue });
        },
        // The line has no fill; its key in the tooltip takes the line's colour.
        labelColor: () => ({ borderColor: MUTED_LINE, backgroundColor: MUTED_LINE }),
      },
    },
  };
}
