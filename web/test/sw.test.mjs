// The offline worker run in a bare worker-like context: its cache name from its
// own address, what it stores on install, what it deletes on activation, and
// which requests it answers how.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { workerScript } from '../../tools/build-web.mjs';

// The worker as the web build writes it for release 2.4.27.
const SOURCE = workerScript('2.4.27');
const SHELL = ['index.html', 'config.js', 'app.js', 'app.css', 'manifest.json', 'chart.min.js', 'sw-init.js'];

// Cache Storage keyed by name, each cache keyed by full address (query included).
class FakeCaches {
  constructor(names = []) {
    this.store = new Map(names.map((n) => [n, new Map()]));
    this.deleted = [];
    this.fetch = null;
  }
  async keys() { return [...this.store.keys()]; }
  async delete(name) { this.deleted.push(name); return this.store.delete(name); }
  async open(name) {
    if (!this.store.has(name)) this.store.set(name, new Map());
    const entries = this.store.get(name);
    const fetch = () => this.fetch;
    // Relative addresses resolve against the worker's own address, as in a worker.
    const key = (req) => (typeof req === 'string' ? new URL(req, this.base).href : req.url);
    return {
      async match(req) { const r = entries.get(key(req)); return r ? r.clone() : undefined; },
      async put(req, res) { entries.set(key(req), res); },
      async addAll(urls) {
        const got = [];
        for (const u of urls) {
          const res = await fetch()(u);
          if (!res.ok) throw new TypeError('addAll: ' + u + ' answered ' + res.status);
          got.push([u, res]);
        }
        for (const [u, res] of got) entries.set(key(u), res);
      },
    };
  }
}

// Loads sw.js as if served from `address`; `net` answers fetches (address → Response, or throws).
function loadWorker(address, { caches = new FakeCaches(), net = () => new Response('x') } = {}) {
  const listeners = {};
  const log = { fetched: [], skipWaiting: 0, claimed: 0, posted: [], matchAllOpts: null };
  const fetch = async (input) => {
    const url = typeof input === 'string' ? new URL(input, address).href : input.url;
    log.fetched.push(url);
    return net(url);
  };
  caches.fetch = fetch;
  caches.base = address;
  const clients = [{ id: 'a' }, { id: 'b' }].map((c) => ({ ...c, postMessage: (m) => log.posted.push([c.id, m]) }));
  const self = {
    location: new URL(address),
    addEventListener: (type, fn) => { listeners[type] = fn; },
    skipWaiting: async () => { log.skipWaiting++; },
    clients: {
      claim: async () => { log.claimed++; },
      matchAll: async (opts) => { log.matchAllOpts = opts; return clients; },
    },
  };
  vm.runInNewContext(SOURCE, { self, caches, fetch, URL, Request, Response, Headers, Promise, console, crypto, TextEncoder });
  return {
    caches, log,
    async install() {
      const ev = { waitUntil(p) { this.p = p; } };
      listeners.install(ev);
      return ev.p;
    },
    async activate() {
      const ev = { waitUntil(p) { this.p = p; } };
      listeners.activate(ev);
      return ev.p;
    },
    // The worker's answer, or 'not handled' when it leaves the request to the network.
    async request(url, method = 'GET', init = {}) {
      const ev = { request: new Request(url, { method, ...init }), respondWith(p) { this.p = p; } };
      listeners.fetch(ev);
      return ev.p === undefined ? 'not handled' : ev.p;
    },
  };
}

describe('offline worker cache name and install', () => {
  const cases = [
    ['root worker', 'http://127.0.0.1:8080/sw.js', 'tgl-2-4-27', 'http://127.0.0.1:8080/'],
    ['versioned stable worker', 'http://127.0.0.1:8080/v/2.4.27/stable/sw.js', 'tgl-v2-4-27', 'http://127.0.0.1:8080/v/2.4.27/stable/'],
    ['versioned beta worker of another version', 'https://app.example.com/v/2.4.9/beta/sw.js', 'tgl-v2-4-9', 'https://app.example.com/v/2.4.9/beta/'],
    ['hosted below a plugin folder', 'https://site.test/wp-content/plugins/tg/app/v/2.4.21/stable/sw.js', 'tgl-v2-4-21', 'https://site.test/wp-content/plugins/tg/app/v/2.4.21/stable/'],
    ['a two-number folder is not a version', 'https://site.test/v/2.4/stable/sw.js', 'tgl-2-4-27', 'https://site.test/v/2.4/stable/'],
  ];
  for (const [name, address, cacheName, folder] of cases) {
    it(`${name}: fills ${cacheName} with the app shell of its own folder`, async () => {
      const w = loadWorker(address);
      await w.install();
      assert.equal(w.log.skipWaiting, 1);
      assert.deepEqual([...w.caches.store.keys()], [cacheName]);
      assert.deepEqual([...w.caches.store.get(cacheName).keys()], SHELL.map((f) => folder + f));
    });
  }

  it('a missing shell file fails the installation and stores nothing', async () => {
    const w = loadWorker('http://127.0.0.1:8080/sw.js', {
      net: (url) => new Response('', { status: url.endsWith('/app.css') ? 404 : 200 }),
    });
    await assert.rejects(w.install());
    assert.equal(w.caches.store.get('tgl-2-4-27').size, 0);
  });
});

describe('offline worker activation', () => {
  const cases = [
    ['a root worker drops every other app cache, versioned ones included',
      'http://h.test/sw.js', ['tgl-2-4-27', 'tgl-2-4-26', 'tgl-v2-4-26', 'tgl-v2-4-27', 'other-app'],
      ['tgl-2-4-26', 'tgl-v2-4-26', 'tgl-v2-4-27']],
    ['a versioned worker keeps the other versions but drops the root cache',
      'http://h.test/v/2.4.27/stable/sw.js', ['tgl-v2-4-27', 'tgl-v2-4-19', 'tgl-2-4-27', 'tgl-vx', 'other-app'],
      ['tgl-2-4-27', 'tgl-vx']],
  ];
  for (const [name, address, existing, dropped] of cases) {
    it(name, async () => {
      const w = loadWorker(address, { caches: new FakeCaches(existing) });
      await w.activate();
      assert.deepEqual(w.caches.deleted.sort(), dropped.sort());
    });
  }

  it('claims its pages and tells every window, controlled or not', async () => {
    const w = loadWorker('http://h.test/sw.js');
    await w.activate();
    assert.equal(w.log.claimed, 1);
    assert.deepEqual({ ...w.log.matchAllOpts }, { type: 'window', includeUncontrolled: true });
    assert.deepEqual(JSON.parse(JSON.stringify(w.log.posted)), [['a', { type: 'SW_ACTIVATED' }], ['b', { type: 'SW_ACTIVATED' }]]);
  });
});

describe('offline worker fetch handling', () => {
  const routing = [
    ['REST read of another origin', 'http://h.test/sw.js', 'https://site.test/wp-json/tgl/v1/overview?period=30d', 'GET', 'handled'],
    ['REST write', 'http://h.test/sw.js', 'https://site.test/wp-json/tgl/v1/user-settings', 'POST', 'not handled'],
    ['root page by its file name', 'http://h.test/sw.js', 'http://h.test/index.html', 'GET', 'handled'],
    ['versioned script', 'http://h.test/sw.js', 'http://h.test/v/2.4.27/stable/app.js', 'GET', 'handled'],
    ['folder address', 'http://h.test/sw.js', 'http://h.test/', 'GET', 'not handled'],
    ['development environment script', 'http://h.test/sw.js', 'http://h.test/config-dev.js', 'GET', 'not handled'],
    ['icon', 'http://h.test/sw.js', 'http://h.test/icons/icon-192.png', 'GET', 'not handled'],
    ['version list', 'http://h.test/sw.js', 'http://h.test/versions.json', 'GET', 'not handled'],
    ['a name that merely ends like a shell file', 'http://h.test/sw.js', 'http://h.test/myapp.js', 'GET', 'not handled'],
    ['export file', 'http://h.test/sw.js', 'https://site.test/wp-json/tgl/v1/export?format=csv&period=30d&data_type=pageviews', 'GET', 'not handled'],
    ['export below a plugin folder', 'http://h.test/sw.js', 'https://site.test/blog/wp-json/tgl/v1/export', 'GET', 'not handled'],
    ['a read that must be live', 'http://h.test/sw.js', 'https://site.test/wp-json/tgl/v1/overview?period=7d', 'GET', 'not handled', { cache: 'no-store' }],
    ['an endpoint that merely starts like export', 'http://h.test/sw.js', 'https://site.test/wp-json/tgl/v1/exports-list', 'GET', 'handled'],
    // The query form of the REST root, for sites on "Plain" permalinks.
    ['query-form read', 'http://h.test/sw.js', 'https://site.test/?rest_route=/tgl/v1/overview&period=30d', 'GET', 'handled'],
    ['query-form read below a folder', 'http://h.test/sw.js', 'https://site.test/blog/?rest_route=/tgl/v1/pages&period=30d', 'GET', 'handled'],
    ['query-form write', 'http://h.test/sw.js', 'https://site.test/?rest_route=/tgl/v1/user-settings', 'POST', 'not handled'],
    ['query-form export file', 'http://h.test/sw.js', 'https://site.test/?rest_route=/tgl/v1/export&format=csv&period=30d', 'GET', 'not handled'],
    ['query-form export, its route encoded', 'http://h.test/sw.js', 'https://site.test/?rest_route=%2Ftgl%2Fv1%2Fexport%2F&format=json', 'GET', 'not handled'],
    ['query-form read that must be live', 'http://h.test/sw.js', 'https://site.test/?rest_route=/tgl/v1/overview&period=7d', 'GET', 'not handled', { cache: 'no-store' }],
    ['a page with another query', 'http://h.test/sw.js', 'https://site.test/?p=12', 'GET', 'not handled'],
  ];
  for (const [name, worker, url, method, want, init] of routing) {
    it(`${name}: ${want}`, async () => {
      const w = loadWorker(worker);
      const got = await w.request(url, method, init);
      assert.equal(got === 'not handled' ? got : 'handled', want);
    });
  }

  it('network-first keeps a 200 answer for offline use and never keeps 401 or 500', async () => {
    let answer = (url) => new Response(JSON.stringify({ ok: true, data: url }), { status: 200 });
    const w = loadWorker('http://h.test/sw.js', { net: (url) => answer(url) });
    const ok = 'https://site.test/wp-json/tgl/v1/overview?period=30d';
    const other = 'https://site.test/wp-json/tgl/v1/overview?period=7d';
    const denied = 'https://site.test/wp-json/tgl/v1/pages?period=30d';
    const broken = 'https://site.test/wp-json/tgl/v1/audience?period=30d';
    assert.equal((await w.request(ok)).status, 200);
    answer = (url) => new Response('no', { status: url === denied ? 401 : 500 });
    assert.equal((await w.request(denied)).status, 401);
    assert.equal((await w.request(broken)).status, 500);
    assert.equal((await w.request(ok)).status, 500, 'online, the network answer wins even when it is an error');

    answer = () => { throw new TypeError('Failed to fetch'); };
    const offline = await w.request(ok);
    assert.deepEqual(await offline.json(), { ok: true, data: ok });
    // Marked as the kept copy, with when it was kept, so the page never takes it for a live answer.
    assert.equal(offline.headers.get('X-Tgl-Offline-Copy'), '1');
    assert.ok(Number(offline.headers.get('X-Tgl-Kept-At')) > 0);
    for (const url of [other, denied, broken]) await assert.rejects(w.request(url), TypeError, url);
  });

  it('a versioned worker answers its files from the cache without the network', async () => {
    const w = loadWorker('http://h.test/v/2.4.27/stable/sw.js');
    await w.install();
    w.log.fetched.length = 0;
    const res = await w.request('http://h.test/v/2.4.27/stable/app.js');
    assert.equal(res.status, 200);
    assert.deepEqual(w.log.fetched, []);
  });

  it('the root worker refreshes its files from the network and falls back to the cache', async () => {
    let online = true;
    const w = loadWorker('http://h.test/sw.js', {
      net: (url) => {
        if (!online) throw new TypeError('Failed to fetch');
        return new Response('fresh ' + url);
      },
    });
    await w.install();
    w.log.fetched.length = 0;
    assert.equal(await (await w.request('http://h.test/app.js')).text(), 'fresh http://h.test/app.js');
    assert.deepEqual(w.log.fetched, ['http://h.test/app.js']);
    online = false;
    assert.equal(await (await w.request('http://h.test/index.html')).text(), 'fresh http://h.test/index.html');
  });
});

describe('offline worker and the language catalogues', () => {
  const routing = [
    ['a catalogue of the root build', 'http://h.test/locales/de.json', 'handled'],
    ['a catalogue with a region', 'http://h.test/v/2.4.27/stable/locales/pt-BR.json', 'handled'],
    ['another JSON file of the folder', 'http://h.test/locales/de.txt.json', 'not handled'],
    ['a name that is no language tag', 'http://h.test/locales/english.json', 'not handled'],
  ];
  for (const [name, url, want] of routing) {
    it(`${name}: ${want}`, async () => {
      const got = await loadWorker('http://h.test/sw.js').request(url);
      assert.equal(got === 'not handled' ? got : 'handled', want);
    });
  }

  it('a catalogue loaded once is answered offline, without being fetched at install', async () => {
    let online = true;
    const w = loadWorker('http://h.test/sw.js', {
      net: (url) => {
        if (!online) throw new TypeError('Failed to fetch');
        return new Response('{"nav.language":"Sprache"} ' + url);
      },
    });
    await w.install();
    assert.equal(w.log.fetched.some((url) => url.includes('/locales/')), false);
    await w.request('http://h.test/locales/de.json');
    online = false;
    assert.equal(await (await w.request('http://h.test/locales/de.json')).text(),
      '{"nav.language":"Sprache"} http://h.test/locales/de.json');
    await assert.rejects(w.request('http://h.test/locales/fr.json'), TypeError);
  });
});

describe('offline worker answers per account', () => {
  for (const url of ['https://site.test/wp-json/tgl/v1/overview?period=30d', 'https://site.test/?rest_route=/tgl/v1/overview&period=30d']) {
    it(`an answer kept for one account is never given to another, nor to a request without one: ${url}`, async () => {
      await keptPerAccount(url);
    });
  }
});

// One account's kept answer stays its own, under either form of the REST root.
async function keptPerAccount(url) {
  let online = true;
  const w = loadWorker('http://h.test/sw.js', {
    net: (address) => {
      if (!online) throw new TypeError('Failed to fetch');
      return new Response('figures for ' + address, { status: 200 });
    },
  });
  const alice = { headers: { Authorization: 'Basic YWxpY2U6cHc=' } };
  const bob = { headers: { Authorization: 'Basic Ym9iOnB3' } };
  assert.equal((await w.request(url, 'GET', alice)).status, 200);
  const keys = [...w.caches.store.get('tgl-2-4-27').keys()];
  assert.equal(keys.length, 1);
  assert.ok(keys[0].startsWith(url + '&tgl-account='), keys[0]);
  assert.ok(!keys[0].includes('YWxpY2U6cHc='), 'the credentials themselves are not in the key');

  online = false;
  assert.equal(await (await w.request(url, 'GET', alice)).text(), 'figures for ' + url);
  await assert.rejects(w.request(url, 'GET', bob), TypeError, 'another account');
  await assert.rejects(w.request(url), TypeError, 'no account');
}
