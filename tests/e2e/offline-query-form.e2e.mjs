// The offline worker in Chromium with reads in the query form of the REST
// root (/?rest_route=/tgl/v1/…, for sites on WordPress's "Plain" permalinks):
// kept per account as /wp-json/ reads are, while the export file and reads
// that must be live always go to the network.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWebServer, startDemoSite, launchBrowser, takePageErrors, WEB_ROOT } from './harness.mjs';
import { firstVisit } from './flows.mjs';

let browser;
let demo;
let web;
before(async () => {
  [browser, demo, web] = await Promise.all([launchBrowser(), startDemoSite(), startWebServer(WEB_ROOT)]);
});
after(async () => {
  await browser?.close();
  await demo?.close();
  await web?.close();
});

const basic = (user, password) => 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');

// A request made by page code (so through the worker): its status, or
// 'failed' when no answer came.
function pageFetch(page, url, { auth, cache } = {}) {
  return page.evaluate(async ([u, a, c]) => {
    try {
      return (await fetch(u, { headers: a ? { Authorization: a } : {}, ...(c ? { cache: c } : {}) })).status;
    } catch {
      return 'failed';
    }
  }, [url, auth, cache]);
}

test('query-form reads are kept per account; the export and live reads never are', async () => {
  const { page } = await firstVisit(browser, `${web.url}/index.html`);
  const owner = basic(demo.user, demo.appPassword);
  const read = `${demo.url}/?rest_route=/tgl/v1/overview&period=90d`;
  const live = `${demo.url}/?rest_route=/tgl/v1/pages&period=90d`;
  const file = `${demo.url}/?rest_route=/tgl/v1/export&format=csv&period=30d&data_type=pageviews`;
  const online = [
    await pageFetch(page, read, { auth: owner }),
    await pageFetch(page, live, { auth: owner, cache: 'no-store' }),
    await pageFetch(page, file, { auth: owner }),
  ];
  assert.deepEqual(online, [200, 200, 200]);

  demo.setSwitches({ down: true });
  try {
    const offline = [
      ['the same account', await pageFetch(page, read, { auth: owner })],
      ['another account', await pageFetch(page, read, { auth: basic('someone-else', 'other password') })],
      ['no account', await pageFetch(page, read)],
      ['a live read', await pageFetch(page, live, { auth: owner, cache: 'no-store' })],
      ['the export', await pageFetch(page, file, { auth: owner })],
    ];
    assert.deepEqual(offline, [
      ['the same account', 200], ['another account', 'failed'], ['no account', 'failed'], ['a live read', 'failed'], ['the export', 'failed'],
    ]);
    const kept = await page.evaluate(async () => {
      const urls = [];
      for (const name of await caches.keys()) {
        for (const req of await (await caches.open(name)).keys()) urls.push(req.url);
      }
      return urls;
    });
    assert.deepEqual(kept.filter((u) => u.includes('rest_route=')).map((u) => u.replace(/tgl-account=[0-9a-f]+/, 'tgl-account=…')),
      [`${read}&tgl-account=…`]);
  } finally {
    demo.resetSwitches();
  }
  assert.deepEqual(takePageErrors(page), []);
  await page.context().close();
});
