// What a failed read shows: the connection banner for the state the client
// reports, the view's error text, and the welcome screen after a refused
// login (which holds automatic re-reads until a view is drawn on purpose).
import { state } from './state.js';
import { esc } from './format.js';
import { tHtml } from './i18n.js';
import { showLogin, showConnBanner } from './screens.js';
import { setConnection, onConnectionChange } from './api.js';
import { hostname } from './site-client.js';
import { isPlainReadError } from './answers.js';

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
  const portOf = (u) => u.port || (u.protocol === 'https:' ? '443' : '80');
  const hostPort = url.hostname + ':' + portOf(url);
  const path = url.pathname.replace(/\/+$/, '');
  return others.some((o) => portOf(o) === portOf(url)) && path ? hostPort + path : hostPort;
}

// The banner for a connection state; false when the page has no banners,
// so the client keeps its state.
function drawConnection(type, siteUrl) {
  const host = type === 'site-down' && siteUrl
    ? bannerHost(siteUrl, (state.sites || []).map((s) => s && s.siteUrl)) : '';
  return showConnBanner(type, host);
}

// The client reports the connection state without drawing anything itself;
// whoever shows read errors draws the banner. Bound once at start.
export function bindReadErrors() {
  onConnectionChange(drawConnection);
}

// type: "offline", "site-down" or null (online); a site-down banner names
// the site that did not answer.
export function setConnBanner(type, siteUrl = '') {
  setConnection(type, siteUrl);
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

// What a view shows where its figures would stand after a failed read.
export function failureHtml(err) {
  const message = err && err.message !== undefined ? err.message : String(err);
  // An answer the site sent but the app refuses is no connection fault.
  // A refusal in words keeps the answer's path in its title, for a bug report.
  const title = err && err.pathTitle ? ' title="' + esc(err.pathTitle) + '"' : '';
  return isPlainReadError(err)
    ? '<p class="tgl-empty"' + title + '>' + esc(message) + '</p>'
    : '<p class="tgl-empty">' + tHtml('readErrors.failed', { message: esc(message) }) + '</p>';
}
