import { test } from 'node:test';
import assert from 'node:assert/strict';
import { figureDelta, deltaHtml } from '../src/compare-model.js';
import { currentWindow, previousWindow } from '../src/period.js';

test('current window: the answer\'s day labels first, else the period key', () => {
  const cases = [
    ['labels are days', { labels: ['2026-10-17', '2026-10-18', '2026-11-15'], period: '7d', today: '2030-01-01' }, { from: '2026-10-17', to: '2026-11-15' }],
    ['non-date labels fall back to the key', { labels: ['Mar 1', 'Mar 2'], period: '7d', today: '2025-03-15' }, { from: '2025-03-09', to: '2025-03-15' }],
    ['an impossible day is no day', { labels: ['2025-02-28', '2025-02-30'], period: '30d', today: '2025-03-15' }, { from: '2025-02-14', to: '2025-03-15' }],
    ['empty labels', { labels: [], period: '90d', today: '2025-03-15' }, { from: '2024-12-16', to: '2025-03-15' }],
    ['this month', { period: 'thismonth', today: '2024-02-29' }, { from: '2024-02-01', to: '2024-02-29' }],
    ['last month across the year', { period: 'lastmonth', today: '2025-01-10' }, { from: '2024-12-01', to: '2024-12-31' }],
    ['last month in a leap year', { period: 'lastmonth', today: '2024-03-31' }, { from: '2024-02-01', to: '2024-02-29' }],
    ['custom', { period: 'custom', dateFrom: '2025-03-01', dateTo: '2025-03-10', today: '2025-03-15' }, { from: '2025-03-01', to: '2025-03-10' }],
    ['custom inverted', { period: 'custom', dateFrom: '2025-03-10', dateTo: '2025-03-01', today: '2025-03-15' }, { from: '2025-03-01', to: '2025-03-10' }],
    ['custom half set', { period: 'custom', dateFrom: '2025-03-10', dateTo: '', today: '2025-03-15' }, null],
    ['unknown key', { period: 'forever', today: '2025-03-15' }, null],
  ];
  for (const [name, input, want] of cases) assert.deepEqual(currentWindow(input), want, name);
});

test('previous window: same length, ending the day before', () => {
  const cases = [
    [{ from: '2026-11-16', to: '2026-12-15' }, { from: '2026-10-17', to: '2026-11-15' }],
    [{ from: '2024-03-01', to: '2024-03-31' }, { from: '2024-01-30', to: '2024-02-29' }],
    [{ from: '2025-03-01', to: '2025-03-31' }, { from: '2025-01-29', to: '2025-02-28' }],
    [{ from: '2025-01-01', to: '2025-01-01' }, { from: '2024-12-31', to: '2024-12-31' }],
    [{ from: '2024-03-01', to: '2024-03-07' }, { from: '2024-02-23', to: '2024-02-29' }],
  ];
  for (const [cur, want] of cases) assert.deepEqual(previousWindow(cur), want, cur.from);
});

test('figure deltas: relative for counts, points for rates, direction and judgement', () => {
  const cases = [
    ['rise', 2260, 2013, {}, { text: '+12.3%', trend: 'up', good: true }],
    ['fall', 96, 100, {}, { text: '-4.0%', trend: 'down', good: false }],
    ['unchanged', 50, 50, {}, { text: '0.0%', trend: 'flat', good: true }],
    ['too small to show', 10001, 10000, {}, { text: '0.0%', trend: 'flat', good: true }],
    ['half a tenth rounds away from zero', 1001.5, 1000, {}, { text: '+0.2%', trend: 'up', good: true }],
    ['from nothing', 7, 0, {}, { text: 'new', trend: 'up', good: true }],
    ['to nothing', 0, 7, {}, { text: '-100.0%', trend: 'down', good: false }],
    ['numeric strings', '150', '100', {}, { text: '+50.0%', trend: 'up', good: true }],
    ['rate up, lower better', 45.3, 43.2, { kind: 'rate', lowerIsBetter: true }, { text: '+2.1 pp', trend: 'up', good: false }],
    ['rate down, lower better', 42.8, 43.2, { kind: 'rate', lowerIsBetter: true }, { text: '-0.4 pp', trend: 'down', good: true }],
    ['rate from zero', 12.5, 0, { kind: 'rate' }, { text: '+12.5 pp', trend: 'up', good: true }],
    ['rate unchanged', 30, 30, { kind: 'rate' }, { text: '0.0 pp', trend: 'flat', good: true }],
    ['rate change too small to show', 43.23, 43.2, { kind: 'rate', lowerIsBetter: true }, { text: '0.0 pp', trend: 'flat', good: true }],
  ];
  for (const [name, cur, prev, opts, want] of cases) assert.deepEqual(figureDelta(cur, prev, opts), want, name);
  for (const [cur, prev] of [[0, 0], [5, null], [undefined, 5], ['x', 3]]) {
    assert.equal(figureDelta(cur, prev), null, `no delta for ${cur} vs ${prev}`);
  }
});

test('the delta element carries its title, escaped', () => {
  const delta = { text: '-0.4 pp', trend: 'down', good: true, title: 'Compared with 17 Oct – 15 Nov: "2,013" & <more>' };
  assert.equal(deltaHtml(delta),
    '<span class="tgl-kpi-delta" data-trend="down" data-good="true" title="Compared with 17 Oct – 15 Nov: ' +
    '&quot;2,013&quot; &amp; &lt;more>">-0.4 pp</span>');
  assert.equal(deltaHtml(null), '');
});

test('an answer without day labels: its window and the one before come from the local clock', async (t) => {
  const { answerWindow } = await import('../src/figures.js');
  // Noon local time on 15 March 2025, so no time zone moves the day.
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 15, 12).getTime() });
  const woocommerce = { woocommerce_active: true, funnel: { views: 236, cart: 32, orders: 6 } };
  const cases = [
    ['7d', { from: '2025-03-09', to: '2025-03-15' }, { from: '2025-03-02', to: '2025-03-08' }],
    ['thismonth', { from: '2025-03-01', to: '2025-03-15' }, { from: '2025-02-14', to: '2025-02-28' }],
    ['lastmonth', { from: '2025-02-01', to: '2025-02-28' }, { from: '2025-01-04', to: '2025-01-31' }],
  ];
  for (const [period, current, previous] of cases) {
    const win = answerWindow(woocommerce, { period, from: '', to: '' });
    assert.deepEqual(win, current, period);
    assert.deepEqual(previousWindow(win), previous, period + ', previous');
  }
});

test('the previous line names the previous window\'s day in its tooltip and turns the legend on', async () => {
  const { addPreviousLine } = await import('../src/views/compare.js');
  const { destroyCharts, registerChart } = await import('../src/charts.js');
  const cases = [
    ['days given', [{ day: '2025-03-10', views: 900 }, { day: '2025-03-11', views: 950 }],
      [900, 950], ['Previous period 2025-03-10: 7', 'Previous period 2025-03-11: 7']],
    ['a missing day and a broken entry', [{ views: 900 }, null],
      [900, undefined], ['Previous period: 7', 'Previous period: 7']],
  ];
  for (const [name, previousDaily, data, labels] of cases) {
    const chart = {
      data: { datasets: [{ label: 'Pageviews', data: [400, 450] }, { label: 'Previous period', tglPrevious: true }] },
      config: { options: { plugins: { legend: { display: false } } } },
      update() {},
    };
    destroyCharts();
    registerChart('c-x', chart);
    addPreviousLine('c-x', previousDaily, 2);
    const sets = chart.data.datasets;
    assert.deepEqual(sets.map((ds) => ds.label), ['Pageviews', 'Previous period'], name);
    assert.deepEqual(sets[1].data, data, name);
    assert.deepEqual([0, 1].map((i) => sets[1].tooltip.callbacks.label({ dataIndex: i, formattedValue: '7' })),
      labels, name);
    assert.equal(chart.config.options.plugins.legend.display, true, name);
  }
});
