// The offline worker in Chromium: the reload after its first installation, the
// app shell and REST answers served with the web server and the site gone, and
// error answers never kept.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWebServer, startDemoSite, launchBrowser, WEB_ROOT, RELEASE } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, firstVisit, viewSettled } from './flows.mjs';

const SHELL = ['index.html', 'config.js', 'app.js', 'app.css', 'manifest.json', 'chart.min.js', 'sw-init.js'];
// The root worker's cache is named after the build's own release: 2.4.27 gives tgl-2-4-27.
const ROOT_CACHE = 'tgl-' + RELEASE.version.replaceAll('.', '-');

let browser;
let demo;
before(async () => {
  browser = await launchBrowser();
  demo = await startDemoSite();
});
after(async () => {
  await browser?.close();
  await demo?.close();
});

function cacheEntries(page, name) {
  return page.evaluate(async (n) => {
    if (!(await caches.has(n))) return null;
    return (await (await caches.open(n)).keys()).map((r) => r.url);
  }, name);
}

// A request made by page code; 'failed' when no answer came at all.
function pageFetch(page, url, { method = 'GET', auth } = {}) {
  return page.evaluate(async ([u, m, a]) => {
    try {
      const res = await fetch(u, { method: m, headers: a ? { Authorization: a } : {} });
      return res.status;
    } catch {
      return 'failed';
    }
  }, [url, method, auth]);
}

describe('offline worker', () => {
  it('the first visit installs the worker, fills its cache and reloads exactly once', async () => {
    const web = await startWebServer(WEB_ROOT);
    const { page, loads } = await firstVisit(browser, `${web.url}/index.html`);
    await page.waitForFunction(async () => (await caches.keys()).length > 0);
    assert.equal(await page.evaluate(async () => (await fetch('manifest.json')).status), 200);
    assert.equal(loads(), 2, 'the first load and one reload after installation');
    assert.deepEqual(await page.evaluate(() => caches.keys()), [ROOT_CACHE]);
    assert.deepEqual((await cacheEntries(page, ROOT_CACHE)).sort(), SHELL.map((f) => `${web.url}/${f}`).sort());
    assert.deepEqual(await page.evaluate(() => new URL(navigator.serviceWorker.controller.scriptURL).pathname), '/sw.js');
    await page.context().close();
    await web.close();
  });

  it('a versioned build registers its own immutable cache', async () => {
    const web = await startWebServer(WEB_ROOT);
    const { page } = await firstVisit(browser, `${web.url}/v/2.4.19/stable/index.html`);
    await page.waitForFunction(async () => (await caches.keys()).includes('tgl-v2-4-19'));
    assert.deepEqual((await cacheEntries(page, 'tgl-v2-4-19')).sort(),
      SHELL.map((f) => `${web.url}/v/2.4.19/stable/${f}`).sort());
    await page.context().close();
    await web.close();
  });

  it('with the server and the site gone, index.html and 200 REST answers come from the cache; 401 and 500 never do', async () => {
    const web = await startWebServer(WEB_ROOT);
    const { page } = await firstVisit(browser, `${web.url}/index.html`);
    const auth = 'Basic ' + Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
    await seedStorage(page, {
      tgl_sites: [{ id: 'd1', label: 'Demo', siteUrl: demo.url, credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64') }],
      tgl_active: 'd1',
    });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');

    const kept = `${demo.url}/wp-json/tgl/v1/overview?period=7d`;
    const denied = `${demo.url}/wp-json/tgl/v1/pages?period=7d`;
    const broken = `${demo.url}/wp-json/tgl/v1/referrers?period=7d`;
    assert.equal(await pageFetch(page, kept, { auth }), 200);
    assert.equal(await pageFetch(page, denied, { auth: 'Basic ' + Buffer.from('demo:wrong').toString('base64') }), 401);
    demo.setSwitches({ status500: true, only: 'referrers' });
    assert.equal(await pageFetch(page, broken, { auth }), 500);
    // Site answers are kept per account: under their address with an account digest added to the query.
    const restKept = (await cacheEntries(page, ROOT_CACHE)).filter((u) => u.includes('/wp-json/'))
      .map((u) => u.replace(/[?&]tgl-account=[0-9a-f]{64}$/, ''));
    assert.ok(restKept.includes(kept));
    assert.ok(!restKept.includes(denied) && !restKept.includes(broken));

    // Off the network: the web server is gone and the site drops every connection.
    await web.close();
    demo.setSwitches({ down: true, only: null });
    await page.goto(`${web.url}/index.html`);
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    assert.equal(await pageFetch(page, kept, { auth }), 200);
    assert.equal(await pageFetch(page, denied), 'failed');
    assert.equal(await pageFetch(page, broken, { auth }), 'failed');
    assert.equal(await pageFetch(page, kept, { method: 'POST', auth }), 'failed', 'a POST is never answered from the cache');
    await assert.rejects(page.goto(`${web.url}/`), /ERR_/, 'the folder address is not in the app shell');
    await page.context().close();
    demo.resetSwitches();
  });
});
