// All Sites, each row from its own read: in headless Chromium against two
// demo sites on their own ports at a fixed moment. A failing site marks its
// own row only, a site without credentials is never read, and the CSV holds
// the rows the filter leaves. Figures at DEMO_NOW over 30 days (pageviews,
// sessions, avg. time, bounce rate):
//   North Shop (seed 42): 2142, 901, 243 s, 47.5 %
//   South Blog (seed 7):  2265, 918, 257 s, 47.6 %
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startStack, startDemoSite, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, openView, choosePeriod } from './flows.mjs';

let stack;
let north;
let south;
let page;

before(async () => {
  stack = await startStack({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });
  north = stack.demo;
  south = await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW });
});

after(async () => {
  await south?.close();
  await stack?.close();
});

afterEach(async () => {
  north.resetSwitches();
  south.resetSwitches();
  if (page) {
    const errors = takePageErrors(page);
    await page.context().close();
    page = null;
    assert.deepEqual(errors, [], 'no page errors');
  }
});

const credentialsOf = (demo) => Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
const record = (id, label, demo, credentials = credentialsOf(demo)) => ({ id, label, siteUrl: demo.url, credentials });

// A fresh page with these site records stored, the first active, its overview drawn.
async function openApp(sites) {
  page = await newAppPage(stack.browser, stack.appUrl, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(60000);
  // What an All Sites report holds when it is handed to window.print (headless
  // Chromium's own dialog never finishes): the rows' sites and the total's cells.
  await page.addInitScript(() => {
    const printed = [];
    Object.defineProperty(window, '__tglPrinted', { value: printed });
    window.print = () => {
      const box = document.getElementById('tgl-report');
      printed.push({
        sites: [...box.querySelectorAll('.tgl-report-sites tbody th')].map((th) => th.firstChild.textContent),
        total: [...box.querySelectorAll('.tgl-report-sites tfoot tr > *')].map((c) => c.textContent),
      });
    };
  });
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, { tgl_sites: sites, tgl_active: sites[0].id });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await page.waitForSelector('#tgl-view-overview .tgl-kpi-delta');
}

// Per row: label, status, first figure, error, age.
const table = () => page.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => rows.map((r) => [
  r.querySelector('.tgl-sites-label').textContent,
  r.dataset.status,
  r.querySelector('td.tgl-sites-num')?.childNodes[0].textContent.trim() || '',
  r.querySelector('.tgl-sites-error')?.textContent || '',
  r.querySelector('.tgl-sites-age')?.textContent || '',
]));
const total = () => page.$$eval('#tgl-sites-table tfoot tr > *', (cells) => cells.map((c) => c.textContent));

const signInRow = ['My Shop', 'signin', '', '', ''];
const signInText = () => page.textContent('#tgl-sites-table tr[data-status="signin"] td');

describe('All Sites rows', () => {
  test('the active site down marks its own row only: the healthy site shows its figures and counts', async () => {
    await openApp([record('n', 'North Shop', north), record('s', 'South Blog', south)]);
    // Both sites answered once, so each has figures stored.
    await openView(page, 'sites');
    assert.deepEqual(await table(), [
      ['North Shop', 'ok', '2.1K', '', ''],
      ['South Blog', 'ok', '2.3K', '', ''],
    ]);

    north.setSwitches({ down: true });
    // The overview read afresh finds the active site down and says so.
    await openView(page, 'overview');
    await choosePeriod(page, '7d');
    await waitShown(page, '#tgl-banner-site-down');
    await choosePeriod(page, '30d');
    await openView(page, 'sites');
    assert.deepEqual(await table(), [
      ['North Shop', 'error', '2.1K', 'The site could not be reached', 'Cached just now'],
      ['South Blog', 'ok', '2.3K', '', ''],
    ]);
    assert.deepEqual(await total(), ['Total (1 of 2 sites)', '2.3K', '918', '4m 17s', '47.6%', '']);
  });

  test('a site without credentials is not read: its row asks to sign in, and neither the total nor the report counts it', async () => {
    // "My Shop" came from account sync: an address, no credentials. Whatever
    // answers there is not read, so the look-alike's figures never show.
    const mark = south.requests.length;
    await openApp([record('n', 'North Shop', north), record('m', 'My Shop', south, '')]);
    await openView(page, 'sites');
    assert.deepEqual(await table(), [['North Shop', 'ok', '2.1K', '', ''], signInRow]);
    assert.equal(await signInText(), 'Not signed in on this device. Sign in to this site to see its figures.');
    assert.equal(await page.$('#tgl-sites-table tr[data-status="signin"] .tgl-sites-retry'), null, 'no Retry');
    assert.deepEqual(await total(), ['Total (1 of 1 site)', '2.1K', '901', '4m 3s', '47.5%', '']);
    assert.equal(await page.isVisible('#tgl-sites-retry-failed'), false);

    await page.click('#tgl-report-btn');
    await page.waitForFunction(() => window.__tglPrinted.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__tglPrinted[0]), {
      sites: ['North Shop'],
      total: ['Total (1 of 1 site)', '2.1K', '901', '4m 3s', '47.5%'],
    });

    // Nor does a drawing for another period.
    await choosePeriod(page, '7d');
    assert.deepEqual((await table())[1], signInRow);
    assert.deepEqual(south.requests.slice(mark), [], 'no request reached the look-alike\u2019s host');
  });

  test('the CSV holds the rows the filter leaves', async () => {
    await openApp([record('n', 'North Shop', north), record('s', 'South Blog', south)]);
    await openView(page, 'sites');
    await page.fill('#tgl-sites-filter', 'south');
    assert.equal(await page.textContent('#tgl-sites-count'), '1 of 2 sites');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#tgl-sites-export')]);
    const csv = fs.readFileSync(await download.path(), 'utf8');
    const lines = csv.trimEnd().split('\r\n');
    assert.deepEqual(lines.map((l) => l.split(',')[0]), ['site', 'South Blog']);
    const head = lines[0].split(',');
    assert.equal(lines[1].split(',')[head.indexOf('status')], 'ok');
  });
});
