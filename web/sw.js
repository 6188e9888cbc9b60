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

async function networkFirst(request) {
  const cache = await caches.open(CACHE_NAME);
  let response;
  try {
    response = await fetch(request);
  } catch (err) {
    const cached = await cache.match(request);
    if (cached) return cached;
    throw err;
  }
  await store(cache, request, response);
  return response;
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
  const path = new URL(request.url).pathname;
  if (path.includes('/wp-json/')) {
    event.respondWith(networkFirst(request));
  } else if (SHELL_SUFFIXES.some((suffix) => path.endsWith(suffix))) {
    event.respondWith(VERSIONED ? cacheFirst(request) : networkFirst(request));
  }
});
