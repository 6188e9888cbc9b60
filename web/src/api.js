// Reads for the views: the site client with two caches on top (memory and
// the tgl_dc_ storage cache), late-answer detection, the connection state
// and the common error display.
import { state, dcSet, dcGet, activeSite } from './state.js';
import { esc } from './format.js';
import { setLoading, loadingShowCount, showLogin, showConnBanner } from './screens.js';
import {
  siteRequest, siteAddress, requestHeaders, hostname, isAuthError, NetworkError,
} from './site-client.js';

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

// Reads one endpoint of a site (the active one unless another is passed,
// as the add-site connection test does).
export async function apiGet(endpoint, params, site = activeSite()) {
  const query = withCustomRange(params);
  const url = siteAddress(site, endpoint, query);
  const cached = state.cache[url];
  if (cached) return cached;
  const context = renderContext();
  const seq = loadingShowCount();
  let data;
  try {
    data = await siteRequest(site, endpoint, { params: query });
  } catch (err) {
    if (renderContext() !== context) throw new StaleAnswerError(seq);
    if (isAuthError(err)) throw err;
    if (err instanceof NetworkError) {
      setConnBanner(browserOffline() ? 'offline' : 'site-down', site.siteUrl);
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

// type: "offline", "site-down" or null (online). The site-down banner names
// the host of the site that did not answer, the active one unless given.
export function setConnBanner(type, siteUrl = state.siteUrl) {
  const host = type === 'site-down' && siteUrl ? hostname(siteUrl) : '';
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
    container.innerHTML = '<p class="tgl-empty">Could not load data (' + esc(message) +
      '). Check your connection and try refreshing.</p>';
  }
}
