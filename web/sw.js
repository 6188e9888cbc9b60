// Offline cache worker. Every build carries a byte-identical copy; a copy
// below /v/<x.y.z>/ names its cache after that version and treats its files
// as immutable, the root copy uses the release's own cache name.
'use strict';

// The web build writes the release's cache name here (tgl-2-4-27 for 2.4.27).
const ROOT_CACHE = '__TGL_ROOT_CACHE__';
const SHELL_ASSETS = [
  './index.html',
  './config.js',
  './app.js',
  './app.css',
  './manifest.json',
  './chart.min.js',
  './sw-init.js',
];
// Matched as whole file names ("/app.js"), so an unrelated "/myapp.js" on the
// same origin is never taken for the app's own file.
const SHELL_SUFFIXES = SHELL_ASSETS.map((a) => '/' + a.slice(2));
// A language's catalogue (English is in app.js): kept once it was loaded, so
// the language chosen works offline, without every catalogue fetched at install.
const CATALOGUE = /\/locales\/[A-Za-z]{2}(?:-[A-Z]{2})?\.json$/;

const versionMatch = /\/(\d+\.\d+\.\d+)\//.exec(self.location.pathname);
const VERSIONED = versionMatch !== null;
const CACHE_NAME = VERSIONED ? 'tgl-v' + versionMatch[1].replace(/\./g, '-') : ROOT_CACHE;

// Caches this worker may drop on activation: only the app's own ("tgl-"), never
// another application's on the same origin; a versioned worker keeps every
// other version's immutable cache.
function isObsolete(name) {
  if (name === CACHE_NAME || !name.startsWith('tgl-')) return false;
  return !(VERSIONED && /^tgl-v\d/.test(name));
}

self.addEventListener('install', (event) => {
  self.skipWaiting();
  event.waitUntil(caches.open(CACHE_NAME).then((cache) => cache.addAll(SHELL_ASSETS)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter(isObsolete).map((name) => caches.delete(name)));
    await self.clients.claim();
    const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    for (const client of windows) client.postMessage({ type: 'SW_ACTIVATED' });
  })());
});

async function store(cache, request, response) {
  if (response.status !== 200) return;
  try {
    await cache.put(request, response.clone());
  } catch {
    // A full cache only costs the offline copy.
  }
}

// A site answer is kept per account: under its address with a digest of the
// Authorization header it was asked with added to the query (never the
// header itself), so another account on the same site never receives it.
// The key only names the cache entry; no request is ever sent to it.
async function accountKey(request) {
  const auth = request.headers.get('Authorization') || '';
  let tag = 'anonymous';
  if (auth) {
    const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(auth)));
    tag = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  const url = new URL(request.url);
  url.search = (url.search ? url.search + '&' : '?') + 'tgl-account=' + tag;
  return url.href;
}

// A copy answered for a read the network failed carries this header (and
// when it was kept), so the page knows the site did not answer: its row,
// banner and data age then say so instead of showing the copy as live.
const OFFLINE_COPY = 'X-Tgl-Offline-Copy';
const KEPT_AT = 'X-Tgl-Kept-At';

function marked(response, name, value) {
  const headers = new Headers(response.headers);
  headers.set(name, value);
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

async function networkFirst(request, key = request) {
  const cache = await caches.open(CACHE_NAME);
  let response;
  try {
    response = await fetch(request);
  } catch (err) {
    const cached = await cache.match(key);
    if (cached) return marked(cached, OFFLINE_COPY, '1');
    throw err;
  }
  await store(cache, key, response.status === 200 ? marked(response.clone(), KEPT_AT, String(Date.now())) : response);
  return response;
}

async function siteRead(request) {
  return networkFirst(request, await accountKey(request));
}

// A site's REST route: under /wp-json/, or in the query form
// (?rest_route=/…) of a site on WordPress's "Plain" permalinks; '' for
// anything else.
function restRoute(url) {
  const at = url.pathname.indexOf('/wp-json/');
  if (at >= 0) return url.pathname.slice(at + '/wp-json'.length);
  return url.searchParams.get('rest_route') || '';
}

// Files (exports) and reads that must be live (the add-site connection test,
// sent with the "no-store" cache mode) always go to the network.
function networkOnly(request, route) {
  return /^\/tgl\/v1\/export\/?$/.test(route) || request.cache === 'no-store' || request.cache === 'reload';
}

async function cacheFirst(request) {
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(request);
  if (cached) return cached;
  const response = await fetch(request);
  await store(cache, request, response);
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const path = url.pathname;
  const route = restRoute(url);
  if (route) {
    if (!networkOnly(request, route)) event.respondWith(siteRead(request));
  } else if (SHELL_SUFFIXES.some((suffix) => path.endsWith(suffix)) || CATALOGUE.test(path)) {
    event.respondWith(VERSIONED ? cacheFirst(request) : networkFirst(request));
  }
});
