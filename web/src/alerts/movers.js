// Movers: a page or referrer whose share of the site's pageviews in the last
// 7 days changed far more than the site's total did, against the 28 days
// before. The lists come from a site (the pages and referrers answers, after
// their shape check) and are read defensively: rows without a name or a
// count are skipped, a name sent twice counts once, at most 1,000 rows each.
// Pure.

const MAX_ROWS = 1000;
// The share must at least double or halve...
const SHARE_RATIO = 2;
// ...for a subject with at least 50 pageviews in a week (the last one, or the
// weekly mean of the four before), at least 1 % of the site's pageviews in
// one of the windows, and at least 30 pageviews a week more or fewer than
// its old share of the new total.
const MIN_WEEKLY = 50;
const MIN_SHARE = 0.01;
const MIN_CHANGE = 30;

// How each list names its subject and its count, as the answers send them.
export const LIST_FIELDS = {
  page: { name: 'page', count: 'views' },
  referrer: { name: 'domain', count: 'pageviews' },
};

function counts(rows, fields) {
  const out = new Map();
  if (!Array.isArray(rows)) return out;
  for (const row of rows.slice(0, MAX_ROWS)) {
    if (row === null || typeof row !== 'object') continue;
    const name = row[fields.name];
    const v = row[fields.count];
    if (typeof name !== 'string' || !name.trim() || out.has(name)) continue;
    if (typeof v !== 'number' || !Number.isFinite(v) || v < 0 || v > 1e9) continue;
    out.set(name, v);
  }
  return out;
}

// A subject missing from a list is at most that list's smallest count when
// the list may have been cut at `limit` rows (the conservative side for both
// directions), else none.
function absent(list, limit) {
  if (list.size < limit || list.size === 0) return 0;
  let least = Infinity;
  for (const v of list.values()) least = Math.min(least, v);
  return least;
}

// {recent, before, limit?} rows of one metric, the site's pageviews in the
// same windows (recentTotal: 7 days, beforeTotal: 28), the z threshold →
// [{subject, value, expected, shareNow, shareBefore}], value the last 7
// days' count and expected what its earlier share of the new total gives.
export function moverRows(lists, metric, recentTotal, beforeTotal, z) {
  if (!lists || typeof lists !== 'object' || !(recentTotal > 0) || !(beforeTotal > 0)) return [];
  const fields = LIST_FIELDS[metric];
  const limit = Number.isInteger(lists.limit) && lists.limit > 0 ? lists.limit : 1;
  const now = counts(lists.recent, fields);
  const was = counts(lists.before, fields);
  const nowMissing = absent(now, limit);
  const wasMissing = absent(was, limit);
  const q = recentTotal / beforeTotal;
  const p = q / (1 + q);
  const out = [];
  for (const name of new Set([...now.keys(), ...was.keys()])) {
    const r = now.has(name) ? now.get(name) : nowMissing;
    const b = was.has(name) ? was.get(name) : wasMissing;
    // A bound says only that the subject fell (absent now) or rose (absent before).
    if (!now.has(name) && r >= b * q) continue;
    if (!was.has(name) && r <= b * q) continue;
    const shareNow = r / recentTotal;
    const shareBefore = b / beforeTotal;
    const expected = b * q;
    if (Math.max(r, b / 4) < MIN_WEEKLY || Math.max(shareNow, shareBefore) < MIN_SHARE) continue;
    if (Math.abs(r - expected) < MIN_CHANGE) continue;
    if (shareNow < SHARE_RATIO * shareBefore && shareBefore < SHARE_RATIO * shareNow) continue;
    // Under an unchanged share, r of the subject's r + b pageviews fall in the
    // last week with probability p: the binomial score says whether the change
    // stands out of counting noise.
    const n = r + b;
    if (Math.abs(r - n * p) < z * Math.sqrt(n * p * (1 - p))) continue;
    out.push({ subject: name, value: r, expected, shareNow: 100 * shareNow, shareBefore: 100 * shareBefore });
  }
  return out;
}
