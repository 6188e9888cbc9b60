// Reads for the views: the site client with two caches on top (memory and
// the tgl_dc_ storage cache) in the one read every statistics read goes
// through, and the connection state. It draws
// nothing: the state goes to whoever registered to show it.
import { state, dcSet, storeGet, KEYS } from './state.js';
import { siteRequest, siteAddress, NetworkError } from './site-client.js';
import { normalizeAnswer } from './answers.js';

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

// The offline worker's copy a failed read carries, checked as a stored
// answer is, for when this page kept none of its own.
function workerCopy(err, endpoint, params, check) {
  const copy = err && err.offlineCopy;
  if (!copy || copy.data === undefined || copy.data === null) return null;
  try {
    return { data: endpoint === undefined ? copy.data : check(normalizeAnswer(endpoint, copy.data, params)), ts: copy.ts };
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
  return { data: memory.get(url), fetchedAt: sources.get(url).ts, fromStorage: false, fromMemory: true, error };
}

const asIs = (data) => data;

// Answers this page read, by address. They belong to the active site as it
// was when they were read: another site, address or login empties them.
const memory = new Map();
let memoryOwner = '';

function memoryNow() {
  const owner = [state.activeId, state.siteUrl, state.credentials].join('\u0000');
  if (owner !== memoryOwner) {
    memory.clear();
    memoryOwner = owner;
  }
  return memory;
}

// Empties the memory cache, so the next read of every address asks the site.
export function clearCache() {
  memory.clear();
}

// The answer the memory cache holds for an address, if any.
export function memoryAnswer(url) {
  return memoryNow().get(url);
}

// The answer last kept for an address (memory, else storage) as it was
// kept, unchecked: a hint of what the site is about to answer, never shown.
export function keptAnswer(url) {
  if (memoryNow().has(url)) return memoryNow().get(url);
  const stored = storedAnswer(url);
  return stored ? stored.data : null;
}

// Every statistics read: one endpoint of a site with the params exactly as
// given, answered from memory, else from the site (checked, then kept in
// memory and in storage). When the read fails, the stored answer stands in
// for it if it still passes the check: on a dropped connection only
// (fallback "network"), or on any failure (fallback "any"). `check` may
// refuse a checked answer the caller cannot use (it throws). `background`:
// a read no view waits for, whose answer keeps to the storage cache's
// background share and never takes a view's answer's place there.
// Resolves to { data, fetchedAt, fromStorage, fromMemory, error }, where
// error is the failure a kept answer stands in for.
export async function readCached(site, endpoint, params, { fallback = 'network', check = asIs, background = false } = {}) {
  const url = siteAddress(site, endpoint, params);
  if (memoryNow().has(url)) return memoryHit(url);
  let data;
  try {
    data = check(normalizeAnswer(endpoint, await siteRequest(site, endpoint, { params }), params));
  } catch (err) {
    if (fallback !== 'any' && !(err instanceof NetworkError)) throw err;
    // Another read of the same address may have answered meanwhile.
    if (memoryNow().has(url)) return memoryHit(url, err);
    const stored = storedAnswer(url, endpoint, params, check) || workerCopy(err, endpoint, params, check);
    if (!stored) throw err;
    const ts = stored.ts !== null ? stored.ts : Date.now();
    noteSource(url, ts, true);
    return { data: stored.data, fetchedAt: ts, fromStorage: true, fromMemory: false, error: err };
  }
  const ts = Date.now();
  dcSet(url, data, ts, { background });
  memoryNow().set(url, data);
  noteSource(url, ts, false);
  return { data, fetchedAt: ts, fromStorage: false, fromMemory: false, error: undefined };
}

// The address of a read, which is also its cache key.
export function apiUrl(site, endpoint, params) {
  return siteAddress(site, endpoint, params);
}

// The connection state: "offline", "site-down" or null (online). The
// listener shows it and answers false when it cannot (a page without the
// banners), which leaves the state as it was.
let connectionShown = () => true;

export function onConnectionChange(fn) {
  connectionShown = fn;
}

export function setConnection(type, siteUrl) {
  if (connectionShown(type, siteUrl) === false) return;
  state.connState = type || 'online';
}

function browserOffline() {
  return Boolean(globalThis.navigator && navigator.onLine === false);
}

// A read no drawing wants any more: its answer (kept in the caches) is not
// handed out and says nothing of the connection.
export class UnwantedReadError extends Error {
  constructor() {
    super('the drawing that asked for this read was replaced');
    this.name = 'UnwantedReadError';
  }
}

// One endpoint of a site with the params as given, for a drawing on screen:
// the connection state reported, unless `wanted()` turned false while the
// answer travelled.
export async function readReported(site, endpoint, params, wanted = () => true) {
  let got;
  try {
    got = await readCached(site, endpoint, params);
  } catch (err) {
    if (!wanted()) throw new UnwantedReadError();
    if (err instanceof NetworkError) setConnection(browserOffline() ? 'offline' : 'site-down', site.siteUrl);
    throw err;
  }
  if (!wanted()) throw new UnwantedReadError();
  if (got.error) setConnection(browserOffline() ? 'offline' : 'site-down', site.siteUrl);
  else if (!got.fromMemory && state.connState === 'site-down') setConnection(null);
  return got.data;
}
