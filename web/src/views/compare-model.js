// Comparison with the previous period, pure: which days the figures on screen
// cover, which days came just before, and how a figure changed. No DOM, no state.

const DAY_MS = 86400000;
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

// Milliseconds of a real calendar day (UTC midnight), else null: "2025-02-30"
// matches the shape but is no day.
function dayMs(text) {
  if (typeof text !== 'string' || !ISO_DAY.test(text)) return null;
  const ms = Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10));
  return isoDay(ms) === text ? ms : null;
}

function isoDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

function windowDays(win) {
  return Math.round((dayMs(win.to) - dayMs(win.from)) / DAY_MS) + 1;
}

// The window of the figures on screen. The answer's own daily labels win when
// they are all days (the site's window, whatever its clock says); otherwise the
// period key with today's date: 7d/30d/90d end today, this month starts on the
// 1st, last month is that calendar month, custom is its range read the right
// way round. null when nothing usable is known.
export function currentWindow({ labels, period, dateFrom, dateTo, today }) {
  if (Array.isArray(labels) && labels.length && labels.every((l) => dayMs(l) !== null)) {
    return { from: labels[0], to: labels[labels.length - 1] };
  }
  if (period === 'custom') {
    let a = dayMs(dateFrom);
    let b = dayMs(dateTo);
    if (a === null || b === null) return null;
    if (a > b) [a, b] = [b, a];
    return { from: isoDay(a), to: isoDay(b) };
  }
  const end = dayMs(today);
  if (end === null) return null;
  const y = +today.slice(0, 4);
  const m = +today.slice(5, 7) - 1;
  const back = (n) => ({ from: isoDay(end - (n - 1) * DAY_MS), to: today });
  switch (period) {
    case '7d': return back(7);
    case '30d': return back(30);
    case '90d': return back(90);
    case 'thismonth': return { from: isoDay(Date.UTC(y, m, 1)), to: today };
    case 'lastmonth': return { from: isoDay(Date.UTC(y, m - 1, 1)), to: isoDay(Date.UTC(y, m, 0)) };
    default: return null;
  }
}

// Same length, ending the day before the current window starts.
export function previousWindow(win) {
  const to = dayMs(win.from) - DAY_MS;
  return { from: isoDay(to - (windowDays(win) - 1) * DAY_MS), to: isoDay(to) };
}

function number(value) {
  if (value === null || value === undefined || value === '') return NaN;
  return Number(value);
}

const tenths = (n) => (n / 10).toFixed(1);

// How a figure changed. kind: "count" (counts and times, relative change),
// "rate" (a percentage, change in points); lowerIsBetter for figures such as
// the bounce rate. null when there is nothing to say (both 0, or a figure
// missing).
export function figureDelta(current, previous, { kind = 'count', lowerIsBetter = false } = {}) {
  const cur = number(current);
  const prev = number(previous);
  if (!Number.isFinite(cur) || !Number.isFinite(prev)) return null;
  if (cur === 0 && prev === 0) return null;
  let text;
  let sign;
  if (kind === 'rate') {
    const t = Math.round(Math.abs(cur - prev) * 10);
    sign = t === 0 ? 0 : Math.sign(cur - prev);
    text = (sign > 0 ? '+' : sign < 0 ? '-' : '') + tenths(t) + ' pp';
  } else if (prev === 0) {
    text = 'new';
    sign = Math.sign(cur);
  } else {
    const t = Math.round(Math.abs(cur - prev) * 1000 / Math.abs(prev));
    sign = t === 0 ? 0 : Math.sign(cur - prev);
    text = (sign > 0 ? '+' : sign < 0 ? '-' : '') + tenths(t) + '%';
  }
  const trend = sign > 0 ? 'up' : sign < 0 ? 'down' : 'flat';
  const good = trend === 'flat' || (trend === 'up') !== lowerIsBetter;
  return { text, trend, good };
}

export function deltaTitle(win, previousText) {
  return 'Previous period ' + win.from + ' \u2013 ' + win.to + ': ' + previousText;
}

// Whole numbers with thousands separators, as a title states the exact figure.
export function groupedCount(value) {
  const n = number(value);
  return Number.isFinite(n) ? Math.round(n).toLocaleString('en-US') : '\u2014';
}

// The delta element placed after a tile's label; empty when there is no delta.
// Texts here are formatter output and day strings only.
export function deltaHtml(delta, title) {
  if (!delta) return '';
  return '<span class="tgl-kpi-delta" data-trend="' + delta.trend + '" data-good="' +
    delta.good + '" title="' + title + '">' + delta.text + '</span>';
}
