// The refresh timer, a refused login, the add-site connection test and its
// Cancel, in Chromium against the demo site. The timer's interval is
// shortened through the page's test hook (set by an init script before the
// page scripts run), and every wait is for a number of ticks to have ended.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import {
  seedStorage, readStorage, waitShown, isShown, skipPassphrase, openAddSite, verifyCode, connect, addDemoSite,
  freshPages, viewSettled, openView as openViewIn,
} from './flows.mjs';

const TICK_MS = 150;

let stack;
let page;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

const b64 = (text) => Buffer.from(text).toString('base64');

function demoRecord(password = stack.demo.appPassword) {
  return { id: 'd1', label: 'Demo', siteUrl: stack.demo.url, credentials: b64(`${stack.demo.user}:${password}`) };
}

async function openApp() {
  page = await app.openPage();
  await page.context().addInitScript((ms) => { window.__tglRefreshTest = { ms, ticks: 0 }; }, TICK_MS);
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
}

// Starts the app on stored data (plain, so the passphrase offer is skipped).
async function startOn(items) {
  await openApp();
  await seedStorage(page, items);
  await skipPassphrase(page);
}

async function dashboardOn(items) {
  await startOn(items);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
}

// Resolves once n more refresh ticks have ended (whatever each one did).
async function ticksPass(n = 2) {
  const start = await page.evaluate(() => window.__tglRefreshTest.ticks);
  await page.waitForFunction((want) => window.__tglRefreshTest.ticks >= want, start + n);
}

const openView = (view) => openViewIn(page, view);

const gets = (endpoint) => stack.demo.requests
  .filter((r) => r.method === 'GET' && r.path === `/wp-json/tgl/v1/${endpoint}`);

// The focused element's id and caret, and the values of the given fields.
function formState(ids) {
  return page.evaluate((list) => {
    const el = document.activeElement;
    const values = Object.fromEntries(list.map((id) => [id, document.getElementById(id)?.value ?? null]));
    return { focus: el && el.id, caret: el && typeof el.selectionStart === 'number' ? el.selectionStart : null, values };
  }, ids);
}

// A local endpoint the tests never reach: the custom provider discovers nothing by itself.
const AI_RECORD = { endpoint: 'http://127.0.0.1:9/v1/chat/completions', apiKey: '', model: 'm1' };

describe('refresh ticks', () => {
  test('a form in use keeps its input, focus and caret through refresh ticks', async () => {
    await dashboardOn({ tgl_sites: [demoRecord()], tgl_active: 'd1', tgl_ai_provider: AI_RECORD });
    const cases = [
      {
        view: 'ai-settings',
        async fill() {
          await page.fill('#tgl-ai-endpoint', 'http://127.0.0.1:9/v1/chat/compl');
          await page.fill('#tgl-ai-key', 'sk-half-typed');
          await page.evaluate(() => document.getElementById('tgl-ai-key').setSelectionRange(3, 3));
        },
        want: {
          focus: 'tgl-ai-key', caret: 3,
          values: { 'tgl-ai-provider': 'custom', 'tgl-ai-endpoint': 'http://127.0.0.1:9/v1/chat/compl', 'tgl-ai-key': 'sk-half-typed' },
        },
      },
      {
        view: 'ai-chat',
        async fill() {
          await page.fill('#tgl-ai-input', 'How many visit');
          await page.evaluate(() => document.getElementById('tgl-ai-input').setSelectionRange(5, 5));
        },
        want: { focus: 'tgl-ai-input', caret: 5, values: { 'tgl-ai-input': 'How many visit' } },
      },
      {
        view: 'export',
        async fill() {
          await page.selectOption('#tgl-exp-type', 'clicks');
          await page.selectOption('#tgl-exp-period', 'custom');
          await page.fill('#tgl-exp-date-from', '2025-03-01');
        },
        want: {
          focus: 'tgl-exp-date-from', caret: null,
          values: { 'tgl-exp-type': 'clicks', 'tgl-exp-period': 'custom', 'tgl-exp-date-from': '2025-03-01' },
        },
      },
    ];
    for (const c of cases) {
      await openView(c.view);
      await c.fill();
      await ticksPass(3);
      assert.deepEqual(await formState(Object.keys(c.want.values)), c.want, c.view);
    }
    assert.equal(await isShown(page, '#tgl-exp-custom-dates'), true, 'the export range stays custom');
  });

  test('a table view keeps its applied filter, its sort and a pending choice while its figures refresh', async () => {
    await dashboardOn({ tgl_sites: [demoRecord()], tgl_active: 'd1' });
    await openView('pages');
    await page.selectOption('#tgl-f-browser', 'Firefox');
    await viewSettled(page, 'pages', { by: () => page.click('#tgl-pages-filter-btn') });
    await viewSettled(page, 'pages', { by: () => page.click('#tgl-pages-results .tgl-sort-link[data-sort="avg_time"]') });
    assert.equal(await page.textContent('#tgl-pages-results .tgl-sort-link[data-sort="avg_time"]'), 'Avg Time \u2193');
    // Chosen but not applied yet.
    await page.selectOption('#tgl-f-os', 'Linux');
    const before = gets('pages').length;
    await ticksPass(2);

    const refreshed = gets('pages').slice(before);
    assert.ok(refreshed.length >= 1, 'the figures were read again');
    for (const r of refreshed) {
      assert.deepEqual(r.query, { period: '30d', limit: '100', sort: 'avg_time', sort_dir: 'desc', browser: 'Firefox' });
    }
    assert.deepEqual(await formState(['tgl-f-browser', 'tgl-f-os']).then((s) => s.values),
      { 'tgl-f-browser': 'Firefox', 'tgl-f-os': 'Linux' });
    assert.equal(await page.textContent('#tgl-pages-results tbody tr:first-child td:nth-child(2)'),
      '/blog/water-chemistry-for-coffee/');
    assert.equal(await page.textContent('#tgl-pages-results .tgl-sort-link[data-sort="avg_time"]'), 'Avg Time \u2193');
  });
});

describe('a refused login', () => {
  test('holds the ticks and the online re-read until a site is connected, so the add-site overlay stays', async () => {
    await startOn({ tgl_sites: [demoRecord('wrong password')], tgl_active: 'd1' });
    await waitShown(page, '#tgl-login', true, 20000);
    await openAddSite(page);
    await page.fill('#tgl-add-site-url', stack.demo.url);
    await ticksPass(2);
    const reads = stack.demo.requests.filter((r) => r.method === 'GET').length;
    await ticksPass(3);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await ticksPass(1);
    assert.equal(await isShown(page, '#tgl-add-site'), true, 'the overlay is still open');
    assert.equal(await page.inputValue('#tgl-add-site-url'), stack.demo.url);
    assert.equal(stack.demo.requests.filter((r) => r.method === 'GET').length, reads, 'nothing read meanwhile');

    // Connecting a site starts the refresh again.
    await page.fill('#tgl-add-otp', stack.demo.appCode);
    await page.click('#tgl-add-verify-btn');
    await waitShown(page, '#tgl-add-step-2');
    await connect(page, stack.demo.appPassword);
    await waitShown(page, '#tgl-app');
    const overviews = gets('overview').length;
    await ticksPass(2);
    assert.ok(gets('overview').length > overviews, 'the overview is read again by the ticks');
  });
});

describe('the add-site overlay', () => {
  test('the connection test wants a live answer: a site that is down is an error, never a cached pass', async () => {
    const cachedUrl = `${stack.demo.url}/wp-json/tgl/v1/overview?period=7d`;
    await dashboardOn({ tgl_sites: [demoRecord()], tgl_active: 'd1' });
    // What an earlier connection of the same site left in the data cache.
    await seedStorage(page, { [`tgl_dc_${cachedUrl}`]: { ts: 1, d: { pageviews: 1 } } }, { reload: false });
    await openAddSite(page);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    stack.demo.setSwitches({ down: true, only: 'overview' });
    await connect(page, 'a wrong password');
    assert.equal(await page.textContent('#tgl-add-error'), 'Could not reach the site. Please try again.');
    assert.equal(JSON.parse(await readStorage(page, 'tgl_sites')).length, 1, 'nothing stored');
    assert.equal(await page.evaluate(() => document.getElementById('tgl-banner-site-down').hidden), true,
      'no site-down banner');
    // The site drops the connection at the preflight, so the probe shows up as that.
    const probe = stack.demo.requests.filter((r) => r.path === '/wp-json/tgl/v1/overview').at(-1);
    assert.deepEqual(probe.query, { period: '7d' });
  });

  test('Cancel with only stored sites that cannot be read returns to the welcome screen', async () => {
    await startOn({ tgl_sites: [{ ...demoRecord(), credentials: '', appUrl: '' }], tgl_active: 'd1' });
    await waitShown(page, '#tgl-login');
    await openAddSite(page);
    await page.click('#tgl-add-cancel-btn');
    await waitShown(page, '#tgl-add-site', false);
    assert.deepEqual([await isShown(page, '#tgl-login'), await isShown(page, '#tgl-app')], [true, false]);
  });

  test('after the first site is added from the welcome screen the period select shows the stored period', async () => {
    await openApp();
    await seedStorage(page, { tgl_period: '7d' });
    await waitShown(page, '#tgl-login');
    await addDemoSite(page, stack.demo);
    assert.equal(await page.inputValue('#tgl-period-select'), '7d');
    // The view's own read, not the previous-period read that follows it.
    assert.deepEqual(gets('overview').filter((r) => !r.query.date_from).at(-1).query, { period: '7d' });
  });
});
