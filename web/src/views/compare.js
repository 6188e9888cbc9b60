// Deltas against the previous period on a view's KPI tiles: read after the
// main figures are painted, so they never hold them up, and placed only
// while the drawing that asked for them is still the current one.
import { registeredChart, updateChart, previousLineDataset } from '../charts.js';
import { previousWindow } from '../period.js';
import { readWindow, answerWindow } from '../figures.js';
import { figureDelta, deltaTitle, deltaHtml } from './compare-model.js';

// tiles: one entry per tile of the grid, in order: {figure(answer), kind,
// lowerIsBetter, text(value)}. Resolves to the previous answer (null when
// none was placed), for views that draw more from it.
export async function fillDeltas(ctx, endpoint, answer, tiles) {
  const grid = ctx.container.querySelector('.tgl-kpi-grid');
  const win = answerWindow(answer, ctx.range);
  if (!grid || !win) return null;
  const prevWin = previousWindow(win);
  let previous;
  try {
    previous = await readWindow(ctx.site, endpoint, prevWin);
  } catch {
    return null; // the main figures stand alone; their own read reports failures
  }
  if (!ctx.current()) return null;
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
