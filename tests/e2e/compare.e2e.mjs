// Change against the previous period and the age of the figures, in headless
// Chromium against the demo site at a fixed moment. The deltas are stated
// literally, worked out by hand from the demo log's figures for both windows.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startDemoSite, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import {
  addDemoSite, isShown as isShownIn, connectedDashboard, openView as openViewIn, choosePeriod, viewSettled, drawingCount,
} from './flows.mjs';

let stack;
let page;
let demo;

connectedDashboard({
  demo: { now: DEMO_NOW },
  afterEach: () => page.context().setOffline(false),
  ready: (fx) => ({ stack, page, demo } = fx),
});

const q = (r) => Object.entries(r.query);
const reads = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/' + endpoint));

// Label, delta text, trend, good and title of each tile of the view, read
// once its drawing has settled: the deltas belong to it.
function deltas(view) {
  return page.$$eval(`#tgl-view-${view} .tgl-kpi-card`, (cards) => cards.map((c) => {
    const d = c.querySelector('.tgl-kpi-label + .tgl-kpi-delta');
    return [c.querySelector('.tgl-kpi-label').textContent, d?.textContent, d?.dataset.trend, d?.dataset.good, d?.title];
  }));
}

const openView = (key) => openViewIn(page, key);
const setPeriod = (value) => choosePeriod(page, value);

describe('previous period', () => {
  test('overview tiles for 7 and 30 days; the previous read follows the view\'s main read', async () => {
    await openView('overview');
    // A period change empties the answer cache, so every read goes out.
    let from = demo.requests.length;
    await setPeriod('7d');
    assert.deepEqual(await deltas('overview'), [
      // 511 against 459 pageviews, 216 against 207 sessions: within what chance explains.
      ['Pageviews', 'no clear change', 'none', 'none', 'No clear change (+11.3%): chance alone explains it, a difference of 52 ' +
        'against \u00b162 (twice the square root of the two counts\u2019 sum). Compared with 2 Mar \u2013 8 Mar: 459'],
      ['Sessions', 'no clear change', 'none', 'none', 'No clear change (+4.3%): chance alone explains it, a difference of 9 ' +
        'against \u00b141 (twice the square root of the two counts\u2019 sum). Compared with 2 Mar \u2013 8 Mar: 207'],
      ['Avg. Time', '+0.4%', 'up', 'true', 'Compared with 2 Mar \u2013 8 Mar: 3m 59s'],
      ['Bounce Rate', 'no clear change', 'none', 'none', 'No clear change (-5.4 pp): chance alone explains it, two-proportion test ' +
        'on 216 and 207 sessions, z = 1.11 (1.96 needed). Compared with 2 Mar \u2013 8 Mar: 51.7%'],
    ]);
    // No 7-day answer was kept: the main read comes first; the top lists and
    // the previous window are asked for together once it is painted, so
    // they may arrive in any order.
    const sent = demo.requests.slice(from).filter((r) => r.method === 'GET').map((r) => r.path.split('/').pop());
    assert.equal(sent[0], 'overview');
    assert.deepEqual(sent.slice(1, 4).sort(), ['overview', 'pages', 'referrers']);
    assert.deepEqual(reads(from, 'overview').map(q), [
      [['period', '7d']],
      [['period', 'custom'], ['date_from', '2025-03-02'], ['date_to', '2025-03-08']],
    ]);

    from = demo.requests.length;
    await setPeriod('30d');
    assert.deepEqual(await deltas('overview'), [
      ['Pageviews', '-9.7%', 'down', 'false', 'Compared with 15 Jan \u2013 13 Feb: 2,373. Beyond chance: a difference of 231 ' +
        'against \u00b1134 (twice the square root of the two counts\u2019 sum)'],
      ['Sessions', 'no clear change', 'none', 'none', 'No clear change (-3.9%): chance alone explains it, a difference of 37 ' +
        'against \u00b186 (twice the square root of the two counts\u2019 sum). Compared with 15 Jan \u2013 13 Feb: 938'],
      ['Avg. Time', '-3.2%', 'down', 'false', 'Compared with 15 Jan \u2013 13 Feb: 4m 11s'],
      ['Bounce Rate', 'no clear change', 'none', 'none', 'No clear change (+3.2 pp): chance alone explains it, two-proportion test ' +
        'on 901 and 938 sessions, z = 1.38 (1.96 needed). Compared with 15 Jan \u2013 13 Feb: 44.3%'],
    ]);
    // The 30-day answer kept from the start names its days, so the previous
    // window is asked for beside the main read: in either order.
    assert.deepEqual(reads(from, 'overview').map(q).sort((a, b) => a.length - b.length), [
      [['period', '30d']],
      [['period', 'custom'], ['date_from', '2025-01-15'], ['date_to', '2025-02-13']],
    ]);
    assert.equal(await page.textContent('#tgl-view-overview .tgl-kpi-compared'), 'vs 15 Jan \u2013 13 Feb');
    assert.deepEqual(await page.$$eval('#tgl-view-overview .tgl-kpi-value', (els) => els.map((e) => [e.textContent, e.title])),
      [['2.1K', '2,142'], ['901', '901'], ['4m 3s', '4m 3s'], ['47.5%', '47.5%']]);

    // The daily chart: the previous window as a dashed second line, by day index.
    const lines = await page.evaluate(() => Chart.getChart(document.getElementById('c-overview-daily'))
      .data.datasets.map((d) => ({ label: d.label, dashed: Boolean(d.borderDash && d.borderDash.length), data: d.data })));
    assert.deepEqual(lines.map((l) => [l.label, l.dashed, l.data.length]),
      [['Pageviews', false, 30], ['Previous period', true, 30]]);
    assert.deepEqual(lines[1].data, demo.expected('overview', { period: 'custom', date_from: '2025-01-15', date_to: '2025-02-13' })
      .daily.map((e) => e.views));
  });

  test('the overview\'s drawing settles once the previous window\'s deltas are placed', async () => {
    await openView('overview');
    let release;
    const held = new Promise((seen) => {
      page.route((url) => url.pathname.endsWith('/tgl/v1/overview') && url.searchParams.get('period') === 'custom',
        async (route) => {
          seen();
          await new Promise((go) => { release = go; });
          await route.continue();
        });
    });
    try {
      const after = await drawingCount(page, 'overview');
      await page.selectOption('#tgl-period-select', '7d');
      // The previous window is asked for once the main figures (511 pageviews
      // in 7 days) are painted, or beside their read when a 7-day answer is kept.
      await held;
      await page.waitForFunction(() => document.querySelector('#tgl-view-overview .tgl-kpi-value')?.textContent === '511');
      assert.equal(await page.getAttribute('#tgl-view-overview', 'aria-busy'), 'true', 'busy while the deltas are out');
      assert.deepEqual((await deltas('overview')).map((t) => t.slice(0, 2)),
        [['Pageviews', undefined], ['Sessions', undefined], ['Avg. Time', undefined], ['Bounce Rate', undefined]]);
      release();
      await viewSettled(page, 'overview', { after });
      assert.deepEqual((await deltas('overview')).map((t) => t.slice(0, 2)),
        [['Pageviews', 'no clear change'], ['Sessions', 'no clear change'], ['Avg. Time', '+0.4%'], ['Bounce Rate', 'no clear change']]);
    } finally {
      await page.unrouteAll();
    }
    await setPeriod('30d');
  });

  test('the daily chart is built once, with the previous window\'s line, and never updated', async () => {
    await openView('overview');
    // Chart.js's own plugin hooks count each chart's builds and updates.
    await page.evaluate(() => {
      window.tglChartCounts = [];
      Chart.register({
        id: 'tgl-test-counts',
        afterInit: (chart) => window.tglChartCounts.push(['built', chart.canvas.id]),
        afterUpdate: (chart) => window.tglChartCounts.push(['updated', chart.canvas.id]),
      });
    });
    try {
      await setPeriod('7d');
      // A build runs one update of its own.
      assert.deepEqual(await page.evaluate(() => window.tglChartCounts.filter((c) => c[1] === 'c-overview-daily')),
        [['built', 'c-overview-daily'], ['updated', 'c-overview-daily']]);
      assert.deepEqual(await page.evaluate(() => Chart.getChart(document.getElementById('c-overview-daily')).data.datasets
        .map((d) => [d.label, d.data.length])), [['Pageviews', 7], ['Previous period', 7]]);
    } finally {
      await page.evaluate(() => Chart.unregister(Chart.registry.getPlugin('tgl-test-counts')));
    }
    await setPeriod('30d');
  });

  test('WooCommerce tiles over a custom range', async () => {
    await openView('woocommerce');
    await page.selectOption('#tgl-period-select', 'custom');
    await viewSettled(page, 'woocommerce', {
      by: async () => {
        await page.fill('#tgl-date-from', '2025-03-01');
        await page.fill('#tgl-date-to', '2025-03-10');
        await page.dispatchEvent('#tgl-date-to', 'change');
      },
    });
    assert.deepEqual(await deltas('woocommerce'), [
      ['Product Views', '-19.5%', 'down', 'false', 'Compared with 19 Feb \u2013 28 Feb: 236. Beyond chance: a difference of 46 ' +
        'against \u00b141 (twice the square root of the two counts\u2019 sum)'],
      ['Add to Cart', 'no clear change', 'none', 'none', 'No clear change (-25.0%): chance alone explains it, a difference of 8 ' +
        'against \u00b115 (twice the square root of the two counts\u2019 sum). Compared with 19 Feb \u2013 28 Feb: 32'],
      ['Orders', 'no clear change', 'none', 'none', 'No clear change (+33.3%): chance alone explains it, a difference of 2 ' +
        'against \u00b17 (twice the square root of the two counts\u2019 sum). Compared with 19 Feb \u2013 28 Feb: 6'],
    ]);
    await setPeriod('30d');
  });
});

describe('data age', () => {
  test('live answers are "Updated", stored ones read offline are "Cached" with their age', async () => {
    await openView('overview');
    await page.waitForFunction(() => {
      const el = document.getElementById('tgl-data-age');
      return !el.hidden && el.textContent === 'Updated just now';
    });
    // Another period, so the next read of 30 days must come from storage.
    await setPeriod('7d');
    await page.evaluate(() => {
      const key = Object.keys(localStorage).find((k) => k.startsWith('tgl_dc_') &&
        k.includes('/overview?') && k.endsWith('period=30d'));
      const rec = JSON.parse(localStorage.getItem(key));
      rec.ts = Date.now() - (3 * 3600 + 60) * 1000;
      localStorage.setItem(key, JSON.stringify(rec));
    });
    await page.context().setOffline(true);
    await page.selectOption('#tgl-period-select', '30d');
    await page.waitForFunction(() => {
      const el = document.getElementById('tgl-data-age');
      return !el.hidden && el.textContent === 'Cached 3 h ago' && el.dataset.cached === 'true';
    });
    await page.context().setOffline(false);
    await page.waitForFunction(() => document.getElementById('tgl-data-age').textContent === 'Updated just now');

    // A view that notes no age hides the line.
    await page.click('.tgl-nav-link[data-view="export"]');
    assert.equal(await page.$eval('#tgl-data-age', (el) => el.hidden), true);
  });

  test('the age moves on each minute without drawing the view again', async () => {
    const clockPage = await newAppPage(stack.browser, null, { contextOptions: { serviceWorkers: 'block' } });
    try {
      await clockPage.clock.install();
      await clockPage.goto(stack.appUrl);
      await clockPage.waitForFunction(() => document.readyState === 'complete');
      await addDemoSite(clockPage, demo);
      // 7 days into the stored cache, then read it again offline.
      await choosePeriod(clockPage, '7d');
      await choosePeriod(clockPage, '30d');
      await clockPage.context().setOffline(true);
      await clockPage.selectOption('#tgl-period-select', '7d');
      await clockPage.waitForFunction(() => document.getElementById('tgl-data-age').textContent === 'Cached just now');
      await clockPage.$eval('#tgl-view-overview .tgl-kpi-grid', (grid) => { grid.dataset.testMark = 'kept'; });
      await clockPage.clock.fastForward('05:00');
      await clockPage.waitForFunction(() => document.getElementById('tgl-data-age').textContent === 'Cached 5 min ago');
      assert.equal(await clockPage.$eval('#tgl-view-overview .tgl-kpi-grid', (grid) => grid.dataset.testMark), 'kept');
      assert.deepEqual(takePageErrors(clockPage), []);
    } finally {
      await clockPage.context().close();
    }
  });
});

// Three demo sites with their own logs; figures at DEMO_NOW over 30 days:
//   North Shop (seed 42): 2,142 pageviews, 901 sessions; the 30 days before: 2,373, 938
//   South Blog (seed 7):  2,265 pageviews, 918 sessions; before: 2,147, 884
//   East Store (seed 99): 2,230 pageviews, 901 sessions; before: 2,129, 837
describe('all sites', () => {
  let sitesPage;
  const extra = [];
  let byName;

  before(async () => {
    extra.push(await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW }));
    extra.push(await startDemoSite({ seed: 99, siteLabel: 'East Store', now: DEMO_NOW }));
    sitesPage = await newAppPage(stack.browser, stack.appUrl, { contextOptions: { serviceWorkers: 'block' } });
    sitesPage.setDefaultTimeout(60000);
    await sitesPage.waitForFunction(() => document.readyState === 'complete');
    const north = await startDemoSite({ seed: 42, siteLabel: 'North Shop', now: DEMO_NOW });
    extra.push(north);
    for (const site of [north, extra[0], extra[1]]) await addDemoSite(sitesPage, site);
    const ids = await sitesPage.evaluate(() => JSON.parse(localStorage.getItem('tgl_sites'))
      .map((s) => [new URL(s.siteUrl).port, s.id]));
    const idOf = new Map(ids);
    byName = {
      north: { demo: north, id: idOf.get(new URL(north.url).port) },
      south: { demo: extra[0], id: idOf.get(new URL(extra[0].url).port) },
      east: { demo: extra[1], id: idOf.get(new URL(extra[1].url).port) },
    };
  });

  after(async () => {
    await sitesPage.context().close();
    for (const site of extra) await site.close();
  });

  afterEach(async () => {
    for (const site of extra) site.resetSwitches();
    await sitesPage.context().setOffline(false);
    assert.deepEqual(takePageErrors(sitesPage), [], 'no page errors');
  });

  // Opens the view afresh (a period change empties the answer cache) and waits
  // until every row's reads, the previous windows included, are painted.
  async function openSites(period = '30d') {
    if (await sitesPage.inputValue('#tgl-period-select') !== period) {
      await sitesPage.selectOption('#tgl-period-select', period);
    }
    await openViewIn(sitesPage, 'sites');
  }

  const table = () => sitesPage.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => rows.map((r) => [
    r.querySelector('th').childNodes[0].textContent,
    ...[...r.querySelectorAll('td.tgl-sites-num')].map((td) => {
      const d = td.querySelector('.tgl-kpi-delta');
      return td.childNodes[0].textContent.trim() + (d ? ' ' + d.textContent : '');
    }),
    r.querySelector('.tgl-sites-error')?.textContent || '',
    r.querySelector('.tgl-sites-age')?.textContent || '',
  ]));

  test('one row per site with deltas and totals; a failing site keeps to its row; sorting', async () => {
    assert.equal(await sitesPage.$eval('.tgl-nav-link[data-view="sites"]', (a) => a.hidden), false);
    assert.equal(await sitesPage.$eval('.tgl-nav-links .tgl-nav-link', (a) => a.dataset.view), 'sites');
    byName.east.demo.setSwitches({ status500: true });
    // East's answers stored when it was added would stand in greyed: without them its row has no figures.
    await sitesPage.evaluate((port) => {
      for (const k of Object.keys(localStorage)) if (k.startsWith('tgl_dc_') && k.includes(':' + port + '/')) localStorage.removeItem(k);
    }, new URL(byName.east.demo.url).port);
    // A period other than 30 days first, so the 30-day reads below go out.
    await openSites('7d');
    await openSites('30d');
    assert.deepEqual(await table(), [
      ['North Shop', '2.1K -9.7%', '901 no clear change', '4m 3s -3.2%', '47.5% no clear change', '', ''],
      ['South Blog', '2.3K no clear change', '918 no clear change', '4m 17s +11.3%', '47.6% no clear change', '', ''],
      ['East Store', 'The site answered with an error (HTTP 500)', ''],
    ]);
    assert.deepEqual(await sitesPage.$$eval('#tgl-sites-table tfoot td', (tds) => tds.map((td) => td.textContent)),
      ['4.4K', '1.8K', '4m 10s', '47.6%', '']);
    assert.equal(await sitesPage.$$eval('#tgl-sites-table tbody polyline', (p) => p.length), 2);

    const order = () => sitesPage.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => rows.map((r) => r.dataset.siteId));
    await sitesPage.click('.tgl-sites-sort[data-sort="pageviews"]');
    assert.deepEqual(await order(), [byName.south.id, byName.north.id, byName.east.id]);
    await sitesPage.click('.tgl-sites-sort[data-sort="pageviews"]');
    assert.deepEqual(await order(), [byName.north.id, byName.south.id, byName.east.id]);
    assert.equal(await sitesPage.$eval('.tgl-sites-sort[data-sort="pageviews"]', (b) => b.parentNode.getAttribute('aria-sort')),
      'ascending');
  });

  test('a refused and an unreachable site say so in their rows and sign no one out', async () => {
    byName.south.demo.setSwitches({ refused: true });
    byName.east.demo.setSwitches({ down: true });
    await openSites('7d');
    const rows = (await table()).map((r) => [r[0], r.at(-2)]).sort();
    assert.deepEqual(rows, [
      ['East Store', 'The site could not be reached'], ['North Shop', ''], ['South Blog', 'The site refused the login'],
    ]);
    assert.equal(await isShownIn(sitesPage, '#tgl-app'), true);
    assert.equal(await isShownIn(sitesPage, '#tgl-login'), false);
  });

  test('a row click makes its site active and opens its overview', async () => {
    await openSites('30d');
    const after = await drawingCount(sitesPage, 'overview');
    await sitesPage.click(`#tgl-sites-table tr[data-site-id="${byName.south.id}"] th`);
    await viewSettled(sitesPage, 'overview', { after });
    assert.equal(await sitesPage.textContent('#tgl-active-label'), 'South Blog');
    assert.equal(await sitesPage.textContent('#tgl-view-title'), 'Overview');
    assert.equal(await sitesPage.textContent('#tgl-view-overview .tgl-kpi-card .tgl-kpi-value'), '2.3K');
  });

  test('the CSV\'s compared columns follow "Compare with": previous_* for the window before, last_year_*, or none', async () => {
    await openSites('30d');
    const csvFor = async (compare) => {
      await viewSettled(sitesPage, 'sites', { by: () => sitesPage.selectOption('#tgl-compare-select', compare) });
      const [download] = await Promise.all([sitesPage.waitForEvent('download'), sitesPage.click('#tgl-sites-export')]);
      const [head, ...lines] = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\r\n');
      return [head, lines.find((l) => l.startsWith('North Shop,'))];
    };
    try {
      assert.deepEqual(await csvFor('year'), [
        'site,pageviews,last_year_pageviews,sessions,last_year_sessions,avg_time,last_year_avg_time,bounce_rate,last_year_bounce_rate,status,compared_from,compared_to',
        // The demo log starts in November 2024: a year earlier it holds nothing.
        'North Shop,2142,0,901,0,243,0,47.5,0,ok,2024-02-14,2024-03-15',
      ]);
      assert.deepEqual(await csvFor('none'), ['site,pageviews,sessions,avg_time,bounce_rate,status', 'North Shop,2142,901,243,47.5,ok']);
      assert.deepEqual(await csvFor('previous'), [
        'site,pageviews,previous_pageviews,sessions,previous_sessions,avg_time,previous_avg_time,bounce_rate,previous_bounce_rate,status,compared_from,compared_to',
        'North Shop,2142,2373,901,938,243,251,47.5,44.3,ok,2025-01-15,2025-02-13',
      ]);
    } finally {
      await sitesPage.selectOption('#tgl-compare-select', 'previous');
    }
  });

  test('offline, every row shows its stored figures with their age; the CSV holds the table', async () => {
    await openSites('7d');
    await openSites('30d');
    // North's stored 30-day answer is made three hours old.
    await sitesPage.evaluate((port) => {
      const key = Object.keys(localStorage).find((k) => k.startsWith('tgl_dc_') && k.includes(':' + port + '/') &&
        k.includes('/overview?') && k.endsWith('period=30d'));
      const rec = JSON.parse(localStorage.getItem(key));
      rec.ts = Date.now() - (3 * 3600 + 60) * 1000;
      localStorage.setItem(key, JSON.stringify(rec));
    }, new URL(byName.north.demo.url).port);
    await sitesPage.selectOption('#tgl-period-select', '7d');
    await sitesPage.context().setOffline(true);
    await openSites('30d');
    const rows = (await table()).map((r) => [r[0], r[1], r.at(-2), r.at(-1)]).sort();
    assert.deepEqual(rows, [
      ['East Store', '2.2K no clear change', 'The site could not be reached', 'Cached just now'],
      ['North Shop', '2.1K -9.7%', 'The site could not be reached', 'Cached 3 h ago'],
      ['South Blog', '2.3K no clear change', 'The site could not be reached', 'Cached just now'],
    ]);

    const [download] = await Promise.all([
      sitesPage.waitForEvent('download'),
      sitesPage.click('#tgl-sites-export'),
    ]);
    assert.equal(download.suggestedFilename(), 'tgl-sites-30d.csv');
    const text = fs.readFileSync(await download.path(), 'utf8');
    assert.deepEqual(text.split('\r\n').slice(0, 2), [
      'site,pageviews,previous_pageviews,sessions,previous_sessions,avg_time,previous_avg_time,bounce_rate,previous_bounce_rate,status,compared_from,compared_to',
      'North Shop,2142,2373,901,938,243,251,47.5,44.3,The site could not be reached,2025-01-15,2025-02-13',
    ]);
  });
});
