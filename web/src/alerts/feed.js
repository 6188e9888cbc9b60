// The alerts of every connected site, as data (no markup): each site's
// daily pageviews of the last complete days (one overview read per site) and
// its pages and referrers of the last 7 days and the 28 before, read through
// the same caches and the same four-at-a-time queue as All Sites, run
// through detectAlerts with the site's sensitivity. The list of the last
// check is kept, with what was known, seen and dismissed (prefs.js); one
// site's failed or malformed read costs only that site's alerts.
//   checkAlerts({reason}) → Promise of the current list
//   onAlertsFound(fn): fn({alerts, fresh, reason}) after every check, fresh
//     the alerts not known at the previous one (what a notification tells)
//   currentAlerts(): the list of the last check, dismissed ones left out
import { state } from '../state.js';
import { onStoreChange, STORES } from '../store-events.js';
import { readCached } from '../api.js';
import { UnreadableAnswerError } from '../answers.js';
import { localToday } from '../period.js';
import { queued, signedIn, siteErrorText, tableParams } from '../figures.js';
import { detectAlerts } from './detect.js';
import { alertId, afterCheck, listed, withIds, sitesWithNew } from './bookkeeping.js';
import { siteAlertPrefs, alertMarks, setAlertMarks } from './prefs.js';

// Complete days read for the day rules: four weeks of references before
// each day judged, over about three months.
export const SERIES_DAYS = 120;
export const CHECK_EVERY_MS = 60 * 60 * 1000;
const LIST_ROWS = 100;
// The check's reads wait behind every read a view waits for, and their
// answers never take the storage cache's place from a view's.
const BACKGROUND = { background: true };

const DAY_MS = 86400000;
const dayMs = (text) => Date.parse(text + 'T00:00:00Z');
const dayBefore = (today, n) => new Date(dayMs(today) - n * DAY_MS).toISOString().slice(0, 10);
const custom = (from, to, extra = {}) => ({ period: 'custom', date_from: from, date_to: to, ...extra });

// The reads of one check, for the day it runs on: the series ends yesterday,
// the movers' windows are the last 7 complete days and the 28 before.
export function checkWindows(today) {
  return {
    series: custom(dayBefore(today, SERIES_DAYS), dayBefore(today, 1)),
    recent: { from: dayBefore(today, 7), to: dayBefore(today, 1) },
    before: { from: dayBefore(today, 35), to: dayBefore(today, 8) },
  };
}

// An overview answer the rules can read: one with its daily series.
function withDaily(data) {
  if (!data || !Array.isArray(data.daily)) throw new UnreadableAnswerError('overview.daily', 'the daily pageviews');
  return data;
}

// One list of the movers' (pages or referrers, both windows); a list that
// cannot be had leaves that metric without movers, and the site its alerts.
async function readLists(site, endpoint, win) {
  const params = (w) => custom(w.from, w.to, tableParams(endpoint));
  const read = (w) => queued(() => readCached(site, endpoint, params(w), BACKGROUND), BACKGROUND).then((got) => got.data && got.data[endpoint]);
  try {
    const [recent, before] = await Promise.all([read(win.recent), read(win.before)]);
    return Array.isArray(recent) && Array.isArray(before) ? { recent, before, limit: LIST_ROWS } : null;
  } catch {
    return null;
  }
}

// One site's alerts, each with its id and site; rejects with the overview
// read's error.
async function checkSite(site, today) {
  const win = checkWindows(today);
  const got = await queued(() => readCached(site, 'overview', win.series, { check: withDaily, background: true }), BACKGROUND);
  const [pages, referrers] = await Promise.all([readLists(site, 'pages', win), readLists(site, 'referrers', win)]);
  const { sensitivity } = siteAlertPrefs(site.id);
  return detectAlerts({ series: got.data.daily, today, sensitivity, pages, referrers })
    .map((a) => ({ ...a, id: alertId(site.id, a), siteId: site.id }));
}

// ---- The list ---------------------------------------------------------------

// The last check's outcome: every alert found, the sites whose read failed
// ({siteId, text}), and when it ran.
let found = [];
let failures = [];
let checkedAt = null;

const listeners = new Set();

export function onAlertsFound(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

function tell(detail) {
  for (const fn of [...listeners]) {
    try {
      fn(detail);
    } catch (err) {
      console.error(err);
    }
  }
}

// Newest first, dismissed ones left out, each with `isNew` (not yet seen).
export function currentAlerts() {
  return listed(found, alertMarks());
}

export function alertById(id) {
  return found.find((a) => a.id === id) || null;
}

// The sites whose last read for alerts failed, with the reason in words.
export function checkFailures() {
  return failures.slice();
}

// The alerts found for one site in the last check, dismissed ones too (the
// assistant's digest).
export function siteAlerts(siteId) {
  return found.filter((a) => a.siteId === siteId);
}

// Whether a check has finished since the page loaded.
export const alertsChecked = () => checkedAt !== null;

// The sites with alerts the user has not seen.
export function sitesWithNewAlerts() {
  return sitesWithNew(found, alertMarks());
}

// A write that storage or a shut vault refuses leaves the marks in memory.
const remember = (change) => setAlertMarks(change).catch(() => {});

async function runCheck(reason) {
  const today = localToday();
  const sites = state.sites.filter((s) => s && signedIn(s) && siteAlertPrefs(s.id).on);
  const outcomes = await Promise.allSettled(sites.map((s) => checkSite(s, today)));
  const next = [];
  const failed = [];
  outcomes.forEach((o, i) => {
    if (o.status === 'fulfilled') next.push(...o.value);
    else failed.push({ siteId: sites[i].id, text: siteErrorText(o.reason) });
  });
  // Sites removed while the check ran are not listed.
  const present = new Set(state.sites.map((s) => s && s.id));
  found = next.filter((a) => present.has(a.siteId));
  failures = failed.filter((f) => present.has(f.siteId));
  checkedAt = Date.now();
  const { known, fresh } = afterCheck(alertMarks().known, found, today);
  await remember({ known });
  const alerts = currentAlerts();
  const shown = new Set(alerts.map((a) => a.id));
  tell({ alerts, fresh: fresh.filter((a) => shown.has(a.id)), reason });
  return alerts;
}

// One check at a time; a check asked for while one runs follows it once.
let running = null;
let queuedAgain = null;

// The check under way (and the one to follow it), or null.
export const checkRunning = () => queuedAgain || running;

// reason: what asked ('start', 'hourly', 'view', 'settings', ...), passed on
// to the listeners with what the check found.
export function checkAlerts({ reason = '' } = {}) {
  if (!running) {
    running = runCheck(reason).finally(() => { running = null; });
    return running;
  }
  if (!queuedAgain) {
    queuedAgain = running.catch(() => {}).then(() => {
      queuedAgain = null;
      return checkAlerts({ reason });
    });
  }
  return queuedAgain;
}

// The alerts shown in the view are seen from now on.
export function markAlertsSeen(ids) {
  if (!ids.length) return Promise.resolve();
  return remember({ seen: withIds(alertMarks().seen, ids, localToday()) });
}

export function dismissAlert(id) {
  return remember({ dismissed: withIds(alertMarks().dismissed, [id], localToday()) });
}

// ---- While the page runs --------------------------------------------------

let timer = null;

// End-to-end tests of other features set this object from an init script,
// before the page scripts run, so that no check of its own reads their sites
// in the middle of what they count; nothing a site sends can set it.
function checksHeld() {
  const hook = globalThis.__tglAlertsTest;
  return Boolean(hook && typeof hook === 'object' && hook.hold === true);
}

// The first check once the dashboard is up, then one an hour; a site added
// meanwhile is checked at once, a removed one's alerts go.
export function startAlertChecks() {
  if (timer !== null || checksHeld()) return;
  timer = setInterval(() => { checkAlerts({ reason: 'hourly' }).catch(() => {}); }, CHECK_EVERY_MS);
  let ids = new Set(state.sites.map((s) => s && s.id));
  onStoreChange(STORES.sites, () => {
    const now = new Set(state.sites.map((s) => s && s.id));
    const added = [...now].some((id) => !ids.has(id));
    ids = now;
    found = found.filter((a) => now.has(a.siteId));
    failures = failures.filter((f) => now.has(f.siteId));
    if (added) checkAlerts({ reason: 'site added' }).catch(() => {});
  });
  checkAlerts({ reason: 'start' }).catch(() => {});
}
