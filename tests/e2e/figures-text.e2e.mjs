// Figures a site sends as text, as PHP and $wpdb answer, in headless Chromium:
// the demo site's overview and pages answers are replaced in the page by
// small fixed ones whose numbers are strings, so every figure below is
// stated here. Texts that look like numbers stay texts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, freshPages, viewSettled, openView, demoSiteItems } from './flows.mjs';

let stack;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

const OVERVIEW = {
  pageviews: '999', sessions: 12, avg_time: '45', bounce_rate: '45',
  daily: [{ day: '2025-03-14', views: '500' }, { day: '2025-03-15', views: ' 499 ' }],
};
const PAGES = {
  pages: [
    { page: '2025', views: '1250', avg_time: '75' },
    { page: '404', views: ' 12 ', avg_time: '12abc' },
  ],
};

// Every overview read (the period's and the one before) and every pages
// read answers with the fixed answers above.
async function textFiguresPage() {
  const page = await app.openPage();
  const fixed = { overview: OVERVIEW, pages: PAGES };
  await page.route(/\/wp-json\/tgl\/v1\/(overview|pages)(\?|$)/, async (route) => {
    const endpoint = /\/tgl\/v1\/(overview|pages)/.exec(route.request().url())[1];
    const response = await route.fetch();
    return route.fulfill({ response, json: { ok: true, data: fixed[endpoint] } });
  });
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, { ...demoSiteItems(stack.demo, ['Demo', 'Second']), tgl_period: '7d' });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
  return page;
}

const tileValues = (page) => page.$$eval('#tgl-view-overview .tgl-kpi-value',
  (els) => els.map((e) => e.childNodes[0].textContent.trim()));

describe('figures sent as text', () => {
  test('read as numbers in the tiles, the chart, the pages table and All Sites; texts stay texts', async () => {
    const page = await textFiguresPage();
    assert.deepEqual(await tileValues(page), ['999', '12', '45s', '45.0%']);
    await page.waitForFunction(() => window.Chart.getChart(document.getElementById('c-overview-daily')));
    assert.deepEqual(await page.evaluate(() => window.Chart.getChart(document.getElementById('c-overview-daily')).data.datasets[0].data),
      [500, 499]);

    await openView(page, 'pages');
    assert.deepEqual(await page.$$eval('#tgl-pages-results tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent.trim()))),
      [['1', '2025', '1.3K', '1m 15s'], ['2', '404', '12', '\u2014']]);

    await openView(page, 'sites');
    assert.deepEqual(await page.$$eval('#tgl-sites-table tr.tgl-sites-total td.tgl-sites-num', (cells) => cells.map((c) => c.textContent.trim())),
      ['2.0K', '24', '45s', '45.0%']);
  });
});
