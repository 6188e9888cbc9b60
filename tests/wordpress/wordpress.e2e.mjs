// The app in Chromium against a real WordPress (Debian's package) running the
// stand-in plugin: its application passwords, its REST server's CORS and
// error answers, both permalink settings. The seeded figures (tools/wp-plugin)
// are stated literally; figures over the last 7 days do not move at midnight.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launchBrowser, newAppPage, startWebServer, takePageErrors, WEB_ROOT } from '../e2e/harness.mjs';
import { addDemoSite, answerDialogs, appStarted, openView, readStorage, seedStorage, viewSettled, waitShown } from '../e2e/flows.mjs';
import { startWordPress, SITE_TITLE } from './site.mjs';

let wp;
let web;
let browser;
let page;
// Console errors a test causes on purpose (the browser reports each CORS refusal).
let expectedErrors = null;

before(async () => {
  [wp, web, browser] = await Promise.all([startWordPress(), startWebServer(WEB_ROOT), launchBrowser()]);
});

after(async () => {
  await browser?.close().catch(() => {});
  await web?.close();
  await wp?.close();
});

afterEach(async () => {
  const errors = (page ? takePageErrors(page) : []).filter((e) => !expectedErrors || !expectedErrors.test(e));
  await page?.context().close();
  page = null;
  expectedErrors = null;
  assert.deepEqual(errors, [], 'no page errors');
});

// A fresh page with the WordPress site added through the overlay: a real app
// code and a new application password; the overview on 7 days.
async function connectedPage() {
  page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(30000);
  await seedStorage(page, { tgl_period: '7d' });
  await appStarted(page);
  const { appPassword } = await wp.tool('app-password');
  await addDemoSite(page, { url: wp.url, appCode: await wp.appCode(), appPassword });
  return { appPassword };
}

const rowsOf = (selector) => page.$$eval(`${selector} tbody tr`,
  (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
const kpis = () => page.$$eval('#tgl-view-overview .tgl-kpi-card',
  (cards) => cards.map((c) => [c.querySelector('.tgl-kpi-label').textContent, c.querySelector('.tgl-kpi-value').textContent]));

// What WordPress holds as the user's shared site list, read as the app reads it.
async function storedSiteList(appPassword) {
  const res = await fetch(`${wp.url}/wp-json/tgl/v1/user-settings`, {
    headers: { Authorization: 'Basic ' + Buffer.from(`${wp.user}:${appPassword}`).toString('base64') },
  });
  return (await res.json()).data.sites;
}

const OVERVIEW = [['Pageviews', '9'], ['Sessions', '5'], ['Avg. Time', '1m 30s'], ['Bounce Rate', '40.0%']];

describe('pretty permalinks (/wp-json/)', () => {
  test('adding the site, the overview, a table view, the user flow and an export', async () => {
    await connectedPage();
    assert.equal(await page.textContent('#tgl-active-label'), SITE_TITLE);
    assert.deepEqual(await kpis(), OVERVIEW);

    await openView(page, 'pages');
    assert.deepEqual(await rowsOf('#tgl-view-pages'), [
      ['1', '/', '3', '30s'], ['2', '/pricing', '3', '43s'], ['3', '/blog/hello', '2', '1m 45s'], ['4', '/signup', '1', '20s'],
    ]);

    await openView(page, 'user-flow');
    await viewSettled(page, 'user-flow', { by: () => page.click('#tgl-uf-btn-journey') });
    assert.deepEqual(await rowsOf('#tgl-uf-view'), [
      ['/', '/pricing', '2'], ['/blog/hello', '/pricing', '1'], ['/pricing', '/signup', '1'],
    ]);

    await openView(page, 'export');
    await page.selectOption('#tgl-exp-period', '7d');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#tgl-export-csv')]);
    const lines = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\r\n');
    assert.equal(lines[0], 'timestamp,session_id,page,time_on_page,scroll_depth,referrer,utm_source,utm_medium,utm_campaign,device,browser,os,country');
    assert.deepEqual(lines.slice(1).map((l) => l.split(',').slice(1, 4).join(',')).sort(), [
      's1,/,30', 's1,/pricing,60', 's1,/signup,20', 's2,/,45', 's3,/blog/hello,90', 's3,/pricing,30',
      's4,/,15', 's4,/pricing,40', 's5,/blog/hello,120',
    ]);
  });

  test('account sync: the site list pushed to WordPress, and one WordPress holds offered at the next start', async () => {
    const { appPassword } = await connectedPage();
    const id = JSON.parse(await readStorage(page, 'tgl_sites'))[0].id;
    assert.deepEqual(await storedSiteList(appPassword), [{ id, label: SITE_TITLE, siteUrl: wp.url, appUrl: '' }]);

    const elsewhere = { id: 'elsewhere', label: 'Elsewhere Shop', siteUrl: 'https://shop.example', appUrl: '' };
    await fetch(`${wp.url}/wp-json/tgl/v1/user-settings`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Basic ' + Buffer.from(`${wp.user}:${appPassword}`).toString('base64') },
      body: JSON.stringify({ sites: [...await storedSiteList(appPassword), elsewhere] }),
    });
    const dialogs = answerDialogs(page, [true]);
    await page.reload();
    await waitShown(page, '#tgl-set-pass');
    dialogs.push(true);
    await page.click('#tgl-set-pass-skip-btn');
    await page.waitForFunction(() => (JSON.parse(localStorage.getItem('tgl_sites') || '[]')).length === 2);
    assert.equal(dialogs.seen[dialogs.seen.length - 1],
      'The following sites are linked to your account but not yet on this device:\n\n\u2022 Elsewhere Shop \u2014 https://shop.example\n\n'
      + 'Add them to this device?\n\nThey come without passwords: the app reads none of them until you sign in to it. '
      + 'Account sync keeps your site list (names and addresses, never passwords) on each connected site.');
    const sites = JSON.parse(await readStorage(page, 'tgl_sites'));
    assert.deepEqual(sites.map((s) => [s.label, s.siteUrl, s.credentials === '']), [[SITE_TITLE, wp.url, false], ['Elsewhere Shop', 'https://shop.example', true]]);
  });

  test('a revoked application password: WordPress answers 401, the welcome screen shows, nothing is deleted', async () => {
    await connectedPage();
    const before = await readStorage(page, 'tgl_sites');
    await wp.tool('revoke-app-passwords');
    await page.click('.tgl-nav-link[data-view="pages"]');
    await waitShown(page, '#tgl-login');
    assert.equal(await readStorage(page, 'tgl_sites'), before);
  });

  test('a deactivated plugin: WordPress\'s rest_no_route 404 becomes a plain message', async () => {
    await connectedPage();
    await wp.tool('plugin', 'deactivate');
    try {
      await openView(page, 'pages');
      assert.equal((await page.textContent('#tgl-view-pages')).trim(),
        'The Tallyglass plugin does not answer on this site. Check that it is installed and active in WordPress.');
    } finally {
      await wp.tool('plugin', 'activate');
    }
  });
});

describe('"Plain" permalinks (/wp-json/ is a 404 page, the REST root /?rest_route=/)', () => {
  before(() => wp.tool('permalinks', 'plain'));
  after(() => wp.tool('permalinks', 'pretty'));

  test('the site is added and read at /?rest_route=/, which is remembered for it', async () => {
    const sent = [];
    // The first request at /wp-json/ meets the 404 page's redirect without CORS headers.
    expectedErrors = new RegExp(`^Access to fetch at '${wp.url}/wp-json/tgl/v1/verify-otp' from origin '${web.url}' has been blocked by CORS policy`);
    await connectedPage();
    page.on('request', (r) => { if (r.url().startsWith(wp.url)) sent.push(r.url()); });
    assert.deepEqual(await kpis(), OVERVIEW);
    assert.equal(await readStorage(page, 'tgl_rest_root_' + wp.url), 'query');

    await openView(page, 'pages');
    assert.deepEqual((await rowsOf('#tgl-view-pages')).map((r) => r[1]), ['/', '/pricing', '/blog/hello', '/signup']);
    assert.ok(sent.length > 0);
    assert.deepEqual(sent.filter((u) => !u.startsWith(wp.url + '/?rest_route=/tgl/v1/')), [], 'every read in the query form');
  });
});
