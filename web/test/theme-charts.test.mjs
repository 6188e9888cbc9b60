// The theme choice and what charts tell a screen reader.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { resolveTheme, normaliseTheme } from '../src/theme.js';
import { chartSummary, chartTableHtml, lineConfig, barConfig, doughnutConfig } from '../src/charts.js';

describe('theme choice', () => {
  const cases = [
    ['system follows a dark desktop', 'system', true, 'dark'],
    ['system follows a light desktop', 'system', false, 'light'],
    ['light stays light on a dark desktop', 'light', true, 'light'],
    ['dark stays dark on a light desktop', 'dark', false, 'dark'],
    ['nothing stored is system', null, true, 'dark'],
    ['an unknown value is system', 'sepia', false, 'light'],
  ];
  for (const [name, choice, prefersDark, want] of cases) {
    it(name, () => assert.equal(resolveTheme(choice, prefersDark), want));
  }
  it('keeps only the three choices', () => {
    assert.deepEqual(['system', 'light', 'dark', 'Dark', '', undefined].map(normaliseTheme),
      ['system', 'light', 'dark', 'system', 'system', 'system']);
  });
});

describe('chart summaries', () => {
  const days = ['2026-11-22', '2026-11-23', '2026-11-24', '2026-11-25'];
  const cases = [
    ['a daily line names its span and peak', 'Pageviews',
      lineConfig(days, [{ label: 'Pageviews', data: [40, 97, 131, 1204] }]),
      'Pageviews, 4 days, highest 1,204 on 2026-11-25'],
    ['two series name each peak; the first of equal highs wins', 'Traffic',
      lineConfig(['a', 'b'], [{ label: 'Views', data: [5, 5] }, { label: 'Visitors', data: ['2', '3'] }]),
      'Traffic, 2 points, Views highest 5 on a, Visitors highest 3 on b'],
    ['bars list the three largest', 'Browser',
      barConfig(['Firefox', 'Chrome', 'Safari', 'Edge'], [30, 120, 80, 10], 'Sessions', true),
      'Browser, 4 entries: Chrome 120, Safari 80, Firefox 30, and 1 more'],
    ['one slice', 'Viewport', doughnutConfig(['desktop'], [7]), 'Viewport, 1 entry: desktop 7'],
    ['no data at all', 'Clicks', barConfig([], [], 'Clicks', true), 'Clicks, no data'],
  ];
  for (const [name, caption, config, want] of cases) {
    it(name, () => assert.equal(chartSummary(caption, config), want));
  }

  it('the table holds every label and value, escaped', () => {
    const html = chartTableHtml('Top <Pages>', barConfig(['/a?x=<b>', '/c'], [1500, 2], 'Views', true));
    assert.equal(html, '<table class="tgl-table"><thead><tr><th scope="col">Top &lt;Pages&gt;</th>' +
      '<th scope="col">Views</th></tr></thead><tbody>' +
      '<tr><th scope="row">/a?x=&lt;b&gt;</th><td>1,500</td></tr>' +
      '<tr><th scope="row">/c</th><td>2</td></tr></tbody></table>');
  });

  it("slices carry their share, in the table and in the slice's tooltip", () => {
    const config = doughnutConfig(['Linux', '<Other>', 'Windows'], [3, 1, 4]);
    assert.equal(chartTableHtml('OS', config), '<table class="tgl-table"><thead><tr><th scope="col">OS</th>' +
      '<th scope="col">Value</th><th scope="col">Share</th></tr></thead><tbody>' +
      '<tr><th scope="row">Linux</th><td>3</td><td>37.5%</td></tr>' +
      '<tr><th scope="row">&lt;Other&gt;</th><td>1</td><td>12.5%</td></tr>' +
      '<tr><th scope="row">Windows</th><td>4</td><td>50.0%</td></tr></tbody></table>');
    const { title, label } = config.options.plugins.tooltip.callbacks;
    const item = (i) => ({ label: config.data.labels[i], raw: config.data.datasets[0].data[i], dataIndex: i });
    assert.deepEqual([0, 2].map((i) => [title([item(i)]), label(item(i))]),
      [['Linux', '3 (37.5% of all)'], ['Windows', '4 (50.0% of all)']]);
  });
});
