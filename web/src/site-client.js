// The one way to talk to a site's plugin: the address under its REST root,
// the headers, the query, the status rules and the answer envelope. Every
// caller passes the site it means, so nothing has to be swapped into the
// state record to reach a site that is not the active one.

import { MAX_ANSWER_CHARS, AnswerTooLargeError, UnreadableAnswerError, CUT_KEY, listCeiling } from './answers.js';
import { cutLongLists, TooDeepError } from './list-cut.js';
import { KEYS, storeGet, storeSet } from './state.js';
import { settledAddress, redirectedBase } from './site-moves.js';

const REST_PREFIX = '/wp-json/tgl/v1/';
// WordPress's "Plain" permalink setting has no /wp-json/ path (a 404 page,
// often behind a redirect, without CORS headers); its REST root is the
// query form, which answers under every setting.
const QUERY_PREFIX = '/?rest_route=/tgl/v1/';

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

// WordPress's REST server answered, but has no such route: the plugin is
// not active (or not installed). Its message is for the user as it stands.
export class NoRouteError extends HttpError {
  constructor() {
    super(404);
    this.name = 'NoRouteError';
    this.message = 'The Tallyglass plugin does not answer on this site. Check that it is installed and active in WordPress.';
    this.plain = true;
  }
}

// The request got no answer at all. It stays a TypeError with the platform's
// own text, as the platform's network failure is, so messages read the same.
export class NetworkError extends TypeError {
  constructor(cause) {
    super(cause && cause.message ? cause.message : String(cause), { cause });
  }
}

// How long a site may take to answer one request (headers, body and the
// scan before the parse): past it the request is abandoned, so a site that
// never answers frees its place (All Sites reads four at a time) and its view
// says so.
const SITE_TIMEOUT_MS = 20000;

// A file (the export) may take longer as a whole, as long as it keeps coming:
// its headers, and each piece of its body after the last, within the read's
// limit, and the whole within this one, which also ends a trickle.
const FILE_TIMEOUT_MS = 300000;

// Bytes of a file read at most. It is held whole before it is saved; a year
// of raw events of a busy site stays well below.
const MAX_FILE_BYTES = 256 * 1024 * 1024;

// The site did not answer in time. A NetworkError, so the stored answer and
// the site-down banner stand in for it as they do for a dropped connection.
export class TimeoutError extends NetworkError {
  constructor(ms) {
    super(new Error('The site did not answer in ' + Math.round(ms / 1000) + ' s.'));
    this.name = 'TimeoutError';
  }
}

// The answer came from another origin than the one asked: the site's
// address redirects there, and its credentials were dropped on the way.
class RedirectedError extends NetworkError {
  constructor(base) {
    super(new Error('The site answered from another address.'));
    this.name = 'RedirectedError';
    this.base = base;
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

// The address a read is known by (cache keys): always under /wp-json/.
export function siteAddress(site, endpoint, params) {
  return site.siteUrl + REST_PREFIX + endpoint + buildQuery(params);
}

// Site address → true once the query form has answered for it where
// /wp-json/ did not; kept in storage (tgl_rest_root_<address>) across starts.
const queryRoot = new Map();

function usesQueryRoot(site) {
  if (!queryRoot.has(site.siteUrl)) queryRoot.set(site.siteUrl, storeGet(KEYS.restRoot + site.siteUrl) === 'query');
  return queryRoot.get(site.siteUrl);
}

function rememberQueryRoot(site) {
  queryRoot.set(site.siteUrl, true);
  try {
    storeSet(KEYS.restRoot + site.siteUrl, 'query');
  } catch {
    // Memory holds it for this start.
  }
}

// Sites asked in the query form this start without a REST answer: a site
// that is down costs that one request more, not one per read.
const queryTried = new Set();

// Sites whose address redirects: the address asked → where the site
// answers; and per address, the one check this start of where it is now.
const movedTo = new Map();
const moveChecks = new Map();
const moves = [];
let moveListener = null;

// `listener(from, to)` hears each address found to have moved, those found
// before it listened first.
export function onSiteMoved(listener) {
  moveListener = listener;
  for (const [from, to] of moves.splice(0)) listener(from, to);
}

function siteMovedTo(from, to) {
  if (moveListener) moveListener(from, to);
  else moves.push([from, to]);
}

// Forgets what was learnt in memory (tests; storage is theirs to clear).
export function forgetRestRoots() {
  queryRoot.clear();
  queryTried.clear();
  movedTo.clear();
  moveChecks.clear();
  moves.length = 0;
  moveListener = null;
}

// The address a request goes to: under /wp-json/, or in the query form for
// a site that answers only there.
export function requestAddress(site, endpoint, params, query = usesQueryRoot(site)) {
  if (!query) return siteAddress(site, endpoint, params);
  const q = buildQuery(params);
  return site.siteUrl + QUERY_PREFIX + endpoint + (q ? '&' + q.slice(1) : '');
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

// A 404 is read: WordPress's own "rest_no_route" says the REST root works
// but the plugin does not answer; any other 404 is a page, not the REST server.
async function refuseNotFound(res, limit) {
  let code = '';
  try {
    const body = JSON.parse(await boundedText(res, limit));
    code = body && typeof body === 'object' ? body.code : '';
  } catch {
    // Not JSON: a page.
  }
  throw code === 'rest_no_route' ? new NoRouteError() : new HttpError(404);
}

// Synchronous but for a 404, whose body is read first: a body that never
// ends must meet the time limit's abort already being read.
function settleStatus(res, limit) {
  if (res.status === 401 || res.status === 403) throw new AuthError(res.status);
  if (res.status === 404) return refuseNotFound(res, limit);
  if (res.status < 200 || res.status > 299) throw new HttpError(res.status);
  return undefined;
}

// Bodies shorter than this keep their lists for the answer check to cut: a
// 1,000-row list is about 70 kB, and parsing half a megabyte takes a few
// milliseconds. Every body is scanned for its depth before the parse.
const CUT_FROM_CHARS = 500000;

const noCeiling = () => Infinity;

// The body's pieces as they arrive, each handed to `take`, which may refuse
// more; `limit.progress()` after each. A body the platform gives only whole
// (no stream) is one piece.
async function eachPiece(res, limit, take, whole) {
  if (!res.body || typeof res.body.getReader !== 'function') {
    take(await whole());
    return;
  }
  const reader = res.body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      limit.progress();
      take(value);
    }
  } catch (err) {
    reader.cancel().catch(() => {});
    throw err;
  }
}

function declaredLength(res) {
  return Number(res.headers && res.headers.get && res.headers.get('Content-Length'));
}

function refuseEarly(res, err) {
  if (res.body) res.body.cancel().catch(() => {});
  throw err;
}

// The body as text, refused past the size ceiling: by its declared length
// before reading, else as soon as more has arrived.
async function boundedText(res, limit) {
  if (declaredLength(res) > MAX_ANSWER_CHARS) refuseEarly(res, new AnswerTooLargeError());
  const decoder = new TextDecoder();
  const parts = [];
  let chars = 0;
  const keep = (part) => {
    chars += part.length;
    if (chars > MAX_ANSWER_CHARS) throw new AnswerTooLargeError();
    parts.push(part);
  };
  await eachPiece(res, limit, (piece) => keep(typeof piece === 'string' ? piece : decoder.decode(piece, { stream: true })), () => res.text());
  keep(decoder.decode());
  return parts.join('');
}

// The body as JSON, read through boundedText. A body nested deeper than any
// answer is refused before it is parsed; a large body of a statistics answer
// has its long lists cut first (the lengths sent are kept in the answer's
// record, for the check to report). The scan ends with the time limit.
async function boundedJson(res, endpoint, limit) {
  const text = await boundedText(res, limit);
  const ceilingOf = text.length < CUT_FROM_CHARS ? noCeiling : (path) => listCeiling(endpoint, path);
  return parseJson(text, endpoint, ceilingOf, limit.signal);
}

// A site's JSON text parsed, refused as unreadable when nested deeper than
// any answer is (named by its endpoint), with the lists past `ceilingOf` cut
// first; the scan ends when `signal` aborts.
export async function parseJson(text, endpoint, ceilingOf = noCeiling, signal = null) {
  let cut;
  try {
    cut = await cutLongLists(text, ceilingOf, { signal });
  } catch (err) {
    if (err instanceof TooDeepError) throw new UnreadableAnswerError(endpoint + ' (' + err.message + ')');
    throw err;
  }
  const body = JSON.parse(cut.text);
  for (const { path, sent } of cut.cuts) keepSentLength(body, path, sent);
  return body;
}

// The file's bytes as a Blob of the type it was sent with, refused past the
// file ceiling.
async function boundedFile(res, limit) {
  const tooLarge = () => new Error('The site sent a larger file than this app saves (over ' + Math.round(MAX_FILE_BYTES / 1048576) + ' MB).');
  if (declaredLength(res) > MAX_FILE_BYTES) refuseEarly(res, tooLarge());
  const pieces = [];
  let bytes = 0;
  await eachPiece(res, limit, (piece) => {
    bytes += piece.size !== undefined ? piece.size : piece.byteLength;
    if (bytes > MAX_FILE_BYTES) throw tooLarge();
    pieces.push(piece);
  }, () => res.blob());
  const type = (res.headers && res.headers.get && res.headers.get('Content-Type')) || '';
  return new Blob(pieces, { type });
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

// How the answer is read (every body within the time limit and its ceiling):
//   'data'     status checked, JSON, the envelope's data (any other JSON whole)
//   'envelope' status checked, JSON that must be an envelope; its data
//   'body'     JSON at any status, whole (answers that carry their own verdict)
//   'file'     status checked, the body's bytes as a Blob, sent without Accept
const READERS = {
  data: async (res, endpoint, limit) => {
    const notFound = settleStatus(res, limit);
    if (notFound) await notFound;
    return unwrapEnvelope(await boundedJson(res, endpoint, limit));
  },
  envelope: async (res, endpoint, limit) => {
    const notFound = settleStatus(res, limit);
    if (notFound) await notFound;
    const body = await boundedJson(res, endpoint, limit);
    if (!isEnvelope(body)) throw new Error('answer without data');
    return body.data;
  },
  body: (res, endpoint, limit) => boundedJson(res, endpoint, limit),
  file: async (res, _endpoint, limit) => {
    const notFound = settleStatus(res, limit);
    if (notFound) await notFound;
    return boundedFile(res, limit);
  },
};

// The time limits of one request: the whole within `wholeMs`, and, when
// `quietMs` is given, never longer than that without a piece of the answer.
// Past either the request is aborted; `expired` is the limit that ended it.
function timeLimit(abort, wholeMs, quietMs) {
  const limit = { signal: abort.signal, expired: 0, progress: () => {} };
  const end = (ms) => {
    if (limit.expired) return;
    limit.expired = ms;
    abort.abort();
  };
  const timers = [setTimeout(() => end(wholeMs), wholeMs)];
  if (quietMs) {
    timers.push(setTimeout(() => end(quietMs), quietMs));
    limit.progress = () => {
      clearTimeout(timers[1]);
      timers[1] = setTimeout(() => end(quietMs), quietMs);
    };
  }
  limit.stop = () => { for (const t of timers) clearTimeout(t); };
  return limit;
}

// site: {siteUrl, credentials}. Rejects with AuthError, HttpError,
// NetworkError (TimeoutError past the time limit), a plain refusal of a body
// too large or nested too deep, or the parse error of a body that is not
// JSON. The request is sent before the first await, so callers keep their
// request order. live: the answer must come from the site now; the request
// goes out with the "no-store" cache mode, which the offline worker leaves to
// the network (files are always read so). A file gets `timeoutMs` for its
// headers and for each pause in its body, and FILE_TIMEOUT_MS in all.
// A site whose /wp-json/ is no REST server (notTheRestServer) is asked once
// more in the query form; where WordPress answers there, even to refuse, the
// site is read there from then on.
// A site that gives no answer at its address (or answers from another
// origin, where its credentials did not go) is asked once where it lives
// now (site-moves.js); when it names another address, the request goes
// there, and so does every later one, and the listener hears of it.
export function siteRequest(site, endpoint, options = {}) {
  const asked = movedTo.has(site.siteUrl) ? { ...site, siteUrl: movedTo.get(site.siteUrl) } : site;
  return requestAtRoot(asked, endpoint, options).catch(async (err) => {
    if (!(err instanceof NetworkError) || err instanceof TimeoutError) throw err;
    // Requests failing together wait for the one check.
    let check = moveChecks.get(asked.siteUrl);
    const first = !check;
    if (first) {
      check = settledAddress(asked.siteUrl, err instanceof RedirectedError ? err.base : '');
      moveChecks.set(asked.siteUrl, check);
    }
    const settled = await check;
    if (!settled) throw err;
    if (first) {
      movedTo.set(site.siteUrl, settled);
      movedTo.set(asked.siteUrl, settled);
      siteMovedTo(site.siteUrl, settled);
    }
    return requestAtRoot({ ...site, siteUrl: settled }, endpoint, options);
  });
}

async function requestAtRoot(site, endpoint, options) {
  const onQueryRoot = usesQueryRoot(site);
  const first = sendRequest(site, endpoint, options, onQueryRoot);
  if (onQueryRoot) return first;
  try {
    return await first;
  } catch (err) {
    if (!notTheRestServer(err) || queryTried.has(site.siteUrl)) throw err;
    queryTried.add(site.siteUrl);
    let answer;
    try {
      answer = await sendRequest(site, endpoint, options, true);
    } catch (again) {
      // The REST server answered there, if only to refuse: that root works.
      if (again instanceof AuthError || again instanceof NoRouteError) rememberQueryRoot(site);
      throw again instanceof AuthError || again instanceof NoRouteError ? again : err;
    }
    rememberQueryRoot(site);
    return answer;
  }
}

// A failure that may be /wp-json/ missing rather than the site: no answer a
// page could read (a redirect or a 404 page without CORS headers), a 404
// page, or a body that is not JSON. A time limit passed is the site's.
function notTheRestServer(err) {
  if (err instanceof TimeoutError || err instanceof RedirectedError) return false;
  if (err instanceof NoRouteError) return false;
  return err instanceof NetworkError || err instanceof SyntaxError || (err instanceof HttpError && err.status === 404);
}

async function sendRequest(site, endpoint, { method = 'GET', params, body, read = 'data', live = false, timeoutMs = SITE_TIMEOUT_MS }, onQueryRoot) {
  const init = { headers: requestHeaders(site, { json: read !== 'file', body: body !== undefined }) };
  if (live || read === 'file') init.cache = 'no-store';
  if (method !== 'GET') init.method = method;
  if (body !== undefined) init.body = JSON.stringify(body);
  const abort = new AbortController();
  init.signal = abort.signal;
  const limit = read === 'file' ? timeLimit(abort, FILE_TIMEOUT_MS, timeoutMs) : timeLimit(abort, timeoutMs);
  const address = requestAddress(site, endpoint, params, onQueryRoot);
  try {
    let res;
    try {
      res = await fetch(address, init);
    } catch (err) {
      throw limit.expired ? new TimeoutError(limit.expired) : new NetworkError(err);
    }
    limit.progress();
    if (res.redirected && typeof res.url === 'string' && new URL(res.url, address).origin !== new URL(address).origin) {
      if (res.body) res.body.cancel().catch(() => {});
      throw new RedirectedError(redirectedBase(site.siteUrl, address, res.url));
    }
    const copy = offlineCopyOf(res);
    let answer;
    try {
      answer = await READERS[read](res, endpoint, limit);
    } catch (err) {
      // A body cut off, or a scan ended, by the time limit is a timeout.
      if (limit.expired) throw new TimeoutError(limit.expired);
      throw err;
    }
    if (copy) throw Object.assign(new NetworkError(new TypeError('Failed to fetch')), { offlineCopy: { data: answer, ts: copy.ts } });
    return answer;
  } finally {
    limit.stop();
  }
}

// The offline worker answers a read the network failed from the copy it
// kept, marked so: the site did not answer. The copy rides on the
// NetworkError, for a caller with nothing better to show.
function offlineCopyOf(res) {
  const headers = res.headers && typeof res.headers.get === 'function' ? res.headers : null;
  if (!headers || headers.get('X-Tgl-Offline-Copy') !== '1') return null;
  const ts = Number(headers.get('X-Tgl-Kept-At'));
  return { ts: Number.isFinite(ts) && ts > 0 ? ts : null };
}
