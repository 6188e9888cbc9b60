// REST client for the site plugin: reads with two caches, the connection
// banners, the common error display, the loading overlay and auto-refresh.
import { state, dcSet, dcGet } from './state.js';
import { showLogin } from './startup.js';
import { hostname } from './sites.js';
import { esc } from './format.js';
import { viewRenderer } from './router.js';

export const REST_PREFIX = '/wp-json/tgl/v1/';
const REFRESH_OVERVIEW_MS = 30000;
const REFRESH_OTHER_MS = 60000;

const $ = (id) => document.getElementById(id);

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

// Counts the times the loading overlay was shown, so a dropped answer can
// tell whether the overlay still belongs to its own rendering.
let loadingSeq = 0;

function renderContext() {
  return [state.activeId, state.siteUrl, state.period, state.dateFrom, state.dateTo, state.view].join('\u0000');
}

export function buildQuery(params) {
  if (!params) return '';
  const pairs = Object.keys(params).map((k) => encodeURIComponent(k) + '=' + encodeURIComponent(String(params[k])));
  return pairs.length ? '?' + pairs.join('&') : '';
}

export function withCustomRange(params) {
  if (params && state.period === 'custom' && state.dateFrom && state.dateTo) {
    return { ...params, date_from: state.dateFrom, date_to: state.dateTo };
  }
  return params;
}

export function apiUrl(endpoint, params) {
  return state.siteUrl + REST_PREFIX + endpoint + buildQuery(withCustomRange(params));
}

// The plugin wraps answers as {ok: true, data}; anything else is used whole.
export function unwrapEnvelope(body) {
  if (body && typeof body === 'object' && body.ok === true && 'data' in body) return body.data;
  return body;
}

export function getAuthHeaders(_url) {
  const headers = { Accept: 'application/json' };
  if (state.credentials) headers.Authorization = 'Basic ' + state.credentials;
  return headers;
}

async function fetchAnswer(url) {
  const res = await fetch(url, { headers: getAuthHeaders(url) });
  if (res.status === 401 || res.status === 403) throw new Error('auth');
  if (res.status < 200 || res.status > 299) throw new Error('HTTP ' + res.status);
  return unwrapEnvelope(await res.json());
}

function isNetworkError(err) {
  return err instanceof TypeError;
}

function browserOffline() {
  return Boolean(globalThis.navigator && navigator.onLine === false);
}

export async function apiGet(endpoint, params) {
  const url = apiUrl(endpoint, params);
  const cached = state.cache[url];
  if (cached) return cached;
  const context = renderContext();
  const seq = loadingSeq;
  let data;
  try {
    data = await fetchAnswer(url);
  } catch (err) {
    if (renderContext() !== context) throw new StaleAnswerError(seq);
    if (err && err.message === 'auth') throw err;
    if (isNetworkError(err)) {
      setConnBanner(browserOffline() ? 'offline' : 'site-down');
      const fallback = state.cache[url] ?? dcGet(url);
      if (fallback != null) return fallback;
    }
    throw err;
  }
  dcSet(url, data);
  if (renderContext() !== context) throw new StaleAnswerError(seq);
  state.cache[url] = data;
  if (state.connState === 'site-down') setConnBanner(null);
  return data;
}

export function setConnBanner(type) {
  const offline = $('tgl-banner-offline');
  const down = $('tgl-banner-site-down');
  if (!offline || !down) return;
  offline.hidden = type !== 'offline';
  down.hidden = type !== 'site-down';
  if (type === 'site-down' && state.siteUrl) {
    const name = $('tgl-banner-site-name');
    if (name) name.textContent = hostname(state.siteUrl);
  }
  state.connState = type || 'online';
}

export function handleApiError(err, container) {
  if (isStale(err)) {
    // A newer rendering owns the overlay unless none has shown it since.
    if (err.loadingSeq === loadingSeq) setLoading(false);
    return;
  }
  setLoading(false);
  const message = err && err.message !== undefined ? err.message : String(err);
  if (message === 'auth') {
    showLogin();
    return;
  }
  if (container) {
    container.innerHTML = '<p class="tgl-empty">Could not load data (' + esc(message) +
      '). Check your connection and try refreshing.</p>';
  }
}

export function setLoading(on) {
  const el = $('tgl-loading');
  if (on) loadingSeq++;
  if (el) el.hidden = !on;
}

function refreshTick() {
  // Nothing to read while offline or with no site to read from.
  if (state.connState === 'offline' || !state.siteUrl) return;
  state.cache = {};
  const view = state.view;
  const render = viewRenderer(view);
  const container = $('tgl-view-' + view);
  if (!render || !container) return;
  Promise.resolve()
    .then(() => render(container))
    .catch(() => {});
}

export function startAutoRefresh() {
  if (state.refreshTimer) clearInterval(state.refreshTimer);
  const ms = state.view === 'overview' ? REFRESH_OVERVIEW_MS : REFRESH_OTHER_MS;
  state.refreshTimer = setInterval(refreshTick, ms);
}
