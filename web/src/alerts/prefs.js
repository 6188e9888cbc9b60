// The alerts' stored values, under tgl_alerts_<name> and written as the
// notes are (vault text while a passphrase is held, plain JSON otherwise,
// never plain text over vault text): whether notifications are on
// (tgl_alerts_notify), the day each site was last notified
// (tgl_alerts_notified), whether the desktop program keeps checking with its
// window closed (tgl_alerts_background), each site's alerts on or off and its sensitivity
// (tgl_alerts_sites), and the ids known at the last check, seen in the view
// and dismissed (tgl_alerts_ids). Every value read from storage is checked;
// one that is not ours reads as the default.
import { state, KEYS, storeGet, storeSet, isEncrypted, setAlertStore } from '../state.js';
import { sealFor } from '../vault/seal.js';
import { SENSITIVITIES } from './detect.js';

const NOTIFY = 'notify';
const NOTIFIED = 'notified';
const BACKGROUND = 'background';
const SITES = 'sites';
const IDS = 'ids';

function held() {
  if (!state.alertStore || typeof state.alertStore !== 'object') setAlertStore({});
  return state.alertStore;
}

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The value under tgl_alerts_<name>: what memory holds, else storage's plain
// JSON (vault text not yet opened reads as none).
function read(name) {
  const store = held();
  if (Object.hasOwn(store, name)) return store[name];
  const raw = storeGet(KEYS.alerts + name);
  let value = null;
  if (raw != null && !isEncrypted(raw)) {
    try {
      value = JSON.parse(raw);
    } catch {
      value = null;
    }
  }
  store[name] = value;
  return value;
}

// Held at once, so the page goes on with it even when storage refuses.
async function write(name, value) {
  held()[name] = value;
  const key = KEYS.alerts + name;
  storeSet(key, await sealFor(key, JSON.stringify(value)));
}

// ---- Notifications ------------------------------------------------------------

// On unless the user turned them off (a browser still asks its own permission).
export function notificationsOn() {
  const v = read(NOTIFY);
  return !(isRecord(v) && v.on === false);
}

export function setNotificationsOn(on) {
  return write(NOTIFY, { on: Boolean(on) });
}

// The day each site was last notified of ({siteId: 'YYYY-MM-DD'}, as
// alerts/notify-plan.js keeps it): at most one notification a site a day.
export function notifiedLog() {
  const v = read(NOTIFIED);
  return isRecord(v) ? v : {};
}

export function setNotifiedLog(log) {
  return write(NOTIFIED, isRecord(log) ? log : {});
}

// "Keep checking in the background" (the desktop program): off unless chosen.
export function keepCheckingOn() {
  const v = read(BACKGROUND);
  return isRecord(v) && v.on === true;
}

export function setKeepChecking(on) {
  return write(BACKGROUND, { on: Boolean(on) });
}

// ---- Each site --------------------------------------------------------------

// {on, sensitivity} of a site: alerts on, normal sensitivity, unless stored.
export function siteAlertPrefs(siteId) {
  const all = read(SITES);
  const mine = isRecord(all) && isRecord(all[siteId]) ? all[siteId] : {};
  return {
    on: mine.on !== false,
    sensitivity: SENSITIVITIES.includes(mine.sensitivity) ? mine.sensitivity : 'normal',
  };
}

// Changes a site's settings (`change`: {on?, sensitivity?}); the other
// sites' stay as stored.
export function setSiteAlertPrefs(siteId, change) {
  const all = read(SITES);
  const next = isRecord(all) ? { ...all } : {};
  const mine = { ...siteAlertPrefs(siteId) };
  if (typeof change.on === 'boolean') mine.on = change.on;
  if (SENSITIVITIES.includes(change.sensitivity)) mine.sensitivity = change.sensitivity;
  next[siteId] = mine;
  return write(SITES, next);
}

// ---- Remembered ids ---------------------------------------------------------

const idList = (v) => (Array.isArray(v) ? v.filter((id) => typeof id === 'string') : []);

// {known: [...] | null (no check yet), seen: [...], dismissed: [...]}
export function alertMarks() {
  const v = read(IDS);
  const r = isRecord(v) ? v : {};
  return { known: Array.isArray(r.known) ? idList(r.known) : null, seen: idList(r.seen), dismissed: idList(r.dismissed) };
}

// Stores the marks with `change` over them ({known?, seen?, dismissed?}).
export function setAlertMarks(change) {
  const now = alertMarks();
  const next = { ...now, ...change };
  return write(IDS, { known: next.known || [], seen: next.seen, dismissed: next.dismissed });
}
