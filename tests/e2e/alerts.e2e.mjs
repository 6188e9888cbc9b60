// Alerts in Chromium against two demo sites, the page's clock and the sites'
// fixed at DEMO_NOW (Sat 15 Mar 2025, noon): North Shop (seed 42) with its
// series stopped yesterday and tripled ten days back (the demo site's
// `anomalies` switch), South Blog (seed 7) as it comes, whose 24 Feb stands
// out by itself; with the `movers` switch North Shop's cold-brew post and a
// link from Hacker News take a large share of its last 7 days; with both
// set as `--alert-demo` sets them it has one of each kind. The list, the
// start line and All Sites' marks, a click to the overview with the day
// marked, dismissal, the empty list, a broken second site, the settings and
// the assistant.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, startDemoSite, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import {
  seedStorage, readStorage, skipPassphrase, setPassphrase, unlock, answerDialogs, waitShown, viewSettled, openView, isShown,
} from './flows.mjs';
import { digestFrom } from '../../tools/ai-provider/server.mjs';
import { ALERT_DEMO, ALERT_DEMO_MOVERS } from '../../tools/demo-site/anomalies.mjs';

let stack;
let north;
let south;
const pages = [];

before(async () => {
  stack = await startStack({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW }, ai: true });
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
  for (const page of pages.splice(0)) {
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
    await page.context().close();
  }
});

const STOPPED_AND_SPIKE = [{ kind: 'stop', day: 1 }, { kind: 'spike', day: 10 }];

const NORTH_STOPPED = ['2025-03-14', 'stopped', 'pageviews', 'd1', 'North Shop',
  'Pageviews 0 on Fri 14 Mar, usually about 65: tracking may have stopped'];
const NORTH_SPIKE = ['2025-03-05', 'spike', 'pageviews', 'd1', 'North Shop', 'Pageviews 270 on Wed 5 Mar, usually about 92'];
const SOUTH_SPIKE = ['2025-02-24', 'spike', 'pageviews', 'd2', 'South Blog', 'Pageviews 140 on Mon 24 Feb, usually about 68'];
const NORTH_PAGE_MOVER = ['2025-03-08', 'mover', 'page', 'd1', 'North Shop',
  'Page /blog/cold-brew-recipe/: 168 views in the 7 days from Sat 8 Mar, usually about 12 at the site\'s traffic (31.4 % of pageviews, was 2.3 %)'];
const NORTH_REFERRER_MOVER = ['2025-03-08', 'mover', 'referrer', 'd1', 'North Shop',
  'Referrer news.ycombinator.com: 66 pageviews in the 7 days from Sat 8 Mar, usually about 2 at the site\'s traffic (12.3 % of pageviews, was 0.4 %)'];

const record = (id, label, demo) => ({
  id, label, siteUrl: demo.url, credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
});

// Resolves once the page's nth alerts check has told its listeners.
const checked = (page, n = 1) => page.waitForFunction((want) =>
  Number(document.documentElement.dataset.tglAlertChecks || 0) >= want, n, { timeout: 60000 });

// A dashboard with these sites (North Shop alone unless told), its first
// check done; the passphrase offer skipped unless `passphrase` is given.
async function dashboard({ sites = [record('d1', 'North Shop', north)], items = {}, passphrase = null } = {}) {
  const page = await newAppPage(stack.browser, null, { contextOptions: { serviceWorkers: 'block' }, alertChecks: true });
  pages.push(page);
  page.setDefaultTimeout(60000);
  await page.clock.setFixedTime(new Date(DEMO_NOW));
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, { tgl_sites: sites, tgl_active: sites[0].id, ...items });
  if (passphrase) await setPassphrase(page, passphrase);
  else await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await checked(page);
  return page;
}

// Reloads the page (storage kept) and waits for its first check.
async function reload(page) {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await checked(page);
}

const listedAlerts = (page) => page.$$eval('#tgl-view-alerts .tgl-alert-item', (items) => items.map((li) => [
  li.dataset.alertDate, li.dataset.alertKind, li.dataset.alertMetric, li.dataset.siteId,
  li.querySelector('.tgl-alert-site').textContent, li.querySelector('.tgl-alert-text').textContent,
]));
const item = (page, date, siteId) => `#tgl-view-alerts .tgl-alert-item[data-alert-date="${date}"][data-site-id="${siteId}"]`;
const notes = (page) => page.$$eval('#tgl-view-alerts .tgl-alerts-failed', (ps) => ps.map((p) => p.textContent));
const markedRows = (page) => page.$$eval('#tgl-view-sites tr[data-site-id]', (trs) =>
  trs.filter((tr) => tr.querySelector('.tgl-sites-alert-mark')).map((tr) => tr.dataset.siteId));
const bannerShown = (page) => isShown(page, '#tgl-alerts-banner');

describe('alerts', () => {
  test('every site\'s alerts newest first; the start line and All Sites name the sites with new ones until the view is seen', async () => {
    north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
    const page = await dashboard({ sites: [record('d1', 'North Shop', north), record('d2', 'South Blog', south)] });
    assert.equal(await bannerShown(page), true);
    assert.equal((await page.textContent('#tgl-alerts-banner-text')), '2 sites have new alerts since you last looked.');
    await openView(page, 'sites');
    assert.deepEqual(await markedRows(page), ['d1', 'd2']);
    await viewSettled(page, 'alerts', { by: () => page.click('#tgl-alerts-banner-link') });
    assert.deepEqual(await listedAlerts(page), [NORTH_STOPPED, NORTH_SPIKE, SOUTH_SPIKE]);
    assert.equal(await page.locator('#tgl-view-alerts .tgl-alert-new').count(), 3);
    assert.equal(await bannerShown(page), false);
    // Seen now: the next start has no line, All Sites no marks, the items no "New".
    await reload(page);
    assert.equal(await bannerShown(page), false);
    await openView(page, 'sites');
    assert.deepEqual(await markedRows(page), []);
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), [NORTH_STOPPED, NORTH_SPIKE, SOUTH_SPIKE]);
    assert.equal(await page.locator('#tgl-view-alerts .tgl-alert-new').count(), 0);
  });

  test('a click opens the site\'s overview on a period that holds the day, the day marked on the chart', async () => {
    const page = await dashboard({
      sites: [record('d1', 'North Shop', north), record('d2', 'South Blog', south)], items: { tgl_period: '7d' },
    });
    await openView(page, 'alerts');
    await viewSettled(page, 'overview', { by: () => page.click(item(page, '2025-02-24', 'd2') + ' .tgl-alert-open') });
    assert.equal(await page.textContent('#tgl-active-label'), 'South Blog');
    assert.equal(await page.inputValue('#tgl-period-select'), '30d');
    assert.equal(await page.textContent('#tgl-view-overview .tgl-alert-mark-text'), SOUTH_SPIKE[5]);
    assert.equal(await page.getAttribute('#tgl-view-overview .tgl-alert-mark', 'data-alert-date'), '2025-02-24');
    const marked = await page.evaluate(() => {
      const chart = Chart.getChart(document.getElementById('c-overview-daily'));
      const mark = chart.options.plugins.annotation.annotations.tglAlertMark;
      return [chart.data.labels[mark.value], mark.label.content];
    });
    assert.deepEqual(marked, ['2025-02-24', 'Alert']);
    // Back to the list from the line over the chart.
    await viewSettled(page, 'alerts', { by: () => page.click('#tgl-view-overview .tgl-alert-mark-back') });
    assert.deepEqual(await listedAlerts(page), [SOUTH_SPIKE]);
  });

  test('a page and a referrer far above their share are listed as movers; a click opens the overview of their 7 days', async () => {
    north.setSwitches({ movers: ALERT_DEMO_MOVERS });
    const page = await dashboard({ items: { tgl_period: '30d' } });
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), [NORTH_PAGE_MOVER, NORTH_REFERRER_MOVER]);
    const mover = '#tgl-view-alerts .tgl-alert-item[data-alert-kind="mover"][data-alert-metric="referrer"]';
    await viewSettled(page, 'overview', { by: () => page.click(mover + ' .tgl-alert-open') });
    assert.deepEqual([await page.inputValue('#tgl-period-select'), await page.inputValue('#tgl-date-from'),
      await page.inputValue('#tgl-date-to')], ['custom', '2025-03-08', '2025-03-14']);
    assert.equal(await page.textContent('#tgl-view-overview .tgl-alert-mark-text'), NORTH_REFERRER_MOVER[5]);
    const chart = await page.evaluate(() => {
      const c = Chart.getChart(document.getElementById('c-overview-daily'));
      const mark = c.options.plugins.annotation.annotations.tglAlertMark;
      return { first: c.data.labels[0], last: c.data.labels.at(-1), marked: c.data.labels[mark.value] };
    });
    assert.deepEqual(chart, { first: '2025-03-08', last: '2025-03-14', marked: '2025-03-08' });
  });

  test('the alert demo\'s site shows one of each kind, its −86 % day among them as a drop', async () => {
    // The switches `--alert-demo` sets. The demo's days vary by about ±30 %,
    // so its drop (a tenth of the day) is a drop only on the log scale.
    north.setSwitches({ anomalies: ALERT_DEMO, movers: ALERT_DEMO_MOVERS });
    const page = await dashboard();
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), [
      NORTH_STOPPED,
      ['2025-03-08', 'mover', 'page', 'd1', 'North Shop',
        'Page /blog/cold-brew-recipe/: 145 views in the 7 days from Sat 8 Mar, usually about 10 at the site\'s traffic (31.7 % of pageviews, was 2.3 %)'],
      ['2025-03-08', 'mover', 'referrer', 'd1', 'North Shop',
        'Referrer news.ycombinator.com: 59 pageviews in the 7 days from Sat 8 Mar, usually about 2 at the site\'s traffic (12.9 % of pageviews, was 0.4 %)'],
      ['2025-02-03', 'spike', 'pageviews', 'd1', 'North Shop', 'Pageviews 273 on Mon 3 Feb, usually about 76'],
      ['2025-01-24', 'shift', 'pageviews', 'd1', 'North Shop',
        'Pageviews about 61 % lower since Fri 24 Jan: 28 a day over 5 days, usually about 72'],
      ['2025-01-14', 'drop', 'pageviews', 'd1', 'North Shop', 'Pageviews 8 on Tue 14 Jan, usually about 58'],
    ]);
  });

  test('the check\'s answers are kept as background answers in the storage cache, the views\' are not', async () => {
    const page = await dashboard({ items: { tgl_period: '30d' } });
    const prefix = 'tgl_dc_' + north.url + '/wp-json/tgl/v1/';
    const stored = await page.evaluate(() => ({
      background: JSON.parse(localStorage.getItem('tgl_background_answers')),
      cached: Object.keys(localStorage).filter((k) => k.startsWith('tgl_dc_')),
    }));
    const rest = (keys) => keys.map((k) => k.slice(prefix.length)).sort();
    assert.deepEqual(rest(stored.background), [
      'overview?period=custom&date_from=2024-11-15&date_to=2025-03-14',
      'pages?period=custom&date_from=2025-02-08&date_to=2025-03-07&limit=100&sort=views&sort_dir=desc',
      'pages?period=custom&date_from=2025-03-08&date_to=2025-03-14&limit=100&sort=views&sort_dir=desc',
      'referrers?period=custom&date_from=2025-02-08&date_to=2025-03-07&limit=100',
      'referrers?period=custom&date_from=2025-03-08&date_to=2025-03-14&limit=100',
    ]);
    // The overview's own answers are stored as the view's.
    for (const view of ['overview?period=30d', 'pages?period=30d&limit=5', 'referrers?period=30d&limit=5']) {
      assert.ok(rest(stored.cached).includes(view), view);
    }
  });

  test('a dismissed alert stays dismissed across a reload', async () => {
    north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
    const page = await dashboard();
    await openView(page, 'alerts');
    await viewSettled(page, 'alerts', { by: () => page.click(item(page, '2025-03-14', 'd1') + ' .tgl-alert-dismiss') });
    assert.deepEqual(await listedAlerts(page), [NORTH_SPIKE]);
    assert.deepEqual(JSON.parse(await readStorage(page, 'tgl_alerts_ids')).dismissed, ['d1:stopped:pageviews:2025-03-14']);
    await reload(page);
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), [NORTH_SPIKE]);
    await viewSettled(page, 'alerts', { by: () => page.click(item(page, '2025-03-05', 'd1') + ' .tgl-alert-dismiss') });
    assert.equal(await page.textContent('#tgl-view-alerts .tgl-alerts-empty'), 'No alerts: every site checked looks as usual.');
  });

  test('a site with nothing unusual: no start line, and the list says so in words', async () => {
    const page = await dashboard();
    assert.equal(await bannerShown(page), false);
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), []);
    assert.equal(await page.textContent('#tgl-view-alerts .tgl-alerts-empty'), 'No alerts: every site checked looks as usual.');
  });

  test('a broken second site costs only its own alerts, with a note in words', async () => {
    const cases = [
      ['an error', { status500: true }, 'South Blog could not be checked: The site answered with an error (HTTP 500)'],
      ['a daily series that is no list', { malformed: 'daily-string', only: 'overview' },
        'South Blog could not be checked: The site sent data this app cannot read: the list of days'],
    ];
    for (const [name, switches, note] of cases) {
      north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
      south.setSwitches(switches);
      const page = await dashboard({ sites: [record('d1', 'North Shop', north), record('d2', 'South Blog', south)] });
      assert.equal(await page.textContent('#tgl-alerts-banner-text'), '1 site has new alerts since you last looked.', name);
      await openView(page, 'alerts');
      assert.deepEqual(await listedAlerts(page), [NORTH_STOPPED, NORTH_SPIKE], name);
      assert.deepEqual(await notes(page), [note], name);
      south.resetSwitches();
    }
  });

  test('settings: a site\'s alerts off, its sensitivity and notifications, kept across a reload', async () => {
    north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
    const page = await dashboard();
    await openView(page, 'alerts');
    await viewSettled(page, 'alerts', { by: () => page.selectOption('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-sensitivity', 'fewer') });
    await viewSettled(page, 'alerts', { by: () => page.uncheck('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-site-on') });
    assert.equal(await page.textContent('#tgl-view-alerts .tgl-alerts-empty'), 'No alerts: alerts are off for every site.');
    await page.uncheck('#tgl-alerts-notify');
    await page.waitForFunction(() => localStorage.getItem('tgl_alerts_notify') === '{"on":false}');
    assert.deepEqual(JSON.parse(await readStorage(page, 'tgl_alerts_sites')), { d1: { on: false, sensitivity: 'fewer' } });
    await reload(page);
    await openView(page, 'alerts');
    assert.equal(await page.isChecked('#tgl-alerts-notify'), false);
    assert.equal(await page.isChecked('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-site-on'), false);
    assert.equal(await page.inputValue('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-sensitivity'), 'fewer');
    assert.equal(await page.textContent('#tgl-view-alerts .tgl-alerts-empty'), 'No alerts: alerts are off for every site.');
    // The slot the desktop program's background setting goes into is there, empty in a browser.
    assert.equal(await page.locator('#tgl-alerts-background-slot').count(), 1);
  });

  test('with a passphrase the settings and dismissed alerts are vault text, open again at unlock, and go with "Clear All Data"', async () => {
    north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
    const page = await dashboard({ passphrase: 'correct horse' });
    await openView(page, 'alerts');
    await viewSettled(page, 'alerts', { by: () => page.click(item(page, '2025-03-14', 'd1') + ' .tgl-alert-dismiss') });
    await viewSettled(page, 'alerts', { by: () => page.selectOption('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-sensitivity', 'fewer') });
    for (const key of ['tgl_alerts_ids', 'tgl_alerts_sites']) {
      const stored = await readStorage(page, key);
      assert.doesNotMatch(stored, /^\{|stopped|fewer/, key);
    }
    await page.reload({ waitUntil: 'domcontentloaded' });
    await unlock(page, 'correct horse');
    await waitShown(page, '#tgl-app');
    await checked(page);
    await openView(page, 'alerts');
    assert.deepEqual(await listedAlerts(page), [NORTH_SPIKE]);
    assert.equal(await page.inputValue('#tgl-view-alerts tr[data-site-id="d1"] .tgl-alerts-sensitivity'), 'fewer');
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitShown(page, '#tgl-unlock');
    const dialogs = answerDialogs(page, [true]);
    await page.click('#tgl-unlock-clear-btn');
    await waitShown(page, '#tgl-login');
    dialogs.stop();
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('tgl_alerts_'))), []);
  });

  test('"Ask the assistant" opens the chat with a question about that day, and the digest carries the period\'s alerts', async () => {
    north.setSwitches({ anomalies: STOPPED_AND_SPIKE });
    const page = await dashboard({
      items: {
        tgl_ai_provider: {
          endpoint: stack.ai.endpoint, apiKey: '', model: 'tally-mini',
          voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
        },
      },
    });
    await openView(page, 'alerts');
    await viewSettled(page, 'ai-chat', { by: () => page.click(item(page, '2025-03-14', 'd1') + ' .tgl-alert-ask') });
    assert.equal(await page.inputValue('#tgl-ai-input'), 'About North Shop on 2025-03-14: ' + NORTH_STOPPED[5] +
      '. What happened that day, and what could explain it?');
    const from = stack.ai.requests.length;
    await page.press('#tgl-ai-input', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages details.tgl-ai-sources').length === 1);
    const chat = stack.ai.requests.slice(from).filter((r) => r.method === 'POST' && r.path === '/v1/chat/completions');
    const digest = digestFrom(chat.at(-1).body.messages);
    assert.deepEqual(digest['Alerts found in this period'], [
      { date: '2025-03-14', kind: 'stopped', metric: 'pageviews', value: 0, expected: 64.5, per: 'day', days: 1, text: NORTH_STOPPED[5] },
      { date: '2025-03-05', kind: 'spike', metric: 'pageviews', value: 270, expected: 92, per: 'day', days: 1, text: NORTH_SPIKE[5] },
    ]);
  });
});
