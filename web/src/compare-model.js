// Comparison with another window, pure: how a figure changed, whether chance
// alone explains the change, whether the windows can be compared at all, and
// how that is said (the days themselves are period.js's). No DOM, no state.
import { t } from './i18n.js';
import { fmtPct, fmtDecimal, groupedCount, fmtDay, fmtDayRange } from './format.js';
import { compareName } from './period.js';

function number(value) {
  if (value === null || value === undefined || value === '') return NaN;
  return Number(value);
}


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
    const tenths = Math.round(Math.abs(cur - prev) * 10);
    sign = tenths === 0 ? 0 : Math.sign(cur - prev);
    text = t('compare.delta.points', { change: (sign > 0 ? '+' : sign < 0 ? '-' : '') + fmtDecimal(tenths / 10, 1) });
  } else if (prev === 0) {
    text = t('compare.delta.new');
    sign = Math.sign(cur);
  } else {
    const tenths = Math.round(Math.abs(cur - prev) * 1000 / Math.abs(prev));
    sign = tenths === 0 ? 0 : Math.sign(cur - prev);
    text = (sign > 0 ? '+' : sign < 0 ? '-' : '') + fmtPct(tenths / 10);
  }
  const trend = sign > 0 ? 'up' : sign < 0 ? 'down' : 'flat';
  const good = trend === 'flat' || (trend === 'up') !== lowerIsBetter;
  return { text, trend, good };
}

const grouped = (n) => groupedCount(n);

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
      why: t('compare.chance.count', { difference: grouped(Math.abs(a - b)), bound: grouped(bound) }),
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
      why: t('compare.chance.rate', {
        current: grouped(n1), previous: grouped(n2),
        z: Number.isFinite(z) ? fmtDecimal(z, 2) : '\u221e', needed: fmtDecimal(1.96, 2),
      }),
    };
  }
  return null;
}

// "2024-12-03" → "3 Dec" (with the year when asked), as the language writes it.
export function shortDay(iso, withYear = false) {
  return fmtDay(String(iso || ''), withYear);
}

// A window as "3 Dec – 1 Jan"; with its year when that is not the year of
// `near` (the window on screen), so a year-earlier window says so.
export function windowText(win, near = null) {
  const year = Boolean(near && near.to && win.to.slice(0, 4) !== near.to.slice(0, 4));
  if (win.from === win.to) return shortDay(win.from, year);
  return fmtDayRange(win.from, win.to, year);
}

// The line under the tiles: what they are compared with.
export function comparedLine(plan, win) {
  if (!plan) return '';
  if (!plan.compared) return t('compare.line.todayOnly');
  return t(plan.partial ? 'compare.line.versusPartial' : 'compare.line.versus', { window: windowText(plan.compared, win) });
}

// The compared window's line on a chart, named for what it is, and (when
// the window is known) which days it holds: "Previous period (3 Dec – 1 Jan)".
export function comparedLabel(mode, plan = null, win = null) {
  const name = compareName(mode === 'year' ? 'year' : 'previous');
  return plan && plan.compared ? t('compare.label.withWindow', { name, window: windowText(plan.compared, win) }) : name;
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
  return t('compare.notComparable.dataStarts', { day: shortDay(first) });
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
  const against = plan.partial
    ? t('compare.title.againstPartial', {
      window: windowText(plan.compared, win), previous: tile.text(prevValue), days: windowText(plan.basis), current: tile.text(value),
    })
    : t('compare.title.against', { window: windowText(plan.compared, win), previous: tile.text(prevValue) });
  const why = notComparable(plan.compared, prev.daily, cur.daily);
  if (why) {
    return { text: t('compare.delta.notComparable'), trend: 'none', good: 'none', title: t('compare.title.notComparable', { why, against }) };
  }
  const base = tile.base ? [tile.base(cur), tile.base(prev)] : [];
  const chance = chanceExplains(tile.test, value, prevValue, ...base);
  if (chance && chance.explained && delta.trend !== 'flat') {
    return {
      text: t('compare.delta.noClearChange'), trend: 'none', good: 'none',
      title: t('compare.title.noClearChange', { change: delta.text, why: chance.why, against }),
    };
  }
  return { ...delta, title: chance ? t('compare.title.beyondChance', { against, why: chance.why }) : against };
}

function attr(text) {
  return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The delta element placed after a tile's label; empty when there is no delta.
export function deltaHtml(delta) {
  if (!delta) return '';
  return '<span class="tgl-kpi-delta" data-trend="' + delta.trend + '" data-good="' +
    delta.good + '" title="' + attr(delta.title) + '">' + attr(delta.text) + '</span>';
}
