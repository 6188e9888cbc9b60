// The one way to talk to a site's plugin: the address under its REST root,
// the headers, the query, the status rules and the answer envelope. Every
// caller passes the site it means, so nothing has to be swapped into the
// state record to reach a site that is not the active one.

import { MAX_ANSWER_CHARS, AnswerTooLargeError, CUT_KEY, listCeiling } from './answers.js';
import { cutLongLists } from './list-cut.js';

const REST_PREFIX = '/wp-json/tgl/v1/';

// The site refused the credentials (401 or 403). Nothing is ever deleted for it.
export class AuthError extends Error {
  constructor(status) {
    super('auth');
    this.name = 'AuthError';
    this.status = status;
  }
}

// Any other status outside 200–299.
export class HttpError extends Error {
  constructor(status) {
    super('HTTP ' + status);
    this.name = 'HttpError';
    this.status = status;
  }
}

// The request got no answer at all. It stays a TypeError with the platform's
// own text, as the platform's network failure is, so messages read the same.
export class NetworkError extends TypeError {
  constructor(cause) {
    super(cause && cause.message ? cause.message : String(cause), { cause });
  }
}

// How long a site may take to answer one request (headers and body): past
// it the request is abandoned, so a site that never answers frees its place
// (All Sites reads four at a time) and its view says so.
const SITE_TIMEOUT_MS = 20000;

// The site did not answer in time. A NetworkError, so the stored answer and
// the site-down banner stand in for it as they do for a dropped connection.
export class TimeoutError extends NetworkError {
  constructor(ms) {
    super(new Error('The site did not answer in ' + Math.round(ms / 1000) + ' s.'));
    this.name = 'TimeoutError';
  }
}

export function isAuthError(err) {
  return err instanceof AuthError;
}

// Pairs in the record's own key order, each side percent-encoded.
export function buildQuery(params) {
  if (!params) return '';
  const pairs = Object.keys(params).map((k) => encodeURIComponent(k) + '=' + encodeURIComponent(String(params[k])));
  return pairs.length ? '?' + pairs.join('&') : '';
}

export function siteAddress(site, endpoint, params) {
  return site.siteUrl + REST_PREFIX + endpoint + buildQuery(params);
}

// Accept when the answer is read as JSON; the site's own Basic credentials
// when it has any; Content-Type with a body.
export function requestHeaders(site, { json = true, body = false } = {}) {
  const headers = {};
  if (body) headers['Content-Type'] = 'application/json';
  if (json) headers.Accept = 'application/json';
  if (site.credentials) headers.Authorization = 'Basic ' + site.credentials;
  return headers;
}

// The plugin wraps answers as {ok: true, data}; anything else is used whole.
export function unwrapEnvelope(body) {
  if (body && typeof body === 'object' && body.ok === true && 'data' in body) return body.data;
  return body;
}

function isEnvelope(body) {
  return Boolean(body && typeof body === 'object' && body.ok === true && 'data' in body);
}

// Basic credentials: Base64 of "user:password" (UTF-8 bytes, which equals the
// one-byte-per-character form for the ASCII WordPress uses).
export function basicCredentials(username, password) {
  const bytes = new TextEncoder().encode(username + ':' + password);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
}

export function hostname(address) {
  try {
    return new URL(address).hostname;
  } catch {
    return address;
  }
}

function checkStatus(res) {
  if (res.status === 401 || res.status === 403) throw new AuthError(res.status);
  if (res.status < 200 || res.status > 299) throw new HttpError(res.status);
}

// Bodies shorter than this are parsed whole: a 1,000-row list is about
// 70 kB, and parsing half a megabyte takes a few milliseconds.
const CUT_FROM_CHARS = 500000;

// The body as JSON, refused past the size ceiling: by its declared length
// before reading, else by what arrived. A large body of a statistics answer
// has its long lists cut before it is parsed (the lengths sent are kept in
// the answer's record, for the check to report).
async function boundedJson(res, endpoint) {
  const declared = Number(res.headers && res.headers.get && res.headers.get('Content-Length'));
  if (declared > MAX_ANSWER_CHARS) {
    if (res.body) res.body.cancel().catch(() => {});
    throw new AnswerTooLargeError();
  }
  const text = await res.text();
  if (text.length > MAX_ANSWER_CHARS) throw new AnswerTooLargeError();
  if (text.length < CUT_FROM_CHARS) return JSON.parse(text);
  const cut = await cutLongLists(text, (path) => listCeiling(endpoint, path));
  const body = JSON.parse(cut.text);
  for (const { path, sent } of cut.cuts) keepSentLength(body, path, sent);
  return body;
}

// Records that the list at `path` was sent with `sent` elements, in the
// record holding it (the answer's record, or its envelope's data).
function keepSentLength(body, path, sent) {
  let holder = body;
  for (const key of path.slice(0, -1)) holder = holder && typeof holder === 'object' ? holder[key] : null;
  if (!holder || typeof holder !== 'object' || Array.isArray(holder) || path.length === 0) return;
  const known = holder[CUT_KEY] && typeof holder[CUT_KEY] === 'object' ? holder[CUT_KEY] : {};
  holder[CUT_KEY] = { ...known, [path[path.length - 1]]: sent };
}

// How the answer is read:
//   'data'     status checked, JSON, the envelope's data (any other JSON whole)
//   'envelope' status checked, JSON that must be an envelope; its data
//   'body'     JSON at any status, whole (answers that carry their own verdict)
//   'file'     status checked, the Response itself, sent without Accept
const READERS = {
  data: async (res, endpoint) => { checkStatus(res); return unwrapEnvelope(await boundedJson(res, endpoint)); },
  envelope: async (res, endpoint) => {
    checkStatus(res);
    const body = await boundedJson(res, endpoint);
    if (!isEnvelope(body)) throw new Error('answer without data');
    return body.data;
  },
  body: (res) => res.json(),
  file: (res) => { checkStatus(res); return res; },
};

// site: {siteUrl, credentials}. Rejects with AuthError, HttpError,
// NetworkError, or the parse error of a body that is not JSON. The request
// is sent before the first await, so callers keep their request order.
// live: the answer must come from the site now; the request goes out with
// the "no-store" cache mode, which the offline worker leaves to the network
// (files are always read so).
export async function siteRequest(site, endpoint, { method = 'GET', params, body, read = 'data', live = false, timeoutMs = SITE_TIMEOUT_MS } = {}) {
  const init = { headers: requestHeaders(site, { json: read !== 'file', body: body !== undefined }) };
  if (live || read === 'file') init.cache = 'no-store';
  if (method !== 'GET') init.method = method;
  if (body !== undefined) init.body = JSON.stringify(body);
  const abort = new AbortController();
  init.signal = abort.signal;
  let timedOut = false;
  const timer = setTimeout(() => { timedOut = true; abort.abort(); }, timeoutMs);
  try {
    let res;
    try {
      res = await fetch(siteAddress(site, endpoint, params), init);
    } catch (err) {
      throw timedOut ? new TimeoutError(timeoutMs) : new NetworkError(err);
    }
    try {
      return await READERS[read](res, endpoint);
    } catch (err) {
      // A body cut off by the time limit is a timeout, not a parse error.
      if (timedOut) throw new TimeoutError(timeoutMs);
      throw err;
    }
  } finally {
    // A file's body is read by the caller, for as long as the download takes.
    clearTimeout(timer);
  }
}
