// The one mutable record of the page, the storage keys, and the storage
// primitives every writer goes through.
import { announce, STORES } from './store-events.js';

export const KEYS = {
  sites: 'tgl_sites',
  active: 'tgl_active',
  period: 'tgl_period',
  dateFrom: 'tgl_date_from',
  dateTo: 'tgl_date_to',
  aiProvider: 'tgl_ai_provider',
  dataCache: 'tgl_dc_',
  // Which data cache entries background reads wrote (a list of their keys).
  dataCacheBackground: 'tgl_background_answers',
  compat: 'tgl_compat_',
  pluginVersion: 'tgl_pv_',
  pluginChannel: 'tgl_channel_',
  chat: 'tgl_chat_',
  notes: 'tgl_notes_',
  recentSites: 'tgl_recent_sites',
  restRoot: 'tgl_rest_root_',
  // The alerts' settings and remembered ids (alerts/prefs.js), sealed as notes are.
  alerts: 'tgl_alerts_',
};

export const state = {
  sites: [],
  activeId: '',
  siteUrl: '',
  credentials: '',
  period: '30d',
  dateFrom: '',
  dateTo: '',
  view: 'overview',
  connState: 'online',
  channel: 'stable',
  aiProvider: null,
  // Site id → its notes as read (or decrypted at unlock) from tgl_notes_<id>.
  notes: {},
  // Key → the alerts' stored value as read (or decrypted at unlock).
  alertStore: {},
};

// Writers the site records, the vault and the AI settings share: a site list
// is always a list, a provider record an object or null.
export function setSites(list) {
  state.sites = Array.isArray(list) ? list : [];
}

export function setActiveId(id) {
  state.activeId = typeof id === 'string' ? id : '';
}

export function setAiProvider(record) {
  state.aiProvider = record && typeof record === 'object' ? record : null;
}

export function setNotes(bySite) {
  state.notes = bySite && typeof bySite === 'object' ? bySite : {};
}

export function setAlertStore(byKey) {
  state.alertStore = byKey && typeof byKey === 'object' ? byKey : {};
}

// The stores' memory-only writers, announced: a list put back after a refused
// save, a site's notes as now held (undefined: none held).
export function holdSites(list) {
  setSites(list);
  syncActiveState();
  announce(STORES.sites);
}

export function holdNotes(siteId, list) {
  if (!state.notes || typeof state.notes !== 'object') setNotes({});
  if (list === undefined) delete state.notes[siteId];
  else state.notes[siteId] = list;
  announce(STORES.notes, siteId);
}

// A removed site's notes go from storage and memory.
export function forgetNotes(siteId) {
  storeRemove(KEYS.notes + siteId);
  holdNotes(siteId, undefined);
}

// The active site, remembered and announced ('' for none).
export function setActive(id) {
  setActiveId(id);
  storeSet(KEYS.active, state.activeId);
  syncActiveState();
  announce(STORES.active);
}

// The active site as a site record for the site client.
export function activeSite() {
  return { siteUrl: state.siteUrl, credentials: state.credentials };
}

// Plain stored values are JSON arrays or objects; anything else non-empty,
// white space alone included, is vault text.
export function isEncrypted(value) {
  if (typeof value !== 'string' || value === '') return false;
  const first = value.trimStart().charAt(0);
  return first !== '[' && first !== '{';
}

function storage() {
  return globalThis.localStorage;
}

export function storeGet(key) {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

// The stored keys that start with prefix (a site's notes, for instance).
export function storeKeys(prefix) {
  const out = [];
  try {
    const ls = storage();
    for (let i = 0; i < ls.length; i++) {
      const key = ls.key(i);
      if (key && key.startsWith(prefix)) out.push(key);
    }
  } catch {
    // Storage that cannot be reached holds no keys.
  }
  return out;
}

export function storeRemove(key) {
  try {
    storage().removeItem(key);
  } catch {
    // Storage that cannot be reached has nothing to remove.
  }
}

function isQuotaError(err) {
  if (!err) return false;
  return err.name === 'QuotaExceededError' || err.name === 'NS_ERROR_DOM_QUOTA_REACHED' ||
    err.code === 22 || err.code === 1014;
}

// Data cache keys, background reads' answers first, then oldest entry first
// (the index below); entries whose time cannot be read count as oldest.
function cacheKeysOldestFirst(ls) {
  return [...cacheIndex(ls)].sort((a, b) => (a[1].background ? 0 : 1) - (b[1].background ? 0 : 1) || a[1].ts - b[1].ts)
    .map(([key]) => key);
}

// The most text one origin's local storage holds in the engines the app runs
// in, in characters of keys and values: Chromium allows 10 MiB at two bytes a
// character, WebKit 5 MiB at one byte a character of Latin-1 text (two for
// other text), so about 5.2 million characters at best in either.
const STORAGE_MAX_CHARS = 5 * 1024 * 1024;

// Whether a write can never fit, however much of the data cache goes: the
// value beside everything stored outside the cache (but the key's own old
// value) is over what any engine holds.
function neverFits(ls, key, value) {
  let chars = key.length + String(value).length;
  for (let i = 0; i < ls.length && chars <= STORAGE_MAX_CHARS; i++) {
    const k = ls.key(i);
    if (!k || k === key || k.startsWith(KEYS.dataCache)) continue;
    chars += k.length + (ls.getItem(k) || '').length;
  }
  return chars > STORAGE_MAX_CHARS;
}

// Writes one value. When the storage area is full, the oldest data cache
// entries are evicted one by one until the write fits, so sites, settings and
// chat histories are never lost to cached statistics. Throws the quota error
// when even an empty data cache leaves no room, and without evicting
// anything when the value can never fit.
export function storeSet(key, value) {
  const ls = storage();
  let quotaErr;
  try {
    ls.setItem(key, value);
    return;
  } catch (err) {
    if (!isQuotaError(err)) throw err;
    quotaErr = err;
  }
  if (neverFits(ls, key, value)) throw quotaErr;
  for (const victim of cacheKeysOldestFirst(ls)) {
    ls.removeItem(victim);
    try {
      ls.setItem(key, value);
      return;
    } catch (err) {
      if (!isQuotaError(err)) throw err;
    }
  }
  throw quotaErr;
}

// Cached answers are a convenience; the site list, settings and chats are
// not. An origin gets about 5 MB of local storage (WebKit; Chromium 10 MB),
// text counted at two bytes a character, so the answers together keep to half
// of WebKit's share and one answer to a fifth of that: a typical answer is
// 2–20 kB (a year of daily figures, a 100-row table), so the budget holds a
// few hundred of them, and a runaway answer (a site sending 100,000 rows,
// ~7 MB) is never stored and never pushes other answers out.
const DC_BUDGET_BYTES = 2.5 * 1024 * 1024;
const DC_MAX_ANSWER_BYTES = 512 * 1024;
// Reads no view waits for (the alerts' check of every site, every hour: about
// 20 kB a site) keep at most a quarter of the budget, give up their place
// before any view's answer does, and never take one's: with 200 sites they
// would otherwise fill the budget and push out every answer the views need
// offline. Beyond it their answers stay in memory only.
const DC_BACKGROUND_BYTES = DC_BUDGET_BYTES / 4;
// Keys of background answers remembered at most (far more than the quarter holds).
const MAX_BACKGROUND_KEYS = 5000;

function textBytes(key, value) {
  return 2 * (key.length + value.length);
}

// Answers are written as {"ts":<time>,"d":…}: the time is read off the front
// so an index entry never needs the whole answer parsed.
function recordTime(raw) {
  const m = /^\{"ts":(-?\d+(?:\.\d+)?)[,}]/.exec(raw || '');
  return m ? Number(m[1]) : -Infinity;
}

// The site an answer belongs to: its address up to the REST prefix.
function cacheSiteOf(key) {
  const at = key.indexOf('/wp-json/');
  return at < 0 ? key : key.slice(0, at);
}

// The keys of the answers background reads stored, as the list beside the
// cache has them (parsed again only when its text changed); junk reads as none.
let marksRaw = null;
let marks = new Set();

function backgroundMarks(ls) {
  const raw = ls.getItem(KEYS.dataCacheBackground);
  if (raw === marksRaw) return marks;
  marksRaw = raw;
  marks = new Set();
  try {
    const list = JSON.parse(raw || '[]');
    if (Array.isArray(list)) {
      for (const k of list.slice(0, MAX_BACKGROUND_KEYS)) if (typeof k === 'string' && k.startsWith(KEYS.dataCache)) marks.add(k);
    }
  } catch {
    // An unreadable list marks nothing: those answers count as the views'.
  }
  return marks;
}

// Writes the list of background answers the index holds; false when storage
// refused it.
function saveMarks(ls, index) {
  const list = [];
  for (const [k, e] of index) if (e.background) list.push(k);
  const raw = list.length ? JSON.stringify(list) : null;
  if (raw === (marksRaw || null)) return true;
  try {
    if (raw === null) ls.removeItem(KEYS.dataCacheBackground);
    else ls.setItem(KEYS.dataCacheBackground, raw);
  } catch {
    return false;
  }
  marksRaw = raw;
  marks = new Set(list);
  return true;
}

// What the data cache holds, kept in step with storage by key: values are
// read only for keys this page has not seen (another tab's writes).
const dcIndex = new Map();

function cacheIndex(ls) {
  const present = new Set();
  const background = backgroundMarks(ls);
  for (let i = 0; i < ls.length; i++) {
    const key = ls.key(i);
    if (!key || !key.startsWith(KEYS.dataCache)) continue;
    present.add(key);
    if (!dcIndex.has(key)) {
      const raw = ls.getItem(key) || '';
      dcIndex.set(key, { ts: recordTime(raw), bytes: textBytes(key, raw), site: cacheSiteOf(key) });
    }
    dcIndex.get(key).background = background.has(key);
  }
  for (const key of dcIndex.keys()) if (!present.has(key)) dcIndex.delete(key);
  return dcIndex;
}

// The oldest background answer but `key`, or null.
function oldestBackground(index, key) {
  let victim = null;
  for (const [k, e] of index) {
    if (k !== key && e.background && (!victim || e.ts < index.get(victim).ts)) victim = k;
  }
  return victim;
}

// The next answer to give up for a write of `site`'s answer under `key`: the
// oldest one, but never the newest answer another site has, so one site's
// reads can thin out another's offline copies and never wipe them.
function nextVictim(index, key, site) {
  const newestOf = new Map();
  for (const [k, e] of index) {
    const best = newestOf.get(e.site);
    if (!best || e.ts > index.get(best).ts) newestOf.set(e.site, k);
  }
  let victim = null;
  for (const [k, e] of index) {
    if (k === key || (e.site !== site && newestOf.get(e.site) === k)) continue;
    if (!victim || e.ts < index.get(victim).ts) victim = k;
  }
  return victim;
}

let notStoredSaid = false;
function sayNotStored(reason) {
  if (notStoredSaid) return;
  notStoredSaid = true;
  console.info('Tallyglass: ' + reason + ' It is shown, but not kept for offline use.');
}

// Keeps one answer for offline use, within the budget. Best-effort: an answer
// that cannot be kept is not kept (said once, on the console), and the other
// answers stay as they were. Returns whether it was stored. `background`: a
// read no view waits for, kept within its own share and only in the place of
// other background answers (an answer a view stored stays the view's).
export function dcSet(key, data, now = Date.now(), { background = false } = {}) {
  const ls = storage();
  const full = KEYS.dataCache + key;
  let value;
  try {
    value = JSON.stringify({ ts: now, d: data });
    if (value === undefined) return false;
  } catch {
    return false;
  }
  const bytes = textBytes(full, value);
  if (bytes > DC_MAX_ANSWER_BYTES) {
    sayNotStored('An answer larger than ' + DC_MAX_ANSWER_BYTES / 1024 + ' kB arrived.');
    return false;
  }
  const site = cacheSiteOf(full);
  let index;
  try {
    index = cacheIndex(ls);
  } catch {
    return false;
  }
  const old = index.get(full);
  const asBackground = background && !(old && !old.background);
  const stored = keepWithin(ls, index, { full, value, bytes, site, now, background, asBackground });
  if (saveMarks(ls, index) || !stored || !asBackground) return stored;
  // Unmarked, it would pass for a view's answer at the next start.
  index.delete(full);
  try {
    ls.removeItem(full);
  } catch {
    // Left as it is: counted as a view's answer.
  }
  return false;
}

// dcSet's write: answers evicted (background ones first; for a background
// read, only those) until it fits in the budget and, for a background
// answer, in the background share.
function keepWithin(ls, index, { full, value, bytes, site, now, background, asBackground }) {
  let total = 0;
  let backgroundTotal = 0;
  for (const [k, e] of index) {
    if (k === full) continue;
    total += e.bytes;
    if (e.background) backgroundTotal += e.bytes;
  }
  for (;;) {
    if (total + bytes <= DC_BUDGET_BYTES && (!asBackground || backgroundTotal + bytes <= DC_BACKGROUND_BYTES)) {
      try {
        ls.setItem(full, value);
        index.set(full, { ts: now, bytes, site, background: asBackground });
        return true;
      } catch (err) {
        if (!isQuotaError(err)) return false;
      }
    }
    const victim = oldestBackground(index, full) || (background ? null : nextVictim(index, full, site));
    if (!victim) {
      sayNotStored('The offline copy is full.');
      return false;
    }
    const gone = index.get(victim);
    total -= gone.bytes;
    if (gone.background) backgroundTotal -= gone.bytes;
    index.delete(victim);
    try {
      ls.removeItem(victim);
    } catch {
      return false;
    }
  }
}

export function dcGet(key) {
  const raw = storeGet(KEYS.dataCache + key);
  if (raw == null) return null;
  try {
    const rec = JSON.parse(raw);
    return rec && rec.d !== undefined ? rec.d : null;
  } catch {
    return null;
  }
}

// Reads one of the two vault-capable keys: plain JSON is parsed, vault text
// keeps what the unlock step already placed in memory.
function loadVaultable(key, current, absent) {
  const raw = storeGet(key);
  if (raw == null) return absent;
  if (isEncrypted(raw)) return current === undefined ? absent : current;
  try {
    return JSON.parse(raw);
  } catch {
    return absent;
  }
}

export function loadStoredSites() {
  const sites = loadVaultable(KEYS.sites, state.sites, []);
  state.sites = Array.isArray(sites) ? sites : [];
  state.activeId = storeGet(KEYS.active) || '';
  const ai = loadVaultable(KEYS.aiProvider, state.aiProvider, null);
  state.aiProvider = ai && typeof ai === 'object' ? ai : null;
  if (state.aiProvider) {
    const p = state.aiProvider;
    if (p.voiceInput === undefined) p.voiceInput = false;
    if (p.voiceOutput === undefined) p.voiceOutput = false;
    if (!p.voiceLang) p.voiceLang = 'en-US';
    if (!p.voiceSpeed) p.voiceSpeed = 1.0;
    if (p.autoSpeak === undefined) p.autoSpeak = false;
  }
  syncActiveState();
  announce(STORES.sites);
  announce(STORES.aiProvider);
}

export function syncActiveState() {
  let site = state.sites.find((s) => s && s.id === state.activeId);
  if (!site && state.sites.length) {
    site = state.sites[0];
    state.activeId = site.id;
  }
  state.siteUrl = (site && site.siteUrl) || '';
  state.credentials = (site && site.credentials) || '';
}

export function clearAllSites() {
  state.sites = [];
  state.activeId = '';
  state.siteUrl = '';
  state.credentials = '';
  storeRemove(KEYS.sites);
  storeRemove(KEYS.active);
  // Notes belong to the sites: they go with the list.
  setNotes({});
  for (const key of storeKeys(KEYS.notes)) storeRemove(key);
  storeRemove(KEYS.recentSites);
  // So do the alerts' settings and what was seen and dismissed.
  setAlertStore({});
  for (const key of storeKeys(KEYS.alerts)) storeRemove(key);
  announce(STORES.sites);
  announce(STORES.active);
  announce(STORES.notes);
}
