// Sites whose answers are broken, huge, absurd or never come, in headless
// Chromium against demo sites at a fixed moment: what one site sends costs
// only that site's figures. North Shop (seed 42) over 30 days has 2142
// pageviews (2.1K).
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, startDemoSite, takePageErrors, DEMO_NOW } from './harness.mjs';
import { pageWithSites, openView, drawingCount, viewSettled } from './flows.mjs';

let stack;

before(async () => {
  stack = await startStack({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });
});

after(async () => {
  await stack.close();
});

async function siteIds(page, demos) {
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tgl_sites'))
    .map((s) => [new URL(s.siteUrl).port, s.id]));
  const idOf = new Map(stored);
  return Object.fromEntries(Object.entries(demos).map(([name, demo]) => [name, idOf.get(new URL(demo.url).port)]));
}

describe('hostile answers', () => {
  let page;
  const demos = {};
  let ids;

  before(async () => {
    demos.north = stack.demo;
    demos.south = await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW });
    demos.east = await startDemoSite({ seed: 99, siteLabel: 'East Store', now: DEMO_NOW });
    demos.west = await startDemoSite({ seed: 5, siteLabel: 'West Hall', now: DEMO_NOW });
    page = await pageWithSites(stack, [demos.north, demos.south, demos.east, demos.west]);
    ids = await siteIds(page, demos);
  });

  after(async () => {
    await page.context().close();
    // The hanging site's request ends as its server closes.
    await demos.south.close();
    await demos.east.close();
    await demos.west.close();
  });

  afterEach(() => {
    for (const demo of Object.values(demos)) demo.resetSwitches();
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
  });

  // The site's overview, opened from its All Sites row, once its new drawing has settled.
  async function openSiteOverview(id) {
    await page.click('.tgl-nav-link[data-view="sites"]');
    const after = await drawingCount(page, 'overview');
    await page.click(`#tgl-sites-table tr[data-site-id="${id}"]`);
    await viewSettled(page, 'overview', { after });
  }

  const rowState = (id) => page.$eval(`#tgl-sites-table tr[data-site-id="${id}"]`, (r) => ({
    status: r.dataset.status,
    error: r.querySelector('.tgl-sites-error')?.textContent || '',
  }));

  test('All Sites fills the good rows beside a malformed and a hanging site', async () => {
    // With four reads at a time, the hanging site holds one slot for good;
    // the malformed one must not stop the rows painted after it.
    demos.east.setSwitches({ malformed: 'daily-string', only: 'overview' });
    demos.south.setSwitches({ hang: true });
    await page.selectOption('#tgl-period-select', '7d');
    await page.click('.tgl-nav-link[data-view="sites"]');
    await page.waitForFunction((wanted) => wanted.every((id) => {
      const r = document.querySelector(`#tgl-sites-table tr[data-site-id="${id}"]`);
      return r && r.dataset.status !== 'loading';
    }), [ids.north, ids.east, ids.west], { timeout: 15000 });
    assert.equal((await rowState(ids.north)).status, 'ok');
    assert.equal((await rowState(ids.west)).status, 'ok');
    assert.deepEqual(await rowState(ids.east),
      { status: 'error', error: 'The site sent data this app cannot read: the list of days' });
    assert.equal((await rowState(ids.south)).status, 'loading', 'the hanging site is still waited for');
    assert.match(await page.textContent(`#tgl-sites-table tr[data-site-id="${ids.north}"] td.tgl-sites-num`), /^\d/);
  });

  test('the wrong containers in a view are named in its error text', async () => {
    const cases = [
      [{ malformed: 'null-data', only: 'overview' }, 'The site sent data this app cannot read: the figures of the overview'],
      [{ malformed: 'null-items', only: 'overview' }, 'The site sent data this app cannot read: the list of days'],
    ];
    await page.click(`#tgl-sites-table tr[data-site-id="${ids.north}"]`);
    let period = '30d';
    for (const [switches, text] of cases) {
      demos.north.setSwitches(switches);
      // A new period reads afresh.
      period = period === '30d' ? '90d' : '30d';
      await page.selectOption('#tgl-period-select', period);
      await page.waitForFunction((want) => document.querySelector('#tgl-view-overview')?.textContent === want, text,
        { timeout: 15000 });
      demos.north.resetSwitches();
    }
  });

  test('a 100,000-row pages answer shows its first 100 with a note; another site keeps its stored answers', async () => {
    await page.selectOption('#tgl-period-select', '30d');
    await openSiteOverview(ids.west);
    const westKeys = () => page.evaluate((prefix) => Object.keys(localStorage)
      .filter((k) => k.startsWith('tgl_dc_' + prefix)).sort(), demos.west.url);
    const before = await westKeys();
    assert.ok(before.length >= 3, 'the other site has stored answers: ' + before.length);

    demos.north.setSwitches({ rows: 100000, only: 'pages' });
    await openSiteOverview(ids.north);
    await openView(page, 'pages');
    assert.equal(await page.textContent('#tgl-pages-results .tgl-cut-note'), 'Showing the first 100 of 100,000');
    assert.equal(await page.locator('#tgl-pages-results tbody tr').count(), 100);
    assert.deepEqual(await westKeys(), before);
  });

  test('absurd figures show a dash; a figure sent as text is a figure', async () => {
    // In turn 1e308, "12", null and -30: pageviews, sessions, avg. time, bounce rate.
    demos.north.setSwitches({ absurd: true, only: 'overview' });
    await page.selectOption('#tgl-period-select', '7d');
    await openSiteOverview(ids.north);
    assert.deepEqual(await page.$$eval('#tgl-view-overview .tgl-kpi-value', (els) => els.map((e) => e.childNodes[0].textContent.trim())),
      ['\u2014', '12', '\u2014', '\u2014']);
  });
});
