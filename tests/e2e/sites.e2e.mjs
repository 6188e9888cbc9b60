// All Sites when sites fail, in headless Chromium against three demo sites at
// a fixed moment, and long site labels in the switcher, the table and the
// palette. Figures at DEMO_NOW over 30 days (pageviews, sessions, avg. time,
// bounce rate):
//   North Shop (seed 42): 2142, 901, 243 s, 47.5 %
//   South Blog (seed 7):  2265, 918, 257 s, 47.6 %
//   East Store (seed 99): 2230, 901, 246 s, 44.6 %
// Totals worked out by hand, time and bounce rate weighted by sessions:
//   North + South:        4407 (4.4K), 1819 (1.8K), 250.07 s (4m 10s), 47.55 % (47.6%)
//   all three:            6637 (6.6K), 2720 (2.7K), 248.72 s (4m 8s),  46.57 % (46.6%)
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, startDemoSite, takePageErrors, DEMO_NOW } from './harness.mjs';
import { pageWithSites, openView } from './flows.mjs';

let stack;

before(async () => {
  stack = await startStack({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });
});

after(async () => {
  await stack.close();
});

describe('failing sites', () => {
  let page;
  const demos = {};
  const ids = {};

  before(async () => {
    demos.north = stack.demo;
    demos.south = await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW });
    demos.east = await startDemoSite({ seed: 99, siteLabel: 'East Store', now: DEMO_NOW });
    page = await pageWithSites(stack, [demos.north, demos.south, demos.east]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tgl_sites'))
      .map((s) => [new URL(s.siteUrl).port, s.id]));
    const idOf = new Map(stored);
    for (const [name, demo] of Object.entries(demos)) ids[name] = idOf.get(new URL(demo.url).port);
  });

  after(async () => {
    await page.context().close();
    await demos.south.close();
    await demos.east.close();
  });

  afterEach(() => {
    for (const demo of Object.values(demos)) demo.resetSwitches();
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
  });

  // Opens the view afresh (a period change empties the answer cache) and waits
  // until every row's reads are painted.
  async function openSites(period) {
    if (await page.inputValue('#tgl-period-select') !== period) await page.selectOption('#tgl-period-select', period);
    await openView(page, 'sites');
  }

  const rowSel = (name) => `#tgl-sites-table tr[data-site-id="${ids[name]}"]`;

  // Per row: label, first figure, error, age, greyed, Retry offered.
  const table = () => page.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => rows.map((r) => [
    r.querySelector('.tgl-sites-label').textContent,
    r.querySelector('td.tgl-sites-num')?.childNodes[0].textContent.trim() || '',
    r.querySelector('.tgl-sites-error')?.textContent || '',
    r.querySelector('.tgl-sites-age')?.textContent || '',
    r.classList.contains('tgl-sites-stale'),
    r.querySelector('.tgl-sites-retry')?.textContent || '',
  ]));
  const dataAge = () => page.$eval('#tgl-data-age', (el) => [el.hidden, el.textContent, el.dataset.cached]);
  const total = () => page.$$eval('#tgl-sites-table tfoot tr > *', (cells) => cells.map((c) => c.textContent));

  const overviewReads = (demo, from) => demo.requests.slice(from)
    .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview')).length;

  async function retry(name) {
    await page.click(`${rowSel(name)} .tgl-sites-retry`);
    await page.waitForFunction((sel) => {
      const row = document.querySelector(sel);
      return row && !row.querySelector('.tgl-sites-retry[disabled]');
    }, rowSel(name));
  }

  // Drops the answers the storage cache holds for one site.
  const forgetStored = (name) => page.evaluate((port) => {
    for (const key of Object.keys(localStorage)) {
      if (key.startsWith('tgl_dc_') && key.includes(':' + port + '/')) localStorage.removeItem(key);
    }
  }, new URL(demos[name].url).port);

  test('a failing site is named in its row and left out of a total that says so; Retry reads that site alone', async () => {
    demos.east.setSwitches({ status500: true });
    await forgetStored('east');
    await openSites('7d');
    await openSites('30d');
    assert.deepEqual(await table(), [
      ['North Shop', '2.1K', '', '', false, ''],
      ['South Blog', '2.3K', '', '', false, ''],
      ['East Store', '', 'The site answered with an error (HTTP 500)', '', false, 'Retry'],
    ]);
    assert.deepEqual(await total(), ['Total (2 of 3 sites)', '4.4K', '1.8K', '4m 10s', '47.6%', '']);
    assert.deepEqual(await dataAge(), [false, 'Updated just now', 'false']);

    demos.east.resetSwitches();
    const before = Object.fromEntries(Object.entries(demos).map(([n, d]) => [n, d.requests.length]));
    await retry('east');
    assert.deepEqual(await table(), [
      ['North Shop', '2.1K', '', '', false, ''],
      ['South Blog', '2.3K', '', '', false, ''],
      ['East Store', '2.2K', '', '', false, ''],
    ]);
    assert.deepEqual(await total(), ['Total (3 of 3 sites)', '6.6K', '2.7K', '4m 8s', '46.6%', '']);
    assert.equal(overviewReads(demos.north, before.north), 0, 'North is not read again');
    assert.equal(overviewReads(demos.south, before.south), 0, 'South is not read again');
    assert.ok(overviewReads(demos.east, before.east) >= 1, 'East is read again');
  });

  test('failing sites with stored figures show them greyed with their age; Retry by keyboard keeps focus on the row', async () => {
    await openSites('7d');
    await openSites('30d');
    // North's stored 30-day answer is made three hours old.
    await page.evaluate((port) => {
      const key = Object.keys(localStorage).find((k) => k.startsWith('tgl_dc_') && k.includes(':' + port + '/') &&
        k.includes('/overview?') && k.endsWith('period=30d'));
      const rec = JSON.parse(localStorage.getItem(key));
      rec.ts = Date.now() - (3 * 3600 + 60) * 1000;
      localStorage.setItem(key, JSON.stringify(rec));
    }, new URL(demos.north.url).port);
    demos.north.setSwitches({ refused: true });
    demos.east.setSwitches({ down: true });
    await openSites('7d');
    await openSites('30d');
    assert.deepEqual(await table(), [
      ['North Shop', '2.1K', 'The site refused the login', 'Cached 3 h ago', true, 'Retry'],
      ['South Blog', '2.3K', '', '', false, ''],
      ['East Store', '2.2K', 'The site could not be reached', 'Cached just now', true, 'Retry'],
    ]);
    assert.deepEqual(await total(), ['Total (1 of 3 sites)', '2.3K', '918', '4m 17s', '47.6%', '']);
    // The top bar gives the oldest figures on screen, cached.
    assert.deepEqual(await dataAge(), [false, 'Cached 3 h ago', 'true']);
    // Greyed: a stale row's figures take the muted colour of the age line, a live row's do not.
    const colours = await page.evaluate(([north, south]) => {
      const colour = (el) => getComputedStyle(el).color;
      return {
        muted: colour(document.querySelector(north + ' .tgl-sites-age')),
        stale: colour(document.querySelector(north + ' td.tgl-sites-num')),
        live: colour(document.querySelector(south + ' td.tgl-sites-num')),
      };
    }, [rowSel('north'), rowSel('south')]);
    assert.equal(colours.stale, colours.muted);
    assert.notEqual(colours.live, colours.muted);

    demos.north.resetSwitches();
    await page.focus(`${rowSel('north')} .tgl-sites-retry`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((sel) => document.querySelector(sel)?.dataset.status === 'ok', rowSel('north'));
    assert.deepEqual(await table(), [
      ['North Shop', '2.1K', '', '', false, ''],
      ['South Blog', '2.3K', '', '', false, ''],
      ['East Store', '2.2K', 'The site could not be reached', 'Cached just now', true, 'Retry'],
    ]);
    assert.deepEqual(await total(), ['Total (2 of 3 sites)', '4.4K', '1.8K', '4m 10s', '47.6%', '']);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.siteId), ids.north);
    assert.deepEqual(await dataAge(), [false, 'Cached just now', 'true']);

    // A retry that fails again keeps the row as it was, Retry offered again.
    await retry('east');
    assert.deepEqual((await table())[2], ['East Store', '2.2K', 'The site could not be reached', 'Cached just now', true, 'Retry']);
  });
});

describe('a 10 kB site label', () => {
  let page;
  let wide;
  const label = 'Wide' + 'W'.repeat(10000);

  before(async () => {
    wide = await startDemoSite({ seed: 7, siteLabel: label, now: DEMO_NOW });
    page = await pageWithSites(stack, [stack.demo, wide]);
  });

  after(async () => {
    await page.context().close();
    await wide.close();
  });

  afterEach(() => {
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
  });

  const box = (sel) => page.$eval(sel, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, width: r.width };
  });

  test('is cut with an ellipsis in the switcher, the All Sites table and the palette, whole in the title, controls in view', async () => {
    const cut = 'Wide' + 'W'.repeat(55) + '\u2026';
    assert.equal(await page.textContent('#tgl-active-label'), cut);
    assert.equal(await page.getAttribute('#tgl-active-label', 'title'), label);
    const sidebar = await box('#tgl-switcher-btn');
    const nav = await box('.tgl-site-switcher');
    assert.ok(sidebar.right <= nav.right, `switcher button ends at ${sidebar.right}, its box at ${nav.right}`);

    await page.click('#tgl-switcher-btn');
    const menu = await box('#tgl-site-menu');
    const remove = await page.$$eval('.tgl-site-menu-remove', (buttons) => buttons.map((b) => b.getBoundingClientRect().right));
    assert.equal(remove.length, 2);
    for (const right of remove) assert.ok(right <= menu.right, `remove button ends at ${right}, the menu at ${menu.right}`);
    await page.click('#tgl-switcher-btn');

    await openView(page, 'sites');
    // The title holds the whole label and the site's address.
    const address = (url) => new URL(url).host;
    assert.deepEqual(await page.$$eval('#tgl-sites-table .tgl-sites-label', (spans) => spans.map((s) => [s.textContent, s.title])),
      [['North Shop', 'North Shop \u2014 ' + address(stack.demo.url)], [cut, label + ' \u2014 ' + address(wide.url)]]);
    const wrap = await page.$eval('.tgl-sites-wrap', (el) => [el.scrollWidth, el.clientWidth]);
    assert.ok(wrap[0] <= wrap[1], `the table is ${wrap[0]} wide in ${wrap[1]}`);
    const exportButton = await box('#tgl-sites-export');
    assert.ok(exportButton.right <= await page.evaluate(() => document.documentElement.clientWidth));

    await page.keyboard.press('Control+k');
    await page.fill('#tgl-palette-input', 'switch');
    const options = await page.$$eval('.tgl-palette-option', (els) => els.map((el) => [el.textContent, el.title.length]));
    assert.deepEqual(options, [['Switch to North Shop', 0]],
      'the active site is not offered; the other one is');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('tgl-active-label').textContent === 'North Shop');
    await page.keyboard.press('Control+k');
    await page.fill('#tgl-palette-input', 'switch');
    assert.deepEqual(await page.$$eval('.tgl-palette-option', (els) => els.map((el) => [el.textContent, el.title])),
      [['Switch to Wide' + 'W'.repeat(65) + '\u2026', 'Switch to ' + label]]);
    const card = await box('.tgl-palette-card');
    const option = await box('.tgl-palette-option');
    assert.ok(option.right <= card.right, `the option ends at ${option.right}, the palette at ${card.right}`);
    await page.keyboard.press('Escape');
  });
});
