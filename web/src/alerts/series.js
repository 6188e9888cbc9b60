// A site's daily series made fit for the alert rules: one slot per calendar
// day up to the last complete one, each a count or null (unknown). The series
// comes from a site, so nothing in it is trusted: entries that are no record,
// days that are no date, today and later, and figures that are no count
// (null, words, negative, absurd) become unknown days, never zeros, since a
// day nobody reported is no evidence of a stop. Pure.

export const DAY_MS = 86400000;

// Most days looked at: the rules need 28 days of references and the caller
// reads about 120; a longer series is read from its newest end.
export const MAX_SCAN_DAYS = 400;

// More pageviews than any WordPress site serves in a day: past this a figure
// is garbage (1e308 from a broken plugin), not traffic.
export const MAX_DAY_VIEWS = 1e9;

// 'YYYY-MM-DD' → days since 1970-01-01, or null when it is no calendar day.
// (Checked by numbers, not by a round trip through toISOString: a scan reads
// tens of thousands of days.)
export function dayNumber(text) {
  if (typeof text !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
  const y = +text.slice(0, 4);
  const m = +text.slice(5, 7);
  const d = +text.slice(8, 10);
  if (y < 1970 || m < 1 || m > 12 || d < 1 || d > new Date(Date.UTC(y, m, 0)).getUTCDate()) return null;
  return Date.UTC(y, m - 1, d) / DAY_MS;
}

export const dayText = (n) => new Date(n * DAY_MS).toISOString().slice(0, 10);

const isCount = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= MAX_DAY_VIEWS;

// → {first, values} where values[i] is the count of day first + i (or null),
// ending the day before `today`, starting at the first day with a pageview:
// the zeros a plugin reports for the days before it was installed are no
// history. null when `today` is no day or nothing was ever counted.
export function dailyCounts(series, today) {
  const end = dayNumber(today);
  if (end === null || !Array.isArray(series)) return null;
  const last = end - 1;
  const from = last - MAX_SCAN_DAYS + 1;
  const values = new Array(MAX_SCAN_DAYS).fill(null);
  const seen = new Uint8Array(MAX_SCAN_DAYS);
  // Walking from the end reads a long series' newest days only, and the
  // ceiling on entries bounds the work whatever the site sends.
  const stop = Math.max(0, series.length - MAX_SCAN_DAYS * 4);
  for (let i = series.length - 1; i >= stop; i--) {
    const e = series[i];
    if (e === null || typeof e !== 'object') continue;
    const n = dayNumber(e.day);
    if (n === null || n < from || n > last) continue;
    const at = n - from;
    // A day sent twice is unknown: either figure may be the wrong one.
    if (seen[at]) { values[at] = null; continue; }
    seen[at] = 1;
    values[at] = isCount(e.views) ? e.views : null;
  }
  const start = values.findIndex((v) => v !== null && v > 0);
  if (start < 0) return null;
  return { first: from + start, values: values.slice(start) };
}
