// Deltas against the previous period on a view's KPI tiles: read after the
// main figures are painted, so they never hold them up, and placed only
// while the same tiles are still on screen.
import { state, activeSite } from '../state.js';
import { currentRange, rangeContext, localToday } from '../period.js';
import { readCached } from '../api.js';
import { registeredChart, updateChart } from '../charts.js';
import {
  currentWindow, previousWindow, figureDelta, deltaTitle, deltaHtml,
} from './compare-model.js';

const MUTED_LINE = '#94a3b8';


function context() {
  return [state.activeId, rangeContext(), state.view].join('\u0000');
}

// One endpoint over a fixed window of days, through the same caches as every
// read. Not apiGet: a failing previous window leaves the connection state to
// the view's own reads.
export async function readWindow(endpoint, win, site = activeSite()) {
  const params = { period: 'custom', date_from: win.from, date_to: win.to };
  return (await readCached(site, endpoint, params)).data;
}

// The window of the answer on screen, from its daily labels when it has them.
export function answerWindow(answer, range = currentRange()) {
  const daily = answer && Array.isArray(answer.daily) ? answer.daily : null;
  return currentWindow({
    labels: daily ? daily.map((e) => e.day) : null,
    period: range.period,
    dateFrom: range.from,
    dateTo: range.to,
    today: localToday(),
  });
}

// tiles: one entry per tile of the grid, in order: {figure(answer), kind,
// lowerIsBetter, text(value)}. Resolves to the previous answer (null when
// none was placed), for views that draw more from it.
export async function fillDeltas(container, endpoint, answer, tiles, range = currentRange()) {
  const grid = container.querySelector('.tgl-kpi-grid');
  const win = answerWindow(answer, range);
  if (!grid || !win) return null;
  const before = context();
  const prevWin = previousWindow(win);
  let previous;
  try {
    previous = await readWindow(endpoint, prevWin);
  } catch {
    return null; // the main figures stand alone; their own read reports failures
  }
  if (context() !== before || !grid.isConnected) return null;
  const labels = grid.querySelectorAll('.tgl-kpi-card > .tgl-kpi-label');
  tiles.forEach((tile, i) => {
    const label = labels[i];
    if (!label) return;
    const old = label.parentNode.querySelector('.tgl-kpi-delta');
    if (old) old.remove();
    const prevValue = tile.figure(previous);
    const delta = figureDelta(tile.figure(answer), prevValue, tile);
    label.insertAdjacentHTML('afterend', deltaHtml(delta, deltaTitle(prevWin, tile.text(prevValue))));
  });
  return previous;
}

// The previous window's daily line as a dataset: by day index, dashed and
// muted, its tooltip naming the previous window's day.
export function previousLineDataset(previousDaily, length) {
  const days = previousDaily.slice(0, length).map((e) => (e && typeof e === 'object' ? e : {}));
  const data = days.map((e) => e.views);
  const dayOf = (i) => (days[i] && typeof days[i].day === 'string' ? days[i].day : '');
  return {
    label: 'Previous period',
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
          return 'Previous period' + (day ? ' ' + day : '') + ': ' + item.formattedValue;
        },
        // The line has no fill; its key in the tooltip takes the line's colour.
        labelColor: () => ({ borderColor: MUTED_LINE, backgroundColor: MUTED_LINE }),
      },
    },
  };
}

// The previous window's daily line under the current one, by day index; its
// tooltip names the previous window's day, and the legend shows while it is there.
export function addPreviousLine(canvasId, previousDaily, length) {
  const chart = registeredChart(canvasId);
  if (!chart || !Array.isArray(previousDaily)) return;
  chart.data.datasets = chart.data.datasets.filter((ds) => !ds.tglPrevious);
  chart.data.datasets.push(previousLineDataset(previousDaily, length));
  chart.config.options.plugins.legend.display = true;
  updateChart(chart);
}
