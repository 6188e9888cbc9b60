// Sites whose address redirects, in Chromium: a redirect drops the
// Authorization header on its way to another origin, and a request that needs
// a preflight (credentials, a JSON body) is never redirected at all, so the
// app must read the site where it settles. Two fronts before demo sites:
//   https: http://127.0.0.1:P answers 301 to https://127.0.0.1:P (the same
//          port speaks TLS, self-signed), without CORS headers, as a web
//          server's own redirect does;
//   www:   http://localhost:Q answers 301 to http://127.0.0.1:Q, with CORS
//          headers (the Origin echoed), as some hosts send on every answer.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { launchBrowser, newAppPage, startDemoSite, startWebServer, takePageErrors, WEB_ROOT, DEMO_NOW } from './harness.mjs';
import { addDemoSite, answerDialogs, readStorage, seedStorage, skipPassphrase, viewSettled } from './flows.mjs';

// A self-signed certificate for 127.0.0.1 (the browser context ignores whose).
function certificate(dir) {
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem')],
  { stdio: 'ignore' });
  return { key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem')) };
}

// Passes a request on to the demo site at `port`.
function forward(port, req, res) {
  const out = http.request({ host: '127.0.0.1', port, method: req.method, path: req.url, headers: req.headers }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  out.on('error', () => res.destroy());
  req.pipe(out);
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// One port for plain http and TLS: the first byte of a connection tells them
// apart, and the connection is passed on to the server that speaks it.
async function httpsFront(tls) {
  let demoPort = 0;
  let port = 0;
  const plain = http.createServer((req, res) => {
    res.writeHead(301, { Location: `https://127.0.0.1:${port}${req.url}`, 'Cache-Control': 'no-store' });
    res.end();
  });
  const secure = https.createServer(tls, (req, res) => forward(demoPort, req, res));
  const [plainPort, securePort] = [await listen(plain), await listen(secure)];
  const open = new Set();
  const front = net.createServer((socket) => {
    open.add(socket);
    socket.on('close', () => open.delete(socket));
    socket.once('data', (first) => {
      const inner = net.connect(first[0] === 0x16 ? securePort : plainPort, '127.0.0.1');
      inner.write(first);
      socket.pipe(inner).pipe(socket);
      const end = () => { socket.destroy(); inner.destroy(); };
      socket.on('error', end);
      inner.on('error', end);
    });
  });
  port = await listen(front);
  const closing = (server) => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); });
  const close = () => {
    for (const socket of open) socket.destroy();
    return Promise.all([closing(front), closing(secure), closing(plain)]);
  };
  return { port, to: (p) => { demoPort = p; }, close };
}

async function hostFront() {
  let demoPort = 0;
  let port = 0;
  const front = http.createServer((req, res) => {
    if (!req.headers.host.startsWith('localhost:')) return forward(demoPort, req, res);
    const headers = { Location: `http://127.0.0.1:${port}${req.url}`, 'Cache-Control': 'no-store' };
    if (req.headers.origin) Object.assign(headers, { 'Access-Control-Allow-Origin': req.headers.origin, 'Access-Control-Allow-Credentials': 'true' });
    res.writeHead(301, headers);
    return res.end();
  });
  port = await listen(front);
  return { port, to: (p) => { demoPort = p; }, close: () => new Promise((r) => front.close(() => r())) };
}

let dir;
let web;
let browser;
let page;
const fronts = {};
const demos = {};
// The old address and the one the site settles on, per front.
const ADDRESSES = {
  https: (port) => [`http://127.0.0.1:${port}`, `https://127.0.0.1:${port}`],
  www: (port) => [`http://localhost:${port}`, `http://127.0.0.1:${port}`],
};

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-redirects-'));
  [web, browser, fronts.https, fronts.www] = await Promise.all([startWebServer(WEB_ROOT), launchBrowser(), httpsFront(certificate(dir)), hostFront()]);
  for (const kind of Object.keys(fronts)) {
    const [, settled] = ADDRESSES[kind](fronts[kind].port);
    demos[kind] = await startDemoSite({ now: DEMO_NOW, siteUrl: settled });
    fronts[kind].to(demos[kind].port);
  }
});

after(async () => {
  await browser?.close().catch(() => {});
  await Promise.all([web?.close(), ...Object.values(fronts).map((f) => f.close()), ...Object.values(demos).map((d) => d.close())]);
  fs.rmSync(dir, { recursive: true, force: true });
});

afterEach(async () => {
  // The browser reports each refusal of a redirect it may not follow.
  const errors = (page ? takePageErrors(page) : []).filter((e) => !/blocked by CORS policy/.test(e));
  await page?.context().close();
  page = null;
  assert.deepEqual(errors, [], 'no page errors');
});

async function freshPage() {
  page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block', ignoreHTTPSErrors: true } });
  page.setDefaultTimeout(30000);
  return page;
}

const tiles = () => page.$$eval('#tgl-view-overview .tgl-kpi-value', (els) => els.map((e) => e.textContent));
const storedSites = async () => JSON.parse(await readStorage(page, 'tgl_sites')).map((s) => s.siteUrl);
const TILES = ['2.1K', '901', '4m 3s', '47.5%'];

for (const kind of ['https', 'www']) {
  describe(`a site whose address redirects (${kind})`, () => {
    test('added at the address typed: verified and read where it settles, the new address asked about first', async () => {
      const [old, settled] = ADDRESSES[kind](fronts[kind].port);
      await freshPage();
      const dialogs = answerDialogs(page, [true]);
      await addDemoSite(page, demos[kind], { url: old });
      assert.deepEqual(dialogs.seen, [`The site gives its address as\n${settled}\nnot ${old} as typed.\n\nConnect to ${settled} and send your Application Password there?`]);
      assert.deepEqual(await storedSites(), [settled]);
      assert.deepEqual(await tiles(), TILES);
    });

    test('stored at its old address: read where it settles, the record moved and a notice says so', async () => {
      const [old, settled] = ADDRESSES[kind](fronts[kind].port);
      await freshPage();
      const credentials = Buffer.from(`${demos[kind].user}:${demos[kind].appPassword}`).toString('base64');
      await seedStorage(page, { tgl_sites: [{ id: 's1', label: 'Shop', siteUrl: old, credentials }], tgl_active: 's1' });
      await skipPassphrase(page);
      await page.waitForSelector('#tgl-site-moved-banner');
      await viewSettled(page, 'overview');
      assert.equal(await page.textContent('#tgl-site-moved-banner .tgl-compat-message'),
        `Shop now answers at ${settled}: its address ${old} redirects there, so Tallyglass reads it there and has stored the new address.`);
      assert.deepEqual(await storedSites(), [settled]);
      assert.deepEqual(await tiles(), TILES);
      assert.equal(await page.textContent('#tgl-active-label'), 'Shop');
    });
  });
}
