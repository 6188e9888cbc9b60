// The one mutable record of the page, the storage keys, and the storage
// primitives every writer goes through.

export const KEYS = {
  sites: 'tgl_sites',
  active: 'tgl_active',
  period: 'tgl_period',
  dateFrom: 'tgl_date_from',
  dateTo: 'tgl_date_to',
  aiProvider: 'tgl_ai_provider',
  dataCache: 'tgl_dc_',
  compat: 'tgl_compat_',
  pluginVersion: 'tgl_pv_',
  pluginChannel: 'tgl_channel_',
  chat: 'tgl_chat_',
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
  charts: new Map(),
  cache: {},
  connState: 'online',
  navOpen: false,
  channel: 'stable',
};

// The active site as a site record for the site client.
export function activeSite() {
  return { siteUrl: state.siteUrl, credentials: state.credentials };
}

// Plain stored values are JSON arrays or objects; anything else non-empty,
// white space alone included, is vault text.
export function _isEncrypted(value) {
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

// Data cache keys, oldest entry first; entries whose record cannot be read
// count as oldest.
function cacheKeysOldestFirst(ls) {
  const entries = [];
  for (let i = 0; i < ls.length; i++) {
    const key = ls.key(i);
    if (!key || !key.startsWith(KEYS.dataCache)) continue;
    let ts = -Infinity;
    try {
      const rec = JSON.parse(ls.getItem(key));
      if (rec && Number.isFinite(rec.ts)) ts = rec.ts;
    } catch {
      // Unreadable entries go first.
    }
    entries.push({ key, ts });
  }
  entries.sort((a, b) => a.ts - b.ts);
  return entries.map((e) => e.key);
}

// Writes one value. When the storage area is full, the oldest data cache
// entries are evicted one by one until the write fits, so sites, settings and
// chat histories are never lost to cached statistics. Throws the quota error
// only when even an empty data cache leaves no room.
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

// The persistent data cache is best-effort: a write that does not fit is dropped.
export function dcSet(key, data) {
  try {
    storeSet(KEYS.dataCache + key, JSON.stringify({ ts: Date.now(), d: data }));
  } catch {
    // Cache only.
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
  if (_isEncrypted(raw)) return current === undefined ? absent : current;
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
  state.period = storeGet(KEYS.period) || '30d';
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
  state.dateFrom = storeGet(KEYS.dateFrom) || '';
  state.dateTo = storeGet(KEYS.dateTo) || '';
  syncActiveState();
}

export function syncActiveState() {
  let site = state.sites.find((s) => s && s.id === state.activeId);
  if (!site && state.sites.length) {
    site = state.sites[0];
    state.activeId = site.id;
  }
  state.siteUrl = (site && site.siteUrl) || '';
  state.credentials = (site && site.credentials) || '';
  state.cache = {};
}

export function clearAllSites() {
  state.sites = [];
  state.activeId = '';
  state.siteUrl = '';
  state.credentials = '';
  state.cache = {};
  storeRemove(KEYS.sites);
  storeRemove(KEYS.active);
}
