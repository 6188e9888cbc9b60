// Bodies past the limits every read of a site keeps, in headless Chromium
// against the demo site: an export whose body stops after its headers, and an
// app-code answer too large to read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { DEMO_NOW } from './harness.mjs';
import { freshPages, seedStorage, skipPassphrase, viewSettled, openAddSite, verifyCode } from './flows.mjs';

const app = freshPages({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });

// A loopback front for the demo site that answers the export with its
// headers and the first line of a CSV, then sends nothing more; everything
// else is the demo site's. `stalled` resolves once that first line is out.
async function stallingFront(demo) {
  let stalled;
  const bodyStarted = new Promise((resolve) => { stalled = resolve; });
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  };
  const server = http.createServer(async (req, res) => {
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    if (req.url.startsWith('/wp-json/tgl/v1/export')) {
      res.writeHead(200, { ...cors, 'Content-Type': 'text/csv' });
      res.write('date,path,views\n', stalled);
      return;
    }
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const answer = await fetch(demo.url + req.url, {
      method: req.method,
      headers: { authorization: req.headers.authorization || '', 'content-type': req.headers['content-type'] || 'application/json' },
      body: req.method === 'GET' ? undefined : Buffer.concat(chunks),
    });
    res.writeHead(answer.status, { ...cors, 'Content-Type': answer.headers.get('content-type') || 'application/json' });
    res.end(Buffer.from(await answer.arrayBuffer()));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    bodyStarted,
    close: () => { server.closeAllConnections(); return new Promise((resolve) => server.close(resolve)); },
  };
}

test('an export whose body stops after its headers fails plainly, and the form can be used again', async (t) => {
  const front = await stallingFront(app.demo);
  t.after(() => front.close());
  const page = await app.openPage({ url: app.stack.appUrl });
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => document.readyState === 'complete');
  const credentials = Buffer.from(`${app.demo.user}:${app.demo.appPassword}`).toString('base64');
  await seedStorage(page, {
    tgl_sites: [{ id: 'f1', label: 'North Shop', siteUrl: front.url, credentials }],
    tgl_active: 'f1',
  });
  await skipPassphrase(page);
  await viewSettled(page, 'export', { by: () => page.click('.tgl-nav-link[data-view="export"]') });

  await page.click('#tgl-export-csv');
  await front.bodyStarted;
  // The site sends nothing for the read's 20 s; the status line is what ends the wait.
  await page.waitForFunction(() => document.getElementById('tgl-export-status').textContent !== 'Preparing download\u2026', null, { timeout: 90000 });
  assert.equal(await page.textContent('#tgl-export-status'), 'Export failed. Please try again.');
  assert.deepEqual([await page.isEnabled('#tgl-export-csv'), await page.isEnabled('#tgl-export-json')], [true, true]);
});

test('an app-code answer over the size ceiling is refused in plain words', async () => {
  const demo = app.demo;
  const page = await app.openPage({ url: app.stack.appUrl });
  page.setDefaultTimeout(60000);
  // A verdict the site would accept, padded to 9 MB.
  const huge = JSON.stringify({
    ok: true,
    data: { verified: true, site_url: demo.url, username: demo.user, site_label: 'x'.repeat(9 * 1024 * 1024) },
  });
  await page.route(demo.url + '/wp-json/tgl/v1/verify-otp', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: huge });
  });
  await openAddSite(page);
  await verifyCode(page, demo.url, demo.appCode);
  assert.equal(await page.textContent('#tgl-add-otp-error'), 'The site sent more data than this app reads (over 8 MB).');
  assert.equal(await page.isHidden('#tgl-add-step-2'), true);
});
