import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  PALETTE, lineConfig, barConfig, doughnutConfig, drawLine, drawBar, drawDoughnut,
  resolveCanvas, registeredChart, registerChart, liveCharts, destroyCharts, withNotes, chartTableHtml, chartSummary,
} from '../src/charts.js';

test('palette holds the twelve colours in order', () => {
  assert.equal(PALETTE.length, 12);
  assert.equal(PALETTE[0], '#4a90b8');
  assert.equal(PALETTE[11], '#92b8cc');
});

test('line datasets cycle the palette; the legend appears only for two or more', () => {
  const sets = Array.from({ length: 13 }, (_, i) => ({ label: 'S' + i, data: [i] }));
  const many = lineConfig(['a'], sets);
  assert.equal(many.type, 'line');
  assert.equal(many.data.datasets[12].borderColor, PALETTE[0], 'thirteenth wraps to the first');
  assert.equal(many.data.datasets[1].backgroundColor, PALETTE[1] + '33');
  assert.deepEqual(
    { ...many.data.datasets[0], borderColor: undefined, backgroundColor: undefined },
    { label: 'S0', data: [0], borderColor: undefined, backgroundColor: undefined, fill: true, tension: 0.3, pointRadius: 2 });
  assert.equal(many.options.plugins.legend.display, true);
  assert.deepEqual(many.options.plugins.tooltip, { mode: 'index', intersect: false });
  assert.deepEqual(many.options.scales.y, { beginAtZero: true, ticks: { precision: 0 } });
  assert.equal(lineConfig(['a'], [sets[0]]).options.plugins.legend.display, false);
  assert.equal(lineConfig([], []).options.plugins.legend.display, false);
});

test('bar charts: one colour for the whole series, orientation by flag', () => {
  const values = Array.from({ length: 15 }, (_, i) => i);
  const rows = [
    ['horizontal, many values', true, values, 'Views', 'y', 'Views'],
    ['vertical, three values', false, [1, 2, 3], undefined, 'x', 'Count'],
    ['no values', false, [], '', 'x', 'Count'],
  ];
  for (const [name, horizontal, vals, label, axis, wantLabel] of rows) {
    const cfg = barConfig(vals.map(String), vals, label, horizontal);
    const ds = cfg.data.datasets[0];
    assert.equal(cfg.type, 'bar', name);
    assert.equal(cfg.options.indexAxis, axis, name);
    assert.equal(ds.label, wantLabel, name);
    assert.equal(ds.backgroundColor, '#4a90b8cc', name);
    assert.equal(ds.borderColor, '#4a90b8', name);
    assert.equal(cfg.options.plugins.legend.display, false, name);
    assert.deepEqual(cfg.options.scales.x, { beginAtZero: true, ticks: { precision: 0 } }, name);
    assert.deepEqual(cfg.options.scales.y, { ticks: { font: { size: 11 } } }, name);
  }
});

test('doughnut slices take translucent palette colours, legend at the bottom', () => {
  const cfg = doughnutConfig(['a', 'b'], [3, 4]);
  assert.equal(cfg.type, 'doughnut');
  assert.deepEqual(cfg.data.datasets, [{
    data: [3, 4], backgroundColor: [PALETTE[0] + 'dd', PALETTE[1] + 'dd'], borderColor: '#fff', borderWidth: 2,
  }]);
  assert.deepEqual(cfg.options.plugins.legend, { position: 'bottom', labels: { boxWidth: 12, font: { size: 11 } } });
  assert.equal(cfg.options.maintainAspectRatio, false);
});

// A document with a fixed set of canvases and a Chart stand-in that records
// what it was built with and whether it was destroyed.
function fakePage(ids) {
  const canvases = new Map(ids.map((id) => [id, { id }]));
  globalThis.document = { getElementById: (id) => canvases.get(id) || null };
  const built = [];
  globalThis.Chart = class {
    constructor(canvas, config) {
      this.canvas = canvas;
      this.config = config;
      this.destroyed = false;
      built.push(this);
    }
    destroy() { this.destroyed = true; }
  };
  return built;
}

beforeEach(() => {
  destroyCharts();
});

test('drawing twice on one canvas leaves one live chart under that id', () => {
  const built = fakePage(['c-a']);
  drawBar('c-a', ['x'], [1], 'One', true);
  drawDoughnut('c-a', ['x'], [2]);
  assert.equal(built.length, 2);
  assert.equal(built[0].destroyed, true);
  assert.equal(registeredChart('c-a'), built[1]);
  assert.equal(built[1].config.type, 'doughnut');
  assert.deepEqual(liveCharts(), [built[1]]);
});

test('a missing canvas draws nothing and leaves the earlier chart registered', () => {
  const built = fakePage(['c-a']);
  drawLine('c-a', ['d1'], [{ label: 'Pageviews', data: [1] }]);
  globalThis.document = { getElementById: () => null };
  drawLine('c-a', ['d1'], [{ label: 'Pageviews', data: [2] }]);
  assert.equal(built.length, 1);
  assert.equal(built[0].destroyed, false);
  assert.equal(registeredChart('c-a'), built[0]);
  assert.equal(resolveCanvas('c-a'), null);
});

test('the registry is a Map from canvas id to its one live chart', () => {
  const built = fakePage(['c-m']);
  drawBar('c-m', ['x'], [1]);
  drawBar('c-m', ['x'], [1]);
  assert.deepEqual(liveCharts(), [built[1]]);
  assert.equal(registeredChart('c-m'), built[1]);
});

test('notes on a daily chart: a marker on each noted day, the tooltip footer and a "Note" column', () => {
  const labels = ['2025-03-09', '2025-03-10', '2025-03-11'];
  const notes = [
    { date: '2025-03-10', text: 'Newsletter <sent>' },
    { date: '2025-03-10', text: 'Sale' },
    { date: '2025-03-20', text: 'Outside the chart' },
  ];
  const config = withNotes(lineConfig(labels, [{ label: 'Pageviews', data: [5, 9, 7] }]), notes);
  assert.deepEqual(config.options.plugins.annotation.annotations, {
    tglNote1: { type: 'line', scaleID: 'x', value: 1, borderColor: '#d97706', borderWidth: 1.5, drawTime: 'afterDatasetsDraw' },
  });
  const footer = config.options.plugins.tooltip.callbacks.footer;
  assert.deepEqual(footer([{ dataIndex: 1 }]), ['Note: Newsletter <sent>', 'Note: Sale']);
  assert.deepEqual(footer([{ dataIndex: 0 }]), []);
  assert.equal(chartTableHtml('Pageviews', config),
    '<table class="tgl-table"><thead><tr><th scope="col">Day</th><th scope="col">Pageviews</th><th scope="col">Note</th></tr></thead><tbody>' +
    '<tr><th scope="row">2025-03-09</th><td>5</td><td></td></tr>' +
    '<tr><th scope="row">2025-03-10</th><td>9</td><td>Newsletter &lt;sent&gt;; Sale</td></tr>' +
    '<tr><th scope="row">2025-03-11</th><td>7</td><td></td></tr></tbody></table>');
  assert.equal(chartSummary('Pageviews', config), 'Pageviews, 3 days, highest 9 on 2025-03-10, 2 notes');
  // A chart without notes keeps its table as it was.
  assert.doesNotMatch(chartTableHtml('Pageviews', lineConfig(labels, [{ label: 'Pageviews', data: [5, 9, 7] }])), /Note/);
});

test('destroyCharts destroys every registered chart and empties the registry', () => {
  const destroyed = [];
  const chart = (name, fails) => ({ destroy() { destroyed.push(name); if (fails) throw new Error('x'); } });
  registerChart('c-a', chart('a', true));
  registerChart('c-b', chart('b'));
  destroyCharts();
  assert.deepEqual(destroyed.sort(), ['a', 'b']);
  assert.deepEqual(liveCharts(), []);
});
