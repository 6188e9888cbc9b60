// What the tiles are compared with, in headless Chromium against the demo
// site, the page's clock and the site's both fixed at DEMO_NOW (15 Mar 2025,
// noon): the window named, today's half day left out, a window before the
// site's first day of data (the demo log starts on 16 Nov 2024), and the
// "Compare with" choice, stored.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import { connectedDashboard, openView, choosePeriod, viewSettled, readStorage } from './flows.mjs';

let page;
let demo;

connectedDashboard({
  demo: { now: DEMO_NOW },
  beforeLoad: async (p) => {
    await p.clock.setFixedTime(new Date(DEMO_NOW));
    // Headless Chromium's print dialog never finishes: the report's text is kept as print saw it.
    await p.addInitScript(() => {
      const printed = [];
      Object.defineProperty(window, '__tglPrinted', { value: printed });
      window.print = () => {
        const box = document.getElementById('tgl-report');
        printed.push({
          compared: box.querySelector('.tgl-report-compared')?.textContent,
          projection: box.querySelector('.tgl-report-projection-why')?.textContent,
          tiles: [...box.querySelectorAll('.tgl-report-tile')].map((t) => [...t.children].map((c) => c.textContent)),
        });
      };
    });
  },
  ready: (fx) => ({ page, demo } = fx),
});

const overviewReads = (from) => demo.requests.slice(from)
  .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview')).map((r) => Object.entries(r.query));

// Text, trend and title of each overview tile's change; the line under the tiles.
const tiles = () => page.$$eval('#tgl-view-overview .tgl-kpi-card', (cards) => cards.map((c) => {
  const d = c.querySelector('.tgl-kpi-delta');
  return d ? [d.textContent, d.dataset.trend, d.title] : null;
}));
// Each tile's projection: its text and title, null for a tile without one.
const projections = () => page.$$eval('#tgl-view-overview .tgl-kpi-card', (cards) => cards.map((c) => {
  const p = c.querySelector('.tgl-kpi-projection');
  return p ? [p.textContent, p.title] : null;
}));
const comparedLine = () => page.textContent('#tgl-view-overview .tgl-kpi-compared');

// The daily chart's series, and what its axis and dash say of the last day.
const chart = () => page.evaluate(() => {
  const c = Chart.getChart(document.getElementById('c-overview-daily'));
  const [line] = c.data.datasets;
  const last = c.data.labels.length - 1;
  const dash = (i) => (line.segment ? line.segment.borderDash({ p0DataIndex: i - 1, p1DataIndex: i }) || [] : []);
  return {
    sets: c.data.datasets.map((d) => [d.label, d.data.length]),
    lastTick: c.scales.x.ticks.at(-1).label,
    dashed: [dash(last - 1).length > 0, dash(last).length > 0],
  };
});

describe('comparisons', () => {
  test('a week ending today: complete days against as many before, today dashed and "today so far"', async () => {
    await openView(page, 'overview');
    const from = demo.requests.length;
    await choosePeriod(page, '7d');
    // The view's own read first; the two windows after it, in either order.
    assert.deepEqual(overviewReads(from)[0], [['period', '7d']]);
    assert.deepEqual(overviewReads(from).slice(1).map((r) => r[1][1] + ' ' + r[2][1]).sort(),
      ['2025-03-03 2025-03-08', '2025-03-09 2025-03-14']);
    assert.equal(await comparedLine(), 'vs 3 Mar \u2013 8 Mar (complete days only; today so far left out)');
    const [pageviews] = await tiles();
    assert.match(pageviews[2], /Compared with 3 Mar \u2013 8 Mar: [\d,]+; complete days 9 Mar \u2013 14 Mar \([\d,]+\) against as many days before, today so far left out/);
    assert.deepEqual(await chart(), {
      sets: [['Pageviews', 7], ['Previous period', 6]], lastTick: 'today so far', dashed: [false, true],
    });
  });

  test('this month compares with the same days of last month, and is projected to its end', async () => {
    const from = demo.requests.length;
    await choosePeriod(page, 'thismonth');
    // The two windows compared, and the eight weeks before the month the projection reads.
    assert.deepEqual(overviewReads(from).slice(1).map((r) => r[1][1] + ' ' + r[2][1]).sort(),
      ['2025-01-04 2025-02-28', '2025-02-01 2025-02-14', '2025-03-01 2025-03-14']);
    assert.equal(await comparedLine(), 'vs 1 Feb \u2013 14 Feb (complete days only; today so far left out)');
    assert.deepEqual(await projections(), [[
      'On course for about 2,200 \u00b1 200',
      'A projection, not a count: 995 in the 14 complete days so far, and the 17 days left (today included) from the' +
      ' same weekdays of 4 Jan \u2013 28 Feb at this month\u2019s pace (\u00d70.95 against those weeks). The range is' +
      ' about two standard deviations: the day-to-day spread of those weeks (\u00b123 % a day), the uncertainty of the' +
      ' pace, and how far their level drifted from week to week.',
    ], null, null, null]);
  });

  test('the report of this month says the projection with how it was made', async () => {
    const before = await page.evaluate(() => window.__tglPrinted.length);
    // The chart's picture is taken at its animation's end, which needs a clock that moves.
    await page.clock.setSystemTime(new Date(DEMO_NOW));
    await page.click('#tgl-report-btn');
    await page.waitForFunction((n) => window.__tglPrinted.length > n, before);
    await page.clock.setFixedTime(new Date(DEMO_NOW));
    const { compared, tiles, projection } = await page.evaluate(() => window.__tglPrinted.at(-1));
    assert.equal(compared, 'vs 1 Feb \u2013 14 Feb (complete days only; today so far left out)');
    // The Pageviews tile: figure, caption, change and its words, then the projection; how it was made under the row.
    assert.deepEqual(tiles[0].slice(0, 2), ['1.0K (1,020)', 'Pageviews']);
    assert.deepEqual(tiles[0].slice(4), ['On course for about 2,200 \u00b1 200']);
    assert.equal(projection, 'Pageviews, on course for about 2,200 \u00b1 200. ' +
      'A projection, not a count: 995 in the 14 complete days so far, and the 17 days left (today included) from the' +
      ' same weekdays of 4 Jan \u2013 28 Feb at this month\u2019s pace (\u00d70.95 against those weeks). The range is' +
      ' about two standard deviations: the day-to-day spread of those weeks (\u00b123 % a day), the uncertainty of the' +
      ' pace, and how far their level drifted from week to week.');
    assert.equal(tiles[1].length, 4, 'the Sessions tile holds no projection');
  });

  test('only this month is projected', async () => {
    await choosePeriod(page, 'lastmonth');
    assert.deepEqual(await projections(), [null, null, null, null]);
  });

  test('a window compared with that starts before the site\'s data is not comparable', async () => {
    await choosePeriod(page, '90d');
    assert.equal(await comparedLine(), 'vs 18 Sep \u2013 15 Dec 2024 (complete days only; today so far left out)');
    const changes = await tiles();
    assert.deepEqual(changes.map((c) => c && [c[0], c[1]]), Array(4).fill(['not comparable', 'none']));
    for (const [, , title] of changes) assert.match(title, /^Not comparable: data starts on 16 Nov\. Compared with 18 Sep \u2013 15 Dec 2024: /);
  });

  test('"Compare with": the same dates a year earlier, or nothing; the choice is stored', async () => {
    await choosePeriod(page, '7d');
    let from = demo.requests.length;
    await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'year') });
    const reads = overviewReads(from);
    assert.deepEqual(reads[0], [['period', '7d']]);
    assert.deepEqual(reads.slice(1).map((r) => r[1][1] + ' ' + r[2][1]).sort(),
      ['2024-03-09 2024-03-14', '2025-03-09 2025-03-14']);
    assert.equal(await comparedLine(), 'vs 9 Mar \u2013 14 Mar 2024 (complete days only; today so far left out)');
    // The demo log holds nothing a year back.
    assert.deepEqual((await tiles()).map((c) => c && c[0]), Array(4).fill('not comparable'));
    assert.deepEqual((await chart()).sets, [['Pageviews', 7], ['Same dates last year', 6]]);
    assert.equal(await readStorage(page, 'tgl_compare'), 'year');

    from = demo.requests.length;
    await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'none') });
    assert.deepEqual(overviewReads(from), [[['period', '7d']]]);
    assert.deepEqual(await tiles(), [null, null, null, null]);
    assert.equal(await page.$('#tgl-view-overview .tgl-kpi-compared'), null);
    assert.deepEqual((await chart()).sets, [['Pageviews', 7]]);
    assert.equal(await readStorage(page, 'tgl_compare'), 'none');

    await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'previous') });
    assert.equal(await comparedLine(), 'vs 3 Mar \u2013 8 Mar (complete days only; today so far left out)');
    assert.equal(await readStorage(page, 'tgl_compare'), 'previous');
  });
});

describe('the custom range', () => {
  const pagesReads = (from) => demo.requests.slice(from)
    .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/pages')).map((r) => [r.query.date_from, r.query.date_to]);
  const hint = () => page.textContent('#tgl-view-pages .tgl-pick-dates');

  test('says to pick both dates while one is missing, offers no day after today, and keeps a reversed range in order', async () => {
    await openView(page, 'pages');
    // Fresh inputs: nothing stored yet, so the view waits for the dates instead of keeping the last figures.
    await page.evaluate(() => { for (const id of ['tgl-date-from', 'tgl-date-to']) document.getElementById(id).value = ''; });
    await viewSettled(page, 'pages', { by: () => page.selectOption('#tgl-period-select', 'custom') });
    assert.equal(await hint(), 'Pick both dates to see the figures for a custom range.');
    assert.equal(await page.$('#tgl-view-pages table'), null, 'no figures under a half-picked range');
    assert.deepEqual(await page.$$eval('#tgl-date-from, #tgl-date-to', (els) => els.map((e) => e.max)), ['2025-03-15', '2025-03-15']);

    await viewSettled(page, 'pages', {
      by: async () => {
        await page.fill('#tgl-date-from', '2025-03-10');
        await page.dispatchEvent('#tgl-date-from', 'change');
      },
    });
    assert.equal(await hint(), 'Pick both dates to see the figures for a custom range.');

    const from = demo.requests.length;
    // Picked end first: the later day in From, the earlier in To.
    await viewSettled(page, 'pages', {
      by: async () => {
        await page.fill('#tgl-date-to', '2025-03-01');
        await page.dispatchEvent('#tgl-date-to', 'change');
      },
    });
    assert.deepEqual(await page.$$eval('#tgl-date-from, #tgl-date-to', (els) => els.map((e) => e.value)), ['2025-03-01', '2025-03-10']);
    assert.deepEqual(pagesReads(from)[0], ['2025-03-01', '2025-03-10']);
    assert.equal(await page.$('#tgl-view-pages .tgl-pick-dates'), null);
    await choosePeriod(page, '30d');
  });
});

