// Navigation, period selection, the summary and table views and the export,
// in headless Chromium against the demo site at a fixed moment: figures as the
// views show them are stated literally; orders and raw series come from what the
// demo site computes for the same request.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { DEMO_NOW } from './harness.mjs';
import {
  waitShown, isShown, connectedDashboard, openView as openViewIn, choosePeriod, viewSettled,
} from './flows.mjs';

let page;
let demo;
const dialogs = [];

connectedDashboard({
  demo: { now: DEMO_NOW },
  dialogs: (d) => {
    dialogs.push(d.message());
    d.dismiss().catch(() => {});
  },
  afterEach: async () => {
    assert.deepEqual(dialogs, [], 'no dialogs opened');
    // Views without period figures (export) hide the select; they leave the period as it was.
    if (await isShown(page, '#tgl-period-select') && await page.inputValue('#tgl-period-select') !== '30d') await setPeriod('30d');
  },
  ready: (fx) => ({ page, demo } = fx),
});

// ---- helpers ----

const mark = () => demo.requests.length;
const sentSince = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/' + endpoint));

const openView = (key) => openViewIn(page, key);
const setPeriod = (value) => choosePeriod(page, value);
// Clicks the control and waits for the view's new drawing.
const clickRedraws = (key, selector) => viewSettled(page, key, { by: () => page.click(selector) });

// Cell texts of every body row under the selector.
const rowsOf = (selector) => page.$$eval(`${selector} tbody tr`,
  (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));

const kpis = (key) => page.$$eval(`#tgl-view-${key} .tgl-kpi-card`,
  (cards) => cards.map((c) => [c.querySelector('.tgl-kpi-label').textContent, c.querySelector('.tgl-kpi-value').textContent]));

// What Chart.js was given for a canvas.
const chartOf = (id) => page.evaluate((cid) => {
  const chart = Chart.getChart(cid);
  if (!chart) return null;
  return {
    type: chart.config.type,
    labels: chart.data.labels,
    data: chart.data.datasets.map((d) => d.data),
    series: chart.data.datasets.map((d) => d.label),
    indexAxis: chart.options.indexAxis,
  };
}, id);

const q = (r) => Object.entries(r.query);

// ---- navigation and period ----

describe('navigation and period', () => {
  test('nav links switch container, title and highlight; the same link renders again', async () => {
    await openView('clicks');
    assert.equal(await page.textContent('#tgl-view-title'), 'Click Tracking');
    assert.equal(await isShown(page, '#tgl-view-clicks'), true);
    assert.equal(await isShown(page, '#tgl-view-overview'), false);
    assert.deepEqual(await page.$$eval('.tgl-nav-link.tgl-active', (ls) => ls.map((l) => l.dataset.view)), ['clicks']);

    await openView('pages');
    assert.equal(await page.textContent('#tgl-view-title'), 'Top Pages');
    await page.selectOption('#tgl-f-sort', 'avg_time');
    await openView('pages');
    assert.equal(await page.inputValue('#tgl-f-sort'), 'views', 'a new rendering starts from the defaults');
  });

  test('period changes re-read with the key; a custom range only once both dates are set', async () => {
    await openView('overview');
    let from = mark();
    await setPeriod('7d');
    assert.deepEqual(q(sentSince(from, 'overview')[0]), [['period', '7d']]);
    assert.equal((await kpis('overview'))[0][1], '511');

    from = mark();
    await page.selectOption('#tgl-period-select', 'custom');
    assert.equal(await isShown(page, '#tgl-custom-dates'), true);
    await page.fill('#tgl-date-from', '2024-01-01');
    await page.dispatchEvent('#tgl-date-from', 'change');

    const range = { date_from: demo.expected('overview', { period: '30d' }).daily[0].day, date_to: '' };
    range.date_to = demo.expected('overview', { period: '30d' }).daily[9].day;
    await viewSettled(page, 'overview', {
      by: async () => {
        await page.fill('#tgl-date-from', range.date_from);
        await page.fill('#tgl-date-to', range.date_to);
        await page.dispatchEvent('#tgl-date-to', 'change');
      },
    });
    // Every read since "custom" was chosen carries the whole range: the
    // half-set range, earlier, read nothing.
    const custom = sentSince(from, 'overview');
    assert.deepEqual(custom.filter((r) => !r.query.date_from || !r.query.date_to).map(q), [],
      'nothing read for a half-set range');
    // The previous-period read that follows carries its own, earlier range.
    const current = custom.filter((r) => r.query.date_from === range.date_from);
    assert.ok(current.length > 0, 'the chosen range was read');
    assert.deepEqual(q(current[current.length - 1]),
      [['period', 'custom'], ['date_from', range.date_from], ['date_to', range.date_to]]);
    assert.deepEqual(range, { date_from: '2025-02-14', date_to: '2025-02-23' });
    assert.equal((await kpis('overview'))[1][1], '293');
    assert.equal((await chartOf('c-overview-daily')).labels.length, 10);
    const stored = await page.evaluate(() => [localStorage.getItem('tgl_period'),
      localStorage.getItem('tgl_date_from'), localStorage.getItem('tgl_date_to')]);
    assert.deepEqual(stored, ['custom', range.date_from, range.date_to]);

    from = mark();
    await setPeriod('thismonth');
    assert.deepEqual(q(sentSince(from, 'overview')[0]), [['period', 'thismonth']]);
    assert.equal(await isShown(page, '#tgl-custom-dates'), false);
  });

  test('the menu button opens the drawer on a narrow window; a click in the main area closes it', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    try {
      const open = () => page.$eval('#tgl-nav', (n) => n.classList.contains('tgl-nav-open'));
      await page.click('#tgl-menu-toggle');
      assert.equal(await open(), true);
      await page.mouse.click(590, 400);
      assert.equal(await open(), false);
      await page.click('#tgl-menu-toggle');
      await openView('audience');
      assert.equal(await open(), false, 'a nav click closes the drawer');
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
  });
});

// ---- summary views ----

describe('summary views show the site\'s figures', () => {
  test('overview: tiles, daily chart and the two top lists', async () => {
    await setPeriod('90d');
    await openView('overview');
    const want = demo.expected('overview', { period: '90d' });
    assert.deepEqual(await kpis('overview'), [
      ['Pageviews', '6.6K'], ['Sessions', '2.7K'], ['Avg. Time', '4m 5s'], ['Bounce Rate', '45.5%'],
    ]);
    const chart = await chartOf('c-overview-daily');
    assert.deepEqual(chart.labels, want.daily.map((d) => d.day));
    // The first line is the period's own; a dashed previous-period line may follow it.
    assert.deepEqual(chart.data[0], want.daily.map((d) => d.views));
    assert.equal(chart.series[0], 'Pageviews');

    assert.deepEqual(await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(1)'), [
      ['1', '/shop/', '896'], ['2', '/', '763'], ['3', '/product/house-espresso-blend/', '358'],
      ['4', '/product/ethiopia-yirgacheffe/', '313'], ['5', '/blog/how-to-brew-pour-over/', '288'],
    ]);
    // 1,022 visits from google.com; the direct visits have no domain.
    assert.deepEqual(await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(2)'), [
      ['1', 'google.com', '1.0K'], ['2', '(direct)', '689'], ['3', 'facebook.com', '195'],
      ['4', 'bing.com', '127'], ['5', 'duckduckgo.com', '106'],
    ]);
  });

  test('audience: four doughnuts and the timezone bars', async () => {
    await openView('audience');
    const want = demo.expected('audience', { period: '30d' });
    const rows = [['c-aud-os', 'by_os', 'doughnut'], ['c-aud-br', 'by_browser', 'doughnut'],
      ['c-aud-vp', 'by_viewport', 'doughnut'], ['c-aud-lang', 'by_language', 'doughnut'],
      ['c-aud-tz', 'by_timezone', 'bar']];
    for (const [id, key, type] of rows) {
      const chart = await chartOf(id);
      assert.equal(chart.type, type, id);
      assert.deepEqual(chart.labels, want[key].map((e) => e.label), id);
      assert.deepEqual(chart.data, [want[key].map((e) => e.count)], id);
    }
    assert.equal((await chartOf('c-aud-tz')).indexAxis, 'y');
  });

  test('behavior: histogram, depth and the entry and exit tables', async () => {
    await openView('behavior');
    const want = demo.expected('behavior', { period: '30d' });
    const time = await chartOf('c-beh-time');
    assert.deepEqual([time.type, time.indexAxis, time.labels, time.data],
      ['bar', 'x', want.time_histogram.map((e) => e.bucket), [want.time_histogram.map((e) => e.count)]]);
    assert.deepEqual((await chartOf('c-beh-depth')).data, [want.session_depth.map((e) => e.count)]);
    const cards = '#tgl-view-behavior .tgl-grid-2:nth-child(2) .tgl-table-card';
    assert.deepEqual(await rowsOf(cards + ':nth-child(1)'), [
      ['1', '/', '154'], ['2', '/blog/how-to-brew-pour-over/', '88'], ['3', '/shop/', '78'],
      ['4', '/blog/latte-art-basics/', '53'], ['5', '/blog/espresso-at-home-guide/', '48'],
      ['6', '/blog/choosing-a-grinder/', '45'], ['7', '/blog/cold-brew-recipe/', '44'],
      ['8', '/product/hand-grinder-pro/', '41'], ['9', '/blog/aeropress-recipes/', '39'],
      ['10', '/product/ethiopia-yirgacheffe/', '33'],
    ]);
    assert.deepEqual(await rowsOf(cards + ':nth-child(2)'), [
      ['1', '/', '96'], ['2', '/shop/', '77'], ['3', '/blog/how-to-brew-pour-over/', '73'],
      ['4', '/product/house-espresso-blend/', '51'], ['5', '/blog/espresso-at-home-guide/', '40'],
      ['6', '/product/ethiopia-yirgacheffe/', '38'], ['7', '/blog/choosing-a-grinder/', '34'],
      ['8', '/blog/cold-brew-recipe/', '34'], ['9', '/blog/latte-art-basics/', '34'],
      ['10', '/product/hand-grinder-pro/', '34'],
    ]);
  });

  test('woocommerce: tiles, funnel with conversions, product tables; inactive shop', async () => {
    await openView('woocommerce');
    assert.deepEqual(await kpis('woocommerce'), [['Product Views', '662'], ['Add to Cart', '102'], ['Orders', '21']]);
    // Conversions: 102 / 662 = 15.41 %, 21 / 102 = 20.59 %.
    assert.deepEqual(await rowsOf('#tgl-view-woocommerce > div.tgl-mt-20:not(.tgl-grid-2)'), [
      ['Product Views', '662', '\u2014'],
      ['Add to Cart', '102', '15.4%'],
      ['Orders', '21', '20.6%'],
    ]);
    const grid = '#tgl-view-woocommerce .tgl-grid-2 .tgl-table-card';
    assert.deepEqual(await rowsOf(grid + ':nth-child(1)'), [
      ['1', 'House Espresso Blend 500g', '120'], ['2', 'Ethiopia Yirgacheffe 250g', '96'],
      ['3', 'Hand Grinder Pro', '86'], ['4', 'Colombia Huila 1kg', '84'], ['5', 'Ceramic Dripper V60', '66'],
      ['6', 'Gooseneck Pour-Over Kettle', '53'], ['7', 'Barista Scale with Timer', '49'],
      ['8', 'Decaf Swiss Water 250g', '42'], ['9', 'Single-Origin Tasting Box', '29'], ['10', 'Cold Brew Kit', '19'],
    ]);
    assert.deepEqual(await rowsOf(grid + ':nth-child(2)'), [
      ['1', 'Ethiopia Yirgacheffe 250g', '18'], ['2', 'House Espresso Blend 500g', '16'],
      ['3', 'Hand Grinder Pro', '14'], ['4', 'Ceramic Dripper V60', '13'], ['5', 'Colombia Huila 1kg', '12'],
      ['6', 'Barista Scale with Timer', '8'], ['7', 'Decaf Swiss Water 250g', '7'],
      ['8', 'Gooseneck Pour-Over Kettle', '7'], ['9', 'Cold Brew Kit', '3'], ['10', 'Northwind Gift Card', '2'],
    ]);

    demo.setSwitches({ wooInactive: true });
    await setPeriod('7d'); // a period change empties the answer cache and renders again
    assert.equal((await page.textContent('#tgl-view-woocommerce')).trim(), 'WooCommerce is not active on this site.');
  });

  test('clicks: every entry in the table, the first ten charted', async () => {
    await setPeriod('90d');
    await openView('clicks');
    const want = demo.expected('clicks', { period: '90d' }).clicks;
    const rows = await rowsOf('#tgl-view-clicks');
    assert.deepEqual(rows.map((r) => r.slice(0, 4)), want.map((e) =>
      [e.href_protocol, e.href_value || '\u2014', e.element_tag, e.element_text]));
    assert.deepEqual(rows.map((r) => r[4]), [
      '649', '630', '460', '444', '339', '269', '251', '223', '219', '184', '180', '137', '113', '112', '109', '108',
      '94', '92', '91', '86', '85', '82', '68', '59', '56', '54', '53', '48', '48', '41', '36', '24', '20', '18',
      '11', '10', '9', '8', '7', '7', '5', '5', '4', '2', '2', '1',
    ]);
    const chart = await chartOf('c-click-bar');
    // A bar is named by the link, else the element's text, else the protocol (an image has none of them).
    assert.deepEqual(chart.labels,
      ['Add to cart', '/shop/', '/blog/', '/', '/cart/', '', '/product/ethiopia-yirgacheffe/', '/about/', 'Search', '#recipe']);
    assert.deepEqual(chart.data, [want.slice(0, 10).map((e) => e.count)]);
  });
});

// ---- table views ----

describe('table views: lists, filters and sorting', () => {
  test('pages: list, filter bar, header sort links and the Filter/Clear buttons', async () => {
    await setPeriod('90d');
    let from = mark();
    await openView('pages');
    assert.deepEqual(q(sentSince(from, 'pages')[0]),
      [['period', '90d'], ['limit', '100'], ['sort', 'views'], ['sort_dir', 'desc']]);
    const want = demo.expected('pages', { period: '90d', limit: '100' }).pages;
    let rows = await rowsOf('#tgl-pages-results');
    assert.deepEqual(rows.map((r) => r.slice(0, 2)), want.map((e, i) => [String(i + 1), e.page]));
    assert.deepEqual(rows.map((r) => r.slice(2)), [
      ['896', '49s'], ['763', '34s'], ['358', '1m 28s'], ['313', '1m 22s'], ['288', '3m 22s'], ['267', '1m 21s'],
      ['262', '3m 4s'], ['256', '1m 20s'], ['245', '58s'], ['214', '1m 20s'], ['202', '37s'], ['198', '3m 29s'],
      ['172', '3m 25s'], ['170', '3m 26s'], ['167', '1m 24s'], ['164', '36s'], ['143', '1m 15s'], ['137', '1m 13s'],
      ['127', '3m 13s'], ['127', '2m 42s'], ['113', '3m 26s'], ['105', '1m 31s'], ['102', '43s'], ['98', '3m 18s'],
      ['92', '1m 20s'], ['86', '3m 7s'], ['83', '3m 26s'], ['82', '30s'], ['81', '3m 22s'], ['78', '1m 16s'],
      ['70', '25s'], ['57', '2m 59s'], ['38', '38s'], ['28', '1m 23s'], ['22', '1m 43s'],
    ]);
    assert.deepEqual((await chartOf('c-pages-bar')).labels, [
      '/shop/', '/', '/product/house-espresso-blend/', '/product/ethiopia-yirgacheffe/', '/blog/how-to-brew-pour-over/',
      '/product/hand-grinder-pro/', '/blog/espresso-at-home-guide/', '/product/colombia-huila/', '/cart/',
      '/product/ceramic-dripper-v60/',
    ]);
    const opts = demo.expected('filter-options', { period: '90d' });
    assert.deepEqual(await page.$$eval('#tgl-f-browser option', (os) => os.map((o) => o.value)), ['', ...opts.browsers]);
    assert.equal(await isShown(page, '#tgl-pages-clear-btn'), false);

    // Mark the bar: applying filters must leave it in place.
    await page.$eval('#tgl-view-pages .tgl-filter-bar', (b) => { b.dataset.probe = '1'; });
    const browser = opts.browsers[1];
    from = mark();
    await page.selectOption('#tgl-f-browser', browser);
    await clickRedraws('pages', '#tgl-pages-filter-btn');
    assert.deepEqual(q(sentSince(from, 'pages')[0]),
      [['period', '90d'], ['limit', '100'], ['sort', 'views'], ['sort_dir', 'desc'], ['browser', browser]]);
    assert.equal(sentSince(from, 'filter-options').length, 0, 'only the results are read again');
    assert.equal(await page.$eval('#tgl-view-pages .tgl-filter-bar', (b) => b.dataset.probe), '1');
    const filtered = demo.expected('pages', { period: '90d', limit: '100', sort: 'views', sort_dir: 'desc', browser }).pages;
    rows = await rowsOf('#tgl-pages-results');
    assert.deepEqual(rows.map((r) => r.slice(0, 2)), filtered.map((e, i) => [String(i + 1), e.page]));
    assert.deepEqual(rows.map((r) => r.slice(2)), [
      ['233', '46s'], ['202', '32s'], ['114', '1m 30s'], ['90', '1m 20s'], ['89', '3m 15s'], ['77', '2m 55s'],
      ['65', '54s'], ['63', '1m 26s'], ['59', '1m 28s'], ['58', '36s'], ['57', '3m 21s'], ['53', '1m 23s'],
      ['50', '3m 55s'], ['46', '40s'], ['44', '1m 27s'], ['43', '2m 35s'], ['41', '3m 16s'], ['39', '1m 29s'],
      ['34', '1m 8s'], ['33', '3m 27s'], ['33', '46s'], ['30', '3m 41s'], ['28', '3m 21s'], ['28', '1m 16s'],
      ['22', '3m 13s'], ['22', '1m 22s'], ['21', '2m 52s'], ['21', '49s'], ['20', '30s'], ['18', '23s'],
      ['14', '4m 36s'], ['14', '2m 59s'], ['12', '23s'], ['7', '40s'], ['6', '1m 11s'],
    ]);
    assert.equal(await isShown(page, '#tgl-pages-clear-btn'), true, 'Clear offered once a filter applies');

    // Header links: the active column reverses, the other starts descending.
    const sortSent = async (selector) => {
      const at = mark();
      await clickRedraws('pages', selector);
      return Object.fromEntries(q(sentSince(at, 'pages')[0]));
    };
    let sent = await sortSent('.tgl-sort-link[data-sort="views"]');
    assert.deepEqual([sent.sort, sent.sort_dir, sent.browser], ['views', 'asc', browser]);
    assert.equal(await page.textContent('.tgl-sort-link[data-sort="views"]'), 'Views \u2191');
    sent = await sortSent('.tgl-sort-link[data-sort="avg_time"]');
    assert.deepEqual([sent.sort, sent.sort_dir], ['avg_time', 'desc']);
    const byTime = demo.expected('pages', { period: '90d', limit: '100', sort: 'avg_time', sort_dir: 'desc', browser }).pages;
    assert.deepEqual((await rowsOf('#tgl-pages-results')).map((r) => r[1]), byTime.map((e) => e.page));
    // Filter with unchanged selects: back to views descending (answered from the cache).
    await clickRedraws('pages', '#tgl-pages-filter-btn');
    assert.equal(await page.textContent('.tgl-sort-link[data-sort="views"]'), 'Views \u2193');
    assert.deepEqual((await rowsOf('#tgl-pages-results')).map((r) => r[1]), filtered.map((e) => e.page),
      'Filter takes the sort from the selects again');

    await clickRedraws('pages', '#tgl-pages-clear-btn');
    assert.equal(await isShown(page, '#tgl-pages-clear-btn'), false);
    assert.equal(await page.inputValue('#tgl-f-browser'), '');
    assert.equal(await page.$eval('#tgl-view-pages .tgl-filter-bar', (b) => b.dataset.probe), undefined, 'built anew');
    assert.deepEqual((await rowsOf('#tgl-pages-results')).map((r) => r[1]), want.map((e) => e.page));
  });

  test('referrers: shares of the listed visits, landing-page filter', async () => {
    await openView('referrers');
    const want = demo.expected('referrers', { period: '30d', limit: '100' }).referrers;
    // Shares of the 901 listed visits.
    assert.deepEqual(await rowsOf('#tgl-ref-results'), [
      ['1', 'google.com', '/blog/how-to-brew-pour-over/', '351', '39.0%'],
      ['2', '(direct)', '/', '234', '26.0%'],
      ['3', 'facebook.com', '/product/hand-grinder-pro/', '67', '7.4%'],
      ['4', 'bing.com', '/', '44', '4.9%'],
      ['5', 'pinterest.com', '/blog/aeropress-recipes/', '35', '3.9%'],
      ['6', 'duckduckgo.com', '/blog/storing-coffee-beans/', '34', '3.8%'],
      ['7', 'reddit.com', '/blog/how-to-brew-pour-over/', '32', '3.6%'],
      ['8', 'sprudge.com', '/', '23', '2.6%'],
      ['9', 't.co', '/blog/aeropress-recipes/', '22', '2.4%'],
      ['10', 'home-barista.com', '/product/colombia-huila/', '19', '2.1%'],
      ['11', 'instagram.com', '/blog/latte-art-basics/', '19', '2.1%'],
      ['12', 'coffeegeek.com', '/product/hand-grinder-pro/', '11', '1.2%'],
      ['13', 'news.ycombinator.com', '/blog/how-to-brew-pour-over/', '10', '1.1%'],
    ]);
    assert.deepEqual((await chartOf('c-ref-bar')).labels, want.slice(0, 10).map((e) => e.domain || '(direct)'));

    const landing = demo.expected('filter-options', { period: '30d' }).pages[0];
    const from = mark();
    await page.selectOption('#tgl-f-ref-page', landing);
    await clickRedraws('referrers', '#tgl-ref-filter-btn');
    assert.deepEqual(q(sentSince(from, 'referrers')[0]), [['period', '30d'], ['limit', '100'], ['ref_page', landing]]);
    const filtered = demo.expected('referrers', { period: '30d', limit: '100', ref_page: landing }).referrers;
    assert.deepEqual((await rowsOf('#tgl-ref-results')).map((r) => r[1]), filtered.map((e) => e.domain || '(direct)'));
    assert.equal(await isShown(page, '#tgl-ref-clear-btn'), true);
  });

  test('campaigns: mediums from the first answer, medium filter, empty state', async () => {
    await setPeriod('90d');
    await openView('campaigns');
    const want = demo.expected('campaigns', { period: '90d', limit: '100' }).campaigns;
    const mediums = [...new Set(want.map((e) => e.medium).filter(Boolean))];
    assert.deepEqual(await page.$$eval('#tgl-f-medium option', (os) => os.map((o) => o.value)), ['', ...mediums]);
    // Shares of the 407 listed sessions.
    assert.deepEqual(await rowsOf('#tgl-camp-results'), [
      ['1', 'spring_beans', 'newsletter', 'email', '185', '522', '45.5%'],
      ['2', 'brand_search', 'google', 'cpc', '79', '225', '19.4%'],
      ['3', 'grinder_launch', 'facebook', 'cpc', '67', '202', '16.5%'],
      ['4', 'latte_art_week', 'instagram', 'social', '54', '125', '13.3%'],
      ['5', 'cafe_partners', 'partner', 'referral', '22', '77', '5.4%'],
    ]);
    assert.deepEqual((await chartOf('c-camp-bar')).labels,
      ['spring_beans', 'brand_search', 'grinder_launch', 'latte_art_week', 'cafe_partners']);

    const from = mark();
    await page.selectOption('#tgl-f-medium', mediums[0]);
    await clickRedraws('campaigns', '#tgl-camp-filter-btn');
    assert.deepEqual(q(sentSince(from, 'campaigns')[0]), [['period', '90d'], ['limit', '100'], ['medium', mediums[0]]]);
    assert.ok((await rowsOf('#tgl-camp-results')).every((r) => r[3] === mediums[0]));
    assert.deepEqual(await page.$$eval('#tgl-f-medium option', (os) => os.map((o) => o.value)), ['', ...mediums],
      'the medium choices stay those of the first answer');

    // A range long before the demo log has no campaigns.
    await page.selectOption('#tgl-period-select', 'custom');
    await viewSettled(page, 'campaigns', {
      by: async () => {
        await page.fill('#tgl-date-from', '2001-01-01');
        await page.fill('#tgl-date-to', '2001-01-31');
        await page.dispatchEvent('#tgl-date-to', 'change');
      },
    });
    assert.equal(await page.$eval('#tgl-camp-results .tgl-empty', (p) => p.innerHTML),
      'No campaign data for this period.<br>Add <code>utm_source</code>, <code>utm_medium</code>, and ' +
      '<code>utm_campaign</code> to your links.');
    assert.equal(await page.$('#tgl-f-medium'), null, 'no medium select without mediums');
  });
});

// ---- empty and failed states, hostile text ----

describe('empty, failed and hostile answers', () => {
  test('empty lists show their texts', async () => {
    await page.selectOption('#tgl-period-select', 'custom');
    await page.fill('#tgl-date-from', '2001-01-01');
    await page.fill('#tgl-date-to', '2001-01-31');
    await page.dispatchEvent('#tgl-date-to', 'change');
    const rows = [
      ['pages', '#tgl-pages-results', 'No page data for the selected filters.'],
      ['referrers', '#tgl-ref-results', 'No referral data for the selected filters.'],
    ];
    for (const [key, sel, text] of rows) {
      await openView(key);
      assert.equal(await page.textContent(sel + ' .tgl-empty'), text, key);
    }
    await openView('overview');
    assert.deepEqual(await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(1)'), [['No data.']]);
    assert.deepEqual(await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(2)'), [['No data.']]);
    assert.deepEqual((await kpis('overview')).map((k) => k[1]), ['0', '0', '\u2014', '0.0%']);
    await openView('clicks');
    assert.deepEqual(await rowsOf('#tgl-view-clicks'), [['No data.']]);
    assert.equal(await page.getAttribute('#tgl-view-clicks tbody td', 'colspan'), '5');
    await openView('behavior');
    assert.deepEqual(await rowsOf('#tgl-view-behavior .tgl-table-card'), [['No data yet.'], ['No data yet.']]);
  });

  test('a refused login on a view shows the welcome screen and keeps the site', async () => {
    for (const key of ['heatmap', 'overview', 'pages', 'user-flow']) {
      demo.setSwitches({ refused: true });
      await page.click(`.tgl-nav-link[data-view="${key}"]`);
      await waitShown(page, '#tgl-login');
      assert.equal(await isShown(page, '#tgl-app'), false, key);
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tgl_sites'))).length, 1, key);
      // Back to the dashboard the way a user goes: the add-site overlay's Cancel.
      demo.resetSwitches();
      await page.click('#tgl-get-started-btn');
      await waitShown(page, '#tgl-add-site');
      await page.click('#tgl-add-cancel-btn');
      await waitShown(page, '#tgl-app');
    }
    await openView('overview');
  });

  test('failed reads: the load-failure message, or only the failed top list', async () => {
    const failure = 'Could not load data (HTTP 500). Check your connection and try refreshing.';
    demo.setSwitches({ status500: true, only: ['clicks', 'campaigns', 'filter-options'] });
    for (const key of ['clicks', 'campaigns', 'pages']) {
      await setPeriod('7d');
      await openView(key);
      assert.equal(await page.textContent(`#tgl-view-${key}`), failure, key);
      await setPeriod('30d');
    }
    demo.resetSwitches();
    demo.setSwitches({ missingData: true, only: 'behavior' });
    await openView('behavior');
    assert.equal(await page.textContent('#tgl-view-behavior'),
      'Could not load data (answer has no entry_pages). Check your connection and try refreshing.');

    demo.resetSwitches();
    demo.setSwitches({ status500: true, only: 'referrers' });
    await setPeriod('7d');
    await openView('overview');
    assert.deepEqual(await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(2)'), [['Could not load.']]);
    assert.ok((await rowsOf('#tgl-view-overview .tgl-table-card:nth-child(1)')).length > 0);
    assert.ok(await chartOf('c-overview-daily'), 'the rest of the overview stays');
  });

  test('hostile server strings show as text in every view', async () => {
    demo.setSwitches({ hostile: true });
    await setPeriod('90d');
    const injected = () => page.$$eval('#tgl-main img, #tgl-main script, #tgl-main iframe', (els) => els.length);
    for (const key of ['overview', 'pages', 'referrers', 'campaigns', 'audience', 'behavior', 'woocommerce', 'clicks']) {
      await openView(key);
      assert.equal(await injected(), 0, key + ': no element injected');
      if (key !== 'audience') {
        assert.ok((await page.textContent('#tgl-view-' + key)).includes('<img src=x'), key + ': markup shown as text');
      }
    }
    await openView('pages');
    const want = demo.expected('pages', { period: '90d', limit: '100' }).pages;
    assert.deepEqual((await rowsOf('#tgl-pages-results')).map((r) => r[1]), want.map((e) => e.page));
    const opts = demo.expected('filter-options', { period: '90d' });
    assert.deepEqual(await page.$$eval('#tgl-f-os option', (os) => os.map((o) => o.value)), ['', ...opts.os]);
    // A hostile option value still filters exactly.
    const from = mark();
    await page.selectOption('#tgl-f-os', opts.os[0]);
    await clickRedraws('pages', '#tgl-pages-filter-btn');
    assert.equal(sentSince(from, 'pages')[0].query.os, opts.os[0]);
    // A dialog from a payload would open while a view is drawn, before the drawing is settled.
    assert.deepEqual(dialogs, []);
  });
});

// ---- export ----

describe('export', () => {
  const basic = () => 'Basic ' + Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');

  async function download(button) {
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const file = await dl.path();
    return { name: dl.suggestedFilename(), bytes: fs.readFileSync(file) };
  }

  test('CSV is saved byte for byte under its name, with only the Authorization header', async () => {
    await setPeriod('7d');
    await openView('export');
    assert.equal(await page.inputValue('#tgl-exp-period'), '7d', 'the current period is preselected');
    assert.equal(await isShown(page, '#tgl-exp-custom-dates'), false);
    const from = mark();
    const { name, bytes } = await download('#tgl-export-csv');
    assert.equal(name, 'tgl-pageviews-7d.csv');
    const req = sentSince(from, 'export')[0];
    assert.deepEqual(q(req), [['format', 'csv'], ['period', '7d'], ['data_type', 'pageviews']]);
    assert.equal(req.headers.authorization, basic());
    assert.notEqual(req.headers.accept, 'application/json', 'no Accept header of our own');
    const direct = await fetch(`${demo.url}/wp-json/tgl/v1/export?format=csv&period=7d&data_type=pageviews`,
      { headers: { Authorization: basic() } });
    assert.ok(Buffer.from(await direct.arrayBuffer()).equals(bytes), 'same bytes as the site sent');
    assert.equal(await page.textContent('#tgl-export-status'), 'Download started.');
    // A browser says where the file went no further than that it started, and that the file is the site's.
    assert.equal(await page.textContent('#tgl-saved-notice .tgl-saved-notice-text'),
      'Download started: tgl-pageviews-7d.csv. The file is the site\u2019s own export.');
    assert.equal(await isShown(page, '#tgl-saved-notice .tgl-saved-notice-open'), false, 'no folder to open in a browser');
  });

  test('JSON for a custom range: unwrapped payload indented by two spaces', async () => {
    await openView('export');
    await page.selectOption('#tgl-exp-type', 'clicks');
    await page.selectOption('#tgl-exp-period', 'custom');
    assert.equal(await isShown(page, '#tgl-exp-custom-dates'), true);
    const day = demo.expected('overview', { period: '30d' }).daily;
    await page.fill('#tgl-exp-date-from', day[0].day);
    const from = mark();
    let got = await download('#tgl-export-json');
    assert.deepEqual(q(sentSince(from, 'export')[0]),
      [['format', 'json'], ['period', 'custom'], ['data_type', 'clicks'], ['date_from', day[0].day]]);
    await page.fill('#tgl-exp-date-to', day[20].day);
    got = await download('#tgl-export-json');
    assert.equal(got.name, 'tgl-clicks-custom.json');
    const want = demo.expected('export', { format: 'json', period: 'custom', data_type: 'clicks', date_from: day[0].day, date_to: day[20].day });
    assert.ok(Array.isArray(want) && want.length > 0);
    assert.equal(got.bytes.toString('utf8'), JSON.stringify(want, null, 2));
  });

  test('a failed export says so and frees the buttons; dates of another range are not sent', async () => {
    await openView('export');
    await page.selectOption('#tgl-exp-period', 'custom');
    await page.fill('#tgl-exp-date-from', '2024-01-01');
    await page.selectOption('#tgl-exp-period', '90d');
    demo.setSwitches({ slow: 400, status500: true, only: 'export' });
    const from = mark();
    await page.click('#tgl-export-csv');
    assert.equal(await page.textContent('#tgl-export-status'), 'Preparing download\u2026');
    assert.deepEqual(await page.$$eval('#tgl-export-csv, #tgl-export-json', (bs) => bs.map((b) => b.disabled)), [true, true]);
    await page.waitForFunction(() => document.getElementById('tgl-export-status').textContent !== 'Preparing download\u2026');
    assert.equal(await page.textContent('#tgl-export-status'), 'Export failed. Please try again.');
    assert.deepEqual(await page.$$eval('#tgl-export-csv, #tgl-export-json', (bs) => bs.map((b) => b.disabled)), [false, false]);
    assert.deepEqual(q(sentSince(from, 'export')[0]), [['format', 'csv'], ['period', '90d'], ['data_type', 'pageviews']]);

    demo.resetSwitches();
    demo.setSwitches({ nonJson: true, only: 'export' });
    await openView('export');
    await page.click('#tgl-export-json');
    await page.waitForFunction(() => !['', 'Preparing download\u2026'].includes(document.getElementById('tgl-export-status').textContent));
    assert.equal(await page.textContent('#tgl-export-status'), 'Export failed. Please try again.');
    assert.equal(await isShown(page, '#tgl-banner-site-down'), false, 'exports never touch the banners');
  });
});
