// Comparison with another window, pure: how a figure changed, whether chance
// alone explains the change, whether the windows can be compared at all, and
// how that is said (the days themselves are period.js's). No DOM, no state.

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

const grouped = (n) => Math.round(n).toLocaleString('en-US');

// Whether chance alone explains a change: {explained, why}, or null when no
// test applies. test "count": two counts whose difference lies within twice
// the square root of their sum (about two standard deviations of a Poisson
// difference). test "rate": a percentage of `base` sessions in each window,
// a two-proportion z-test at |z| < 1.96.
export function chanceExplains(test, cur, prev, curBase, prevBase) {
  const a = number(cur);
  const b = number(prev);
  if (!Number.isFinite(a) || !Number.isFinite(b)) return null;
  if (test === 'count') {
    if (a < 0 || b < 0) return null;
    const bound = 2 * Math.sqrt(a + b);
    return {
      explained: Math.abs(a - b) <= bound,
      why: 'a difference of ' + grouped(Math.abs(a - b)) + ' against \u00b1' + grouped(bound) +
        ' (twice the square root of the two counts\u2019 sum)',
    };
  }
  if (test === 'rate') {
    const n1 = number(curBase);
    const n2 = number(prevBase);
    if (!(n1 > 0) || !(n2 > 0)) return null;
    const p1 = a / 100;
    const p2 = b / 100;
    const pooled = (p1 * n1 + p2 * n2) / (n1 + n2);
    const se = Math.sqrt(pooled * (1 - pooled) * (1 / n1 + 1 / n2));
    const z = se > 0 ? Math.abs(p1 - p2) / se : (p1 === p2 ? 0 : Infinity);
    return {
      explained: z < 1.96,
      why: 'two-proportion test on ' + grouped(n1) + ' and ' + grouped(n2) + ' sessions, z = ' +
        (Number.isFinite(z) ? z.toFixed(2) : '\u221e') + ' (1.96 needed)',
    };
  }
  return null;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// "2024-12-03" → "3 Dec" (with the year when asked).
export function shortDay(iso, withYear = false) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(iso || '');
  return +m[3] + ' ' + MONTHS[+m[2] - 1] + (withYear ? ' ' + m[1] : '');
}

// A window as "3 Dec – 1 Jan"; the year ends it when it is not the year of
// `near` (the window on screen), so a year-earlier window says so.
export function windowText(win, near = null) {
  const year = Boolean(near && near.to && win.to.slice(0, 4) !== near.to.slice(0, 4));
  if (win.from === win.to) return shortDay(win.from, year);
  return shortDay(win.from, year && win.from.slice(0, 4) !== win.to.slice(0, 4)) + ' \u2013 ' + shortDay(win.to, year);
}

// The line under the tiles: what they are compared with.
export function comparedLine(plan, win) {
  if (!plan) return '';
  if (!plan.compared) return 'Only today so far: nothing to compare yet';
  return 'vs ' + windowText(plan.compared, win) + (plan.partial ? ' (complete days only; today so far left out)' : '');
}

// The compared window's line on a chart, named for what it is, and (when
// the window is known) which days it holds: "Previous period (3 Dec – 1 Jan)".
const LINE_NAMES = { previous: 'Previous period', year: 'Same dates last year' };
export function comparedLabel(mode, plan = null, win = null) {
  const name = LINE_NAMES[mode] || LINE_NAMES.previous;
  return plan && plan.compared ? name + ' (' + windowText(plan.compared, win) + ')' : name;
}

const views = (e) => (e && typeof e === 'object' ? number(e.views) : NaN);

// Why the window compared with cannot be compared, or '' when it can: its
// leading days are missing or zero while the current window has data, more
// of them than chance leaves empty at the current window's daily rate
// (under 5 %: e^-3). The reason names the first day with data.
export function notComparable(compared, prevDaily, curDaily) {
  const cur = Array.isArray(curDaily) ? curDaily.filter((e) => views(e) >= 0) : [];
  const total = cur.reduce((n, e) => n + views(e), 0);
  if (!compared || !cur.length || !(total > 0)) return '';
  const byDay = new Map((Array.isArray(prevDaily) ? prevDaily : [])
    .filter((e) => e && typeof e.day === 'string').map((e) => [e.day, views(e)]));
  const days = [];
  for (let ms = Date.parse(compared.from + 'T00:00:00Z'), end = Date.parse(compared.to + 'T00:00:00Z'); ms <= end; ms += 86400000) {
    days.push(new Date(ms).toISOString().slice(0, 10));
  }
  let empty = 0;
  while (empty < days.length && !(byDay.get(days[empty]) > 0)) empty++;
  if (!empty || (total / cur.length) * empty <= 3) return '';
  const first = empty < days.length ? days[empty] : (cur.find((e) => views(e) > 0) || {}).day;
  return 'data starts on ' + shortDay(first);
}

// A tile's change against the window compared with, as shown: {text, trend,
// good, title}. tile: {figure(answer), kind, lowerIsBetter, test ("count",
// "rate" or none), base(answer) (the sessions a rate is of), text(value)};
// cur: the figures measured (the complete days when today is left out),
// prev: those compared with, plan: period.js's comparison, win: the window
// on screen. null when there is nothing to say.
export function tileDelta(tile, cur, prev, plan, win) {
  if (!plan || !plan.compared || !prev || !cur) return null;
  const value = tile.figure(cur);
  const prevValue = tile.figure(prev);
  const delta = figureDelta(value, prevValue, tile);
  if (!delta) return null;
  const against = 'Compared with ' + windowText(plan.compared, win) + ': ' + tile.text(prevValue);
  const partial = plan.partial
    ? '; complete days ' + windowText(plan.basis) + ' (' + tile.text(value) + ') against as many days before, today so far left out'
    : '';
  const why = notComparable(plan.compared, prev.daily, cur.daily);
  if (why) {
    return { text: 'not comparable', trend: 'none', good: 'none', title: 'Not comparable: ' + why + '. ' + against + partial };
  }
  const base = tile.base ? [tile.base(cur), tile.base(prev)] : [];
  const chance = chanceExplains(tile.test, value, prevValue, ...base);
  if (chance && chance.explained && delta.trend !== 'flat') {
    return {
      text: 'no clear change', trend: 'none', good: 'none',
      title: 'No clear change (' + delta.text + '): chance alone explains it, ' + chance.why + '. ' + against + partial,
    };
  }
  return { ...delta, title: against + partial + (chance ? '. Beyond chance: ' + chance.why : '') };
}

function attr(text) {
  return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The delta element placed after a tile's label; empty when there is no delta.
export function deltaHtml(delta) {
  if (!delta) return '';
  return '<span class="tgl-kpi-delta" data-trend="' + delta.trend + '" data-good="' +
    delta.good + '" title="' + attr(delta.title) + '">' + delta.text + '</span>';
}
