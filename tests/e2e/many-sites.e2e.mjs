// Sixty connected sites, in headless Chromium against sixty demo sites that
// share one log (so every site has the same figures): the site menu's search,
// the All Sites filter and its count, at most four reads in flight (from the
// demo sites' request log, with every answer delayed), and failed rows read
// again on their own. The sites are "Client 1" … "Client 60", except the 18th,
// "Harbour Books", and the 42nd, "Bäckerei Nord".
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startWebServer, launchBrowser, newAppPage, takePageErrors, WEB_ROOT, DEMO_NOW } from './harness.mjs';
import { startDemoSites } from '../../tools/demo-site/server.mjs';
import { seedStorage, skipPassphrase, waitShown, viewSettled, openView } from './flows.mjs';

const COUNT = 60;
const labelOf = (i) => (i === 17 ? 'Harbour Books' : i === 41 ? 'B\u00e4ckerei Nord' : `Client ${i + 1}`);

let web;
let browser;
let demos;
let page;

before(async () => {
  web = await startWebServer(WEB_ROOT);
  demos = await startDemoSites({ sites: COUNT, sameLog: true, now: DEMO_NOW });
  browser = await launchBrowser();
});

after(async () => {
  await browser.close().catch(() => {});
  await Promise.all(demos.map((d) => d.close()));
  await web.close();
});

afterEach(async () => {
  for (const demo of demos) demo.resetSwitches();
  if (page) {
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
    await page.context().close();
    page = null;
  }
});

// A fresh page with the sixty sites stored, the first active, its overview drawn.
async function openApp() {
  page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => document.readyState === 'complete');
  const sites = demos.map((demo, i) => ({
    id: `s${i + 1}`, label: labelOf(i), siteUrl: demo.url,
    credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
  }));
  await seedStorage(page, { tgl_sites: sites, tgl_active: 's1' });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
}

const menuLabels = () => page.$$eval('#tgl-site-menu-list .tgl-site-menu-item .tgl-site-menu-label', (els) => els.map((e) => e.textContent));
const highlighted = () => page.$eval('#tgl-site-menu-list .tgl-highlight .tgl-site-menu-label', (e) => e.textContent);
const activeLabel = () => page.textContent('#tgl-active-label');
const focusedId = () => page.evaluate(() => document.activeElement && document.activeElement.id);

async function openMenu() {
  await page.click('#tgl-switcher-btn');
  await waitShown(page, '#tgl-site-menu');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'tgl-site-search');
}

// The rows of All Sites once every read is done.
const openSites = () => openView(page, 'sites', { timeout: 60000 });

const tableLabels = () => page.$$eval('#tgl-sites-table tbody tr[data-site-id] .tgl-sites-label', (els) => els.map((e) => e.textContent));
const rowStatus = () => page.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => Object.fromEntries(rows.map((r) => [r.dataset.siteId, r.dataset.status])));

// Overview reads each demo site got since `marks` (log lengths), as {site index: count}.
const overviewReadsSince = (marks) => Object.fromEntries(demos.map((demo, i) => [i, demo.requests.slice(marks[i])
  .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview')).length]).filter(([, n]) => n > 0));

describe('site menu search', () => {
  test('typing narrows the menu, Enter opens the first match, arrows move, the site used last comes first, Escape closes', async () => {
    await openApp();
    await openMenu();
    assert.deepEqual((await menuLabels()).slice(0, 3), ['Client 1', 'Client 2', 'Client 3']);
    await page.keyboard.type('backerei');
    assert.deepEqual(await menuLabels(), ['B\u00e4ckerei Nord']);
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-site-menu', false);
    assert.equal(await activeLabel(), 'B\u00e4ckerei Nord');

    await openMenu();
    assert.deepEqual((await menuLabels()).slice(0, 3), ['B\u00e4ckerei Nord', 'Client 1', 'Client 2'], 'the site used last first');
    await page.keyboard.type('CLIENT 5');
    // The label's start first, then the words anywhere in it.
    assert.deepEqual(await menuLabels(), ['Client 5', 'Client 50', 'Client 51', 'Client 52', 'Client 53', 'Client 54',
      'Client 55', 'Client 56', 'Client 57', 'Client 58', 'Client 59', 'Client 15', 'Client 25', 'Client 35', 'Client 45']);
    assert.equal(await highlighted(), 'Client 5');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await highlighted(), 'Client 51');
    await page.keyboard.press('ArrowUp');
    assert.equal(await highlighted(), 'Client 50');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-site-menu', false);
    assert.equal(await activeLabel(), 'Client 50');

    await openMenu();
    assert.deepEqual((await menuLabels()).slice(0, 3), ['Client 50', 'B\u00e4ckerei Nord', 'Client 1'], 'the query is gone');
    await page.keyboard.type('zzzz');
    assert.equal(await page.textContent('#tgl-site-menu-list'), 'No site matches');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-site-menu', false);
    assert.equal(await focusedId(), 'tgl-switcher-btn');
    assert.equal(await activeLabel(), 'Client 50');
    assert.equal(await page.evaluate(() => localStorage.getItem('tgl_recent_sites')), '["s50","s42"]');
  });
});

describe('All Sites with sixty sites', () => {
  test('the filter narrows the rows by name and counts them', async () => {
    await openApp();
    await openSites();
    assert.equal(await page.textContent('#tgl-sites-count'), '60 sites');
    const cases = [
      ['client 5', '15 of 60 sites', ['Client 5', 'Client 15', 'Client 25', 'Client 35', 'Client 45', 'Client 50',
        'Client 51', 'Client 52', 'Client 53', 'Client 54', 'Client 55', 'Client 56', 'Client 57', 'Client 58',
        'Client 59'], 'Total (15 of 15 sites)'],
      ['nord backerei', '1 of 60 sites', ['B\u00e4ckerei Nord'], 'Total (1 of 1 site)'],
      ['HARBOUR', '1 of 60 sites', ['Harbour Books'], 'Total (1 of 1 site)'],
      ['nobody here', '0 of 60 sites', [], 'Total (0 of 0 sites)'],
    ];
    for (const [query, count, labels, total] of cases) {
      await page.fill('#tgl-sites-filter', query);
      assert.equal(await page.textContent('#tgl-sites-count'), count, query);
      assert.deepEqual(await tableLabels(), labels, query);
      assert.equal(await page.textContent('#tgl-sites-table tfoot th'), total, query);
    }
    await page.fill('#tgl-sites-filter', '');
    assert.equal(await page.textContent('#tgl-sites-count'), '60 sites');
    assert.equal((await tableLabels()).length, COUNT);
  });

  test('never more than four reads in flight, every site\u2019s figures before any previous window, the sort kept', async () => {
    await openApp();
    for (const demo of demos) demo.setSwitches({ slow: 120 });
    const marks = demos.map((d) => d.requests.length);
    await page.click('.tgl-nav-link[data-view="sites"]');
    // A sort chosen while rows are still loading stays as they fill in.
    await page.waitForSelector('#tgl-sites-table tbody tr[data-status="ok"]');
    await page.click('.tgl-sites-sort[data-sort="pageviews"]');
    await page.waitForSelector('.tgl-sites-wrap[aria-busy="false"]');
    assert.equal(await page.getAttribute('#tgl-sites-table th[aria-sort]', 'aria-sort'), 'descending');
    assert.equal(await page.textContent('#tgl-sites-table th[aria-sort]'), 'Pageviews');

    const reads = demos.flatMap((demo, i) => demo.requests.slice(marks[i])
      .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview'))
      .map((r) => ({ ...r, previous: r.query.period === 'custom' })));
    // The first site's answers are in memory from its overview.
    assert.equal(reads.length, 118);
    assert.ok(reads.every((r) => r.endSeq), 'every read answered');
    const events = reads.flatMap((r) => [[r.seq, 1], [r.endSeq, -1]]).sort((a, b) => a[0] - b[0]);
    let inFlight = 0;
    let most = 0;
    for (const [, step] of events) {
      inFlight += step;
      most = Math.max(most, inFlight);
    }
    // Four at the page; the server sees at most as many (a read there lies
    // within the page's read), and with answers this slow, more than one.
    assert.ok(most <= 4 && most > 1, `${most} reads in flight at once`);
    // The page starts a previous window only after every site's figures are
    // asked for; the last few of those may still be on their way (preflight,
    // connection) when it does, so the server can see up to three of them later.
    const firstPrevious = Math.min(...reads.filter((r) => r.previous).map((r) => r.seq));
    const figuresLater = reads.filter((r) => !r.previous && r.seq > firstPrevious).length;
    assert.ok(figuresLater <= 3, `${figuresLater} sites' figures asked for after a previous window`);
    assert.equal(await page.$$eval('#tgl-sites-table tbody tr[data-status="ok"] .tgl-kpi-delta', (els) => els.length) > 0, true);
  });

  test('a Retry clicked while the table still fills in is read next, ahead of every queued read', async () => {
    await openApp();
    // Slow enough that most reads are still queued when the second site's
    // quick failure offers its Retry.
    for (const demo of demos) demo.setSwitches({ slow: 400 });
    demos[1].setSwitches({ status500: true });
    const secondFrom = demos[1].requests.length;
    await page.click('.tgl-nav-link[data-view="sites"]');
    await page.waitForSelector('#tgl-sites-table tr[data-site-id="s2"] .tgl-sites-retry:not([disabled])');
    demos[1].setSwitches({ status500: undefined });
    await page.click('#tgl-sites-table tr[data-site-id="s2"] .tgl-sites-retry');
    // The click has put the retry in the queue; what the server sees after
    // this was queued behind it or already on its way.
    const mark = Math.max(...demos.flatMap((d) => d.requests.map((r) => r.seq)));
    await page.waitForSelector('#tgl-sites-table tr[data-site-id="s2"][data-status="ok"]');
    await page.waitForSelector('.tgl-sites-wrap[aria-busy="false"]');
    const overviewSeqs = (demo, from = 0) => demo.requests.slice(from)
      .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview')).map((r) => r.seq);
    // The second site's reads: the failed one, the retried one, its previous window.
    const second = overviewSeqs(demos[1], secondFrom);
    assert.equal(second.length, 3);
    const retried = second[1];
    const others = demos.filter((_, i) => i !== 1).flatMap((d) => overviewSeqs(d)).filter((seq) => seq > mark);
    // Reads the page started before the click may reach the server a moment
    // later: at most the four in flight. Queued ones wait behind the retry.
    const before = others.filter((seq) => seq < retried).length;
    assert.ok(before <= 4, `${before} queued reads started before the retried one`);
    assert.ok(others.length - before >= 10, `the queue was still busy: ${others.length - before} reads after the retried one`);
  });

  test('a failed row is read again alone; Retry failed reads only the failed rows', async () => {
    await openApp();
    for (const i of [6, 29, 44]) demos[i].setSwitches({ status500: true });
    await openSites();
    const failing = { s7: 'error', s30: 'error', s45: 'error' };
    const statuses = await rowStatus();
    assert.deepEqual(Object.fromEntries(Object.entries(statuses).filter(([, s]) => s !== 'ok')), failing);
    assert.equal(await page.isVisible('#tgl-sites-retry-failed'), true);

    for (const demo of demos) demo.resetSwitches();
    let marks = demos.map((d) => d.requests.length);
    await page.click('#tgl-sites-table tr[data-site-id="s30"] .tgl-sites-retry');
    await page.waitForSelector('#tgl-sites-table tr[data-site-id="s30"][data-status="ok"] .tgl-kpi-delta');
    assert.deepEqual(overviewReadsSince(marks), { 29: 2 }, 'only the 30th site is read, figures and previous window');
    assert.deepEqual(Object.fromEntries(Object.entries(await rowStatus()).filter(([, s]) => s !== 'ok')),
      { s7: 'error', s45: 'error' });

    marks = demos.map((d) => d.requests.length);
    await page.click('#tgl-sites-retry-failed');
    await page.waitForSelector('#tgl-sites-retry-failed', { state: 'hidden' });
    await page.waitForFunction(() => document.querySelectorAll('#tgl-sites-table tr .tgl-sites-retry').length === 0);
    assert.deepEqual(overviewReadsSince(marks), { 6: 2, 44: 2 }, 'only the two still failing are read');
    assert.deepEqual(Object.values(await rowStatus()).filter((s) => s !== 'ok'), []);
    assert.equal(await page.textContent('#tgl-sites-table tfoot th'), 'Total (60 of 60 sites)');
  });
});
