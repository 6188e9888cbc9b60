// Changes against the window compared with on a view's KPI tiles: read after
// the main figures are painted, so they never hold them up, and placed only
// while the drawing that asked for them is still the current one.
import { registeredChart, updateChart, previousLineDataset, describeAgain } from '../charts.js';
import { readWindow, answerWindow, comparisonOf } from '../figures.js';
import { tileDelta, deltaHtml, comparedLine, comparedLabel } from '../compare-model.js';
import { keptAnswer, apiUrl } from '../api.js';

// The reads of a comparison plan: the compared window and, for a window
// that ends today, its days before today.
function planReads(ctx, endpoint, plan) {
  return Promise.all([
    readWindow(ctx.site, endpoint, plan.compared),
    plan.partial ? readWindow(ctx.site, endpoint, plan.basis) : null,
  ]);
}

const sameWindow = (a, b) => (!a && !b) || Boolean(a && b && a.from === b.from && a.to === b.to);

// Starts the compared window's reads beside the main read when an answer
// of the same read is kept: its days name the window the site is about to
// answer for (a site's day may not be ours). They are then in about as soon
// as the main figures, so what draws from them can be drawn once.
// fillDeltas takes them when the answer's window is the same, else reads
// its own.
export function earlyComparison(ctx, endpoint) {
  const kept = keptAnswer(apiUrl(ctx.site, endpoint, ctx.params()));
  if (!kept || !Array.isArray(kept.daily) || !kept.daily.length) return null;
  const win = answerWindow(kept, ctx.range);
  const plan = win ? comparisonOf(ctx.range, win) : null;
  if (!plan || !plan.compared) return null;
  const reads = planReads(ctx, endpoint, plan);
  reads.catch(() => {}); // unused when the answer's window differs
  return { plan, reads };
}

// tiles: one entry per tile of the grid, in order (compare-model's tile).
// Each tile's exact figure goes into its value's title; the line under the
// grid names the window compared with. Resolves to {previous, label} (the
// compared answer and its line's name; null when none was placed), for
// views that draw more from it. early: earlyComparison's reads, if started.
export async function fillDeltas(ctx, endpoint, answer, tiles, early = null) {
  const grid = ctx.container.querySelector('.tgl-kpi-grid');
  if (!grid) return null;
  const values = grid.querySelectorAll('.tgl-kpi-card > .tgl-kpi-value');
  tiles.forEach((tile, i) => {
    if (values[i]) values[i].title = tile.text(tile.figure(answer));
  });
  const win = answerWindow(answer, ctx.range);
  const plan = win ? comparisonOf(ctx.range, win) : null;
  if (!plan) return null;
  let previous = null;
  let base = null;
  if (plan.compared) {
    const taken = early && sameWindow(early.plan.compared, plan.compared) && sameWindow(early.plan.basis, plan.basis) &&
      early.plan.partial === plan.partial;
    try {
      [previous, base] = await (taken ? early.reads : planReads(ctx, endpoint, plan));
    } catch {
      return null; // the main figures stand alone; their own read reports failures
    }
  }
  if (!ctx.current()) return null;
  const labels = grid.querySelectorAll('.tgl-kpi-card > .tgl-kpi-label');
  tiles.forEach((tile, i) => {
    const label = labels[i];
    if (!label) return;
    const old = label.parentNode.querySelector('.tgl-kpi-delta');
    if (old) old.remove();
    label.insertAdjacentHTML('afterend', deltaHtml(tileDelta(tile, base || answer, previous, plan, win)));
  });
  let line = grid.nextElementSibling;
  if (!line || !line.classList.contains('tgl-kpi-compared')) {
    line = document.createElement('p');
    line.className = 'tgl-kpi-compared';
    grid.after(line);
  }
  line.textContent = comparedLine(plan, win);
  // The screen's legend names the kind; the days are in the line under the tiles and the tooltip.
  return previous ? { previous, label: comparedLabel(ctx.range.compare) } : null;
}

// The compared window's daily line under the current one, by day index; its
// tooltip names that window's day, and the legend shows while it is there.
export function addPreviousLine(canvasId, previousDaily, length, label) {
  const chart = registeredChart(canvasId);
  if (!chart || !Array.isArray(previousDaily)) return;
  chart.data.datasets = chart.data.datasets.filter((ds) => !ds.tglPrevious);
  chart.data.datasets.push(previousLineDataset(previousDaily, length, label));
  chart.config.options.plugins.legend.display = true;
  updateChart(chart);
  describeAgain(chart);
}
