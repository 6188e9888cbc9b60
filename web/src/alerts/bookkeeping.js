// What the feed remembers of alerts, as values: each alert's stable id, which
// ids were known at the last check (so a check can tell its fresh ones), seen
// in the Alerts view and dismissed, and how those lists are kept bounded.
// Pure: storage is prefs.js's.

// Ids are kept while their day is this recent: a little more than the days a
// check reads, so an alert never comes back as fresh once it left the list.
export const KEEP_DAYS = 150;
// And at most this many per list, the newest kept (a few alerts a site a
// month over 200 sites fits many times over).
export const MAX_IDS = 5000;

const DAY = /^\d{4}-\d{2}-\d{2}$/;
const DAY_MS = 86400000;

// `${siteId}:${kind}:${metric}:${date}`, and `:${subject}` for a mover. A
// site id holds no colon (records.js makes them), so the day is always the
// fourth part whatever the subject holds.
export function alertId(siteId, alert) {
  const base = `${siteId}:${alert.kind}:${alert.metric}:${alert.date}`;
  return alert.kind === 'mover' && alert.subject !== undefined ? `${base}:${alert.subject}` : base;
}

// The day an id belongs to, or '' when the id is not one of ours.
export function idDay(id) {
  if (typeof id !== 'string') return '';
  const day = id.split(':')[3];
  return DAY.test(day || '') ? day : '';
}

// The site an id belongs to.
export const idSite = (id) => (typeof id === 'string' ? id.split(':')[0] : '');

const dayNumber = (text) => Date.parse(text + 'T00:00:00Z') / DAY_MS;

// A stored list of ids made usable: strings of our shape only, each once,
// none older than KEEP_DAYS before `today`, at most MAX_IDS (newest days kept).
export function keptIds(list, today) {
  if (!Array.isArray(list)) return [];
  const oldest = dayNumber(today) - KEEP_DAYS;
  const seen = new Set();
  const out = [];
  for (const id of list) {
    if (typeof id !== 'string' || id.length > 600 || seen.has(id)) continue;
    const day = idDay(id);
    if (!day || !(dayNumber(day) >= oldest)) continue;
    seen.add(id);
    out.push(id);
  }
  if (out.length <= MAX_IDS) return out;
  return out.sort((a, b) => (idDay(a) < idDay(b) ? 1 : idDay(a) > idDay(b) ? -1 : 0)).slice(0, MAX_IDS);
}

// One check's outcome against what was known before it: `found`, the
// alerts the check found (each with its id) → {known, fresh}: every id now
// known, and the alerts of `found` not known before. Ids that no longer come
// up stay known (a site whose read failed, a sensitivity changed back), so
// they never come back fresh. With no earlier check (known null) every
// alert is fresh.
export function afterCheck(known, found, today) {
  const before = new Set(Array.isArray(known) ? known : []);
  const fresh = found.filter((a) => !before.has(a.id));
  return { known: keptIds([...found.map((a) => a.id), ...before], today), fresh };
}

// The alerts as listed: dismissed ones left out, each marked `isNew` unless
// it was seen; newest first (by day, then in the order given).
export function listed(alerts, { seen = [], dismissed = [] } = {}) {
  const gone = new Set(dismissed);
  const looked = new Set(seen);
  return alerts
    .filter((a) => !gone.has(a.id))
    .map((a) => ({ ...a, isNew: !looked.has(a.id) }))
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

// The sites with alerts not yet seen (dismissed ones do not count).
export function sitesWithNew(alerts, marks) {
  return [...new Set(listed(alerts, marks).filter((a) => a.isNew).map((a) => a.siteId))];
}

// Ids added to a list (seen, dismissed), the list kept bounded.
export function withIds(list, ids, today) {
  return keptIds([...ids, ...(Array.isArray(list) ? list : [])], today);
}
