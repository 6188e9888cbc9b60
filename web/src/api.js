// Reads for the views: the site client with two caches on top (memory and
// the tgl_dc_ storage cache) in the one read every statistics read goes
// through, late-answer detection, the connection state and the common
// error display.
import { state, dcSet, activeSite, storeGet, KEYS } from './state.js';
import { esc } from './format.js';
import { setLoading, loadingShowCount, showLogin, showConnBanner } from './screens.js';
import {
  siteRequest, siteAddress, requestHeaders, hostname, isAuthError, NetworkError,
} from './site-client.js';
import { normalizeAnswer, isPlainReadError } from './answers.js';

// Where each answer read handed out came from: when it was fetched, and
// whether it was the stored one, served because the read failed. The data
// age reads this for the figures a view painted. Bounded: the oldest
// addresses go first.
const SOURCES_KEPT = 500;
const sources = new Map();

function noteSource(url, ts, cached) {
  sources.delete(url);
  sources.set(url, { ts, cached });
  if (sources.size > SOURCES_KEPT) sources.delete(sources.keys().next().value);
}

export function answerSource(url) {
  return sources.get(url) || null;
}

// The stored answer at this address with the time it was fetched, or null
// (also when it no longer passes the answer check).
function storedAnswer(url, endpoint, query, check) {
  try {
    const rec = JSON.parse(storeGet(KEYS.dataCache + url));
    if (!rec || rec.d === undefined || rec.d === null) return null;
    const data = endpoint === undefined ? rec.d : check(normalizeAnswer(endpoint, rec.d, query));
    return { data, ts: Number.isFinite(rec.ts) ? rec.ts : null };
  } catch {
    return null;
  }
}

// The memory cache only ever holds answers the site gave; one put there
// without a live source (the note was dropped, or the caller filled the
// cache itself) takes the time the storage cache kept with it.
function memoryHit(url, error) {
  const known = sources.get(url);
  if (!known || known.cached) {
    const stored = storedAnswer(url);
    noteSource(url, stored && stored.ts !== null ? stored.ts : Date.now(), false);
  }
  return { data: state.cache[url], fetchedAt: sources.get(url).ts, fromStorage: false, fromMemory: true, error };
}

const asIs = (data) => data;

// Every statistics read: one endpoint of a site with the params exactly as
// given, answered from memory, else from the site (checked, then kept in
// memory and in storage). When the read fails, the stored answer stands in
// for it if it still passes the check: on a dropped connection only
// (fallback "network"), or on any failure (fallback "any"). `check` may
// refuse a checked answer the caller cannot use (it throws).
// Resolves to { data, fetchedAt, fromStorage, fromMemory, error }, where
// error is the failure a kept answer stands in for.
export async function readCached(site, endpoint, params, { fallback = 'network', check = asIs } = {}) {
  const url = siteAddress(site, endpoint, params);
  if (state.cache[url]) return memoryHit(url);
  let data;
  try {
    data = check(normalizeAnswer(endpoint, await siteRequest(site, endpoint, { params }), params));
  } catch (err) {
    if (fallback !== 'any' && !(err instanceof NetworkError)) throw err;
    // Another read of the same address may have answered meanwhile.
    if (state.cache[url]) return memoryHit(url, err);
    const stored = storedAnswer(url, endpoint, params, check);
    if (!stored) throw err;
    const ts = stored.ts !== null ? stored.ts : Date.now();
    noteSource(url, ts, true);
    return { data: stored.data, fetchedAt: ts, fromStorage: true, fromMemory: false, error: err };
  }
  dcSet(url, data);
  state.cache[url] = data;
  const ts = Date.now();
  noteSource(url, ts, false);
  return { data, fetchedAt: ts, fromStorage: false, fromMemory: false, error: undefined };
}

// An answer that arrives after the site, period, range or view changed
// belongs to a rendering that is no longer on screen.
class StaleAnswerError extends Error {
  constructor(loadingSeq) {
    super('stale answer');
    this.name = 'StaleAnswerError';
    this.stale = true;
    this.loadingSeq = loadingSeq;
  }
}

export function isStale(err) {
  return Boolean(err && err.stale === true && err.name === 'StaleAnswerError');
}

function renderContext() {
  return [state.activeId, state.siteUrl, state.period, state.dateFrom, state.dateTo, state.view].join('\u0000');
}

export function withCustomRange(params) {
  if (params && state.period === 'custom' && state.dateFrom && state.dateTo) {
    return { ...params, date_from: state.dateFrom, date_to: state.dateTo };
  }
  return params;
}

// The address of a read, which is also its cache key.
export function apiUrl(endpoint, params, site = activeSite()) {
  return siteAddress(site, endpoint, withCustomRange(params));
}

// The headers of a read from the active site.
export function getAuthHeaders(_url) {
  return requestHeaders(activeSite());
}

function browserOffline() {
  return Boolean(globalThis.navigator && navigator.onLine === false);
}

// Reads one endpoint of a site for the view on screen (the active one
// unless another is passed): with the selected custom range, the connection
// banner, and the answer dropped as stale when the rendering changed while it
// travelled (a live one is still kept in the caches).
export async function apiGet(endpoint, params, site = activeSite()) {
  const context = renderContext();
  const seq = loadingShowCount();
  let got;
  try {
    got = await readCached(site, endpoint, withCustomRange(params));
  } catch (err) {
    if (renderContext() !== context) throw new StaleAnswerError(seq);
    if (err instanceof NetworkError) setConnBanner(browserOffline() ? 'offline' : 'site-down', site.siteUrl);
    throw err;
  }
  if (got.fromMemory && !got.error) return got.data;
  if (renderContext() !== context) throw new StaleAnswerError(seq);
  if (got.error) setConnBanner(browserOffline() ? 'offline' : 'site-down', site.siteUrl);
  else if (state.connState === 'site-down') setConnBanner(null);
  return got.data;
}

// How the banner names a site: its host, with the port when another
// connected site lives on the same host, and with the path as well when
// another one shares host and port too (a WordPress network).
export function bannerHost(siteUrl, siteUrls = []) {
  let url;
  try {
    url = new URL(siteUrl);
  } catch {
    return hostname(siteUrl);
  }
  const others = [];
  for (const other of siteUrls) {
    try {
      const o = new URL(other);
      if (o.href !== url.href && o.hostname === url.hostname) others.push(o);
    } catch {
      // Not an address: shares nothing.
    }
  }
  if (!others.length) return url.hostname;
  const port = url.port || (url.protocol === 'https:' ? '443' : '80');
  const hostPort = url.hostname + ':' + port;
  const samePort = (o) => (o.port || (o.protocol === 'https:' ? '443' : '80')) === port;
  const path = url.pathname.replace(/\/+$/, '');
  return others.some(samePort) && path ? hostPort + path : hostPort;
}

// type: "offline", "site-down" or null (online). The site-down banner names
// the site that did not answer, the active one unless given.
export function setConnBanner(type, siteUrl = state.siteUrl) {
  const host = type === 'site-down' && siteUrl
    ? bannerHost(siteUrl, (state.sites || []).map((s) => s && s.siteUrl)) : '';
  if (!showConnBanner(type, host)) return;
  state.connState = type || 'online';
}

// Set when a refused login has shown the welcome screen. Until a view is
// drawn on purpose again (a site connected, switched or picked), the refresh
// timer and the "online" event read nothing: each read would be refused
// again and close the add-site overlay the user is filling in.
let refused = false;

export function loginRefused() {
  return refused;
}

export function clearLoginRefused() {
  refused = false;
}

export function showLoginRefused() {
  refused = true;
  showLogin();
}

// Told when a view's figures gave way to an error (the data age hides).
let figuresLost = () => {};

export function whenFiguresLost(fn) {
  figuresLost = fn;
}

export function handleApiError(err, container) {
  if (isStale(err)) {
    // A newer rendering owns the overlay unless none has shown it since.
    if (err.loadingSeq === loadingShowCount()) setLoading(false);
    return;
  }
  setLoading(false);
  if (isAuthError(err)) {
    showLoginRefused();
    return;
  }
  const message = err && err.message !== undefined ? err.message : String(err);
  if (container) {
    // An answer the site sent but the app refuses is no connection fault.
    container.innerHTML = isPlainReadError(err)
      ? '<p class="tgl-empty">' + esc(message) + '</p>'
      : '<p class="tgl-empty">Could not load data (' + esc(message) +
        '). Check your connection and try refreshing.</p>';
    figuresLost();
  }
}
