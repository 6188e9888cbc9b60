// A month in progress projected to its end, pure: the days so far and the
// same weekdays of the weeks before give the month's likely total and a
// range around it. A projection, never a count: what it says is "on course
// for about …". No DOM, no state.
//
// The method, in three steps:
// 1. Weekday means: each weekday's mean over the HISTORY_WEEKS weeks before
//    the month's first day (the days before the site's first pageview left
//    out; at least two weeks of them, else there is no projection).
// 2. The pace: the complete days so far (today's partial day left out, as
//    the changes leave it out) against what those weekdays' means expected,
//    as a ratio. It is weighed against "as the weeks before" (a ratio of 1)
//    by how much each can be trusted: the days so far by the day-to-day
//    spread, the weeks before by how much their weekly totals moved (never
//    less than LEVEL_SD: a steady stretch does not mean the level cannot
//    move within a month). On the 1st it is the weeks before alone; by
//    mid-month the days so far lead.
// 3. The rest of the month (today included, as a whole day) is each day's
//    weekday mean times the pace, added to the complete days' count.
// The range is about two standard deviations (≈95 %) of the projected
// total: each day left varies by the relative spread of the history days
// around their weekday's mean (never less than a count's own noise, its
// square root), the pace's own uncertainty scales all of them together, and
// the level may go on drifting over the days left as it drifted from week to
// week in the history (a random walk, never wider than the weeks' own
// spread). Measured on a synthetic suite
// (bench/projection.mjs): 0–6.5 % of months outside the range at 300 a day
// and more, hardly any at 10 a day, where the range is wider than it needs.
import { t, plural } from './i18n.js';
import { groupedCount, fmtDay, fmtDecimal } from './format.js';

export const HISTORY_WEEKS = 8;
const MIN_HISTORY_DAYS = 14;
const LEVEL_SD = 0.1;
const DAY_MS = 86400000;
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

function dayMs(text) {
  if (typeof text !== 'string' || !ISO_DAY.test(text)) return null;
  const ms = Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10));
  return new Date(ms).toISOString().slice(0, 10) === text ? ms : null;
}

const isoDay = (ms) => new Date(ms).toISOString().slice(0, 10);

function daysOf(fromMs, toMs) {
  const out = [];
  for (let ms = fromMs; ms <= toMs; ms += DAY_MS) out.push(ms);
  return out;
}

// A daily series as day → views; entries that are no day or no count are left out.
function viewsByDay(daily) {
  const map = new Map();
  for (const e of Array.isArray(daily) ? daily : []) {
    if (!e || typeof e !== 'object' || dayMs(e.day) === null) continue;
    const v = Number(e.views);
    if (e.views !== null && e.views !== '' && Number.isFinite(v) && v >= 0) map.set(e.day, v);
  }
  return map;
}

// The weeks before a month whose weekdays the projection reads: the
// HISTORY_WEEKS × 7 days ending the day before its first day. month: "YYYY-MM".
export function historyWindow(month) {
  const first = dayMs(String(month) + '-01');
  if (first === null) return null;
  return { from: isoDay(first - HISTORY_WEEKS * 7 * DAY_MS), to: isoDay(first - DAY_MS) };
}

const sum = (list) => list.reduce((n, x) => n + x, 0);

// The month of `today` projected to its end. daily: [{day, views}] of the
// month so far (today's partial day may end it); history: [{day, views}] of
// historyWindow(month). null when the month is not in progress or the
// history is too short (a site younger than two weeks, or none at all).
// Otherwise {month, total, half (the range: total ± half), soFar,
// completeDays, leftDays, pace, spread (relative day-to-day spread),
// history: the window of the history days used}.
export function projectMonth({ daily, history, today }) {
  const now = dayMs(today);
  if (now === null) return null;
  const month = today.slice(0, 7);
  const first = dayMs(month + '-01');
  const last = Date.UTC(+month.slice(0, 4), +month.slice(5, 7), 0);
  const past = viewsByDay(history);
  const weeksBefore = historyWindow(month);
  let kept = daysOf(dayMs(weeksBefore.from), dayMs(weeksBefore.to)).filter((ms) => past.has(isoDay(ms)));
  // History starts with the site's first pageview: empty days before it say nothing.
  const start = kept.findIndex((ms) => past.get(isoDay(ms)) > 0);
  kept = start < 0 ? [] : kept.slice(start);
  if (kept.length < MIN_HISTORY_DAYS) return null;

  const weekday = (ms) => new Date(ms).getUTCDay();
  const totals = Array(7).fill(0);
  const counts = Array(7).fill(0);
  for (const ms of kept) {
    totals[weekday(ms)] += past.get(isoDay(ms));
    counts[weekday(ms)] += 1;
  }
  const mean = totals.map((t, w) => (counts[w] ? t / counts[w] : 0));
  const expect = (ms) => mean[weekday(ms)];

  // Relative spread of a day around its weekday's mean (7 means estimated).
  const residuals = kept.filter((ms) => expect(ms) > 0).map((ms) => past.get(isoDay(ms)) / expect(ms) - 1);
  const spread = residuals.length > 7 ? Math.sqrt(sum(residuals.map((e) => e * e)) / (residuals.length - 7)) : 0;
  const dayVariance = (mu) => Math.max(spread * spread * mu * mu, mu);

  // How much the weekly totals moved: whole weeks counted back from the month's start.
  const weeks = [];
  for (let end = kept.length; end - 7 >= 0; end -= 7) weeks.push(sum(kept.slice(end - 7, end).map((ms) => past.get(isoDay(ms)))));
  const weekMean = sum(weeks) / weeks.length;
  if (!(weekMean > 0)) return null;
  const weekVar = weeks.length > 1 ? sum(weeks.map((t) => (t - weekMean) ** 2)) / (weeks.length - 1) : 0;
  const priorVar = Math.max(weekVar / (weekMean * weekMean), 1 / weekMean, LEVEL_SD * LEVEL_SD);
  // How fast the level drifts, as the daily variance of a random walk:
  // consecutive weeks' totals differ by their own noise (2 × spread² / 7,
  // relative) and by the walk between them, which moves two weeks' means
  // apart by 231/49 (≈ 4.7) times its daily variance.
  const rel = weeks.map((t) => t / weekMean);
  const steps = rel.slice(1).map((r, i) => (r - rel[i]) ** 2);
  const drift = steps.length ? Math.max(0, sum(steps) / steps.length - (2 * spread * spread) / 7) * 49 / 231 : 0;

  const current = viewsByDay(daily);
  const complete = daysOf(first, Math.min(now - DAY_MS, last));
  const soFar = sum(complete.map((ms) => current.get(isoDay(ms)) || 0));
  const expected = sum(complete.map(expect));
  let pace = 1;
  let paceVar = priorVar;
  if (expected > 0) {
    const dataVar = sum(complete.map((ms) => dayVariance(expect(ms)))) / (expected * expected);
    const weight = 1 / priorVar + 1 / dataVar;
    pace = (1 / priorVar + soFar / expected / dataVar) / weight;
    paceVar = 1 / weight;
  }
  const left = daysOf(Math.max(now, first), last);
  const leftMean = sum(left.map(expect));
  // The days left vary by themselves, all together by the pace's
  // uncertainty, and by the walk the level takes from the days the pace was
  // read on: i days ahead of them a day's level varies by i × drift, plus a
  // third of the days read (their mean lies in their middle), two days ahead
  // alike as far as the nearer one. Never more than the weeks' own spread: a
  // level that sways (a fortnightly rhythm) does not walk away.
  const h = left.length;
  const perDay = (pace * leftMean) / Math.max(h, 1);
  const levelCap = weekVar / (weekMean * weekMean);
  let walkVar = 0;
  for (let i = 1; i <= h; i++) {
    for (let j = 1; j <= h; j++) walkVar += Math.min(drift * (Math.min(i, j) + complete.length / 3), levelCap);
  }
  walkVar *= perDay * perDay;
  const restVar = sum(left.map((ms) => dayVariance(pace * expect(ms)))) + leftMean * leftMean * paceVar + walkVar;
  return {
    month,
    total: soFar + pace * leftMean,
    half: 2 * Math.sqrt(restVar),
    soFar,
    completeDays: complete.length,
    leftDays: left.length,
    pace,
    spread,
    history: { from: isoDay(kept[0]), to: isoDay(kept.at(-1)) },
  };
}

// The total and its range rounded alike, to the range's leading digit (two
// when it is a 1: ± 1,400, not ± 1,000): {about, plusMinus}.
export function roundProjection(total, half) {
  let unit = half >= 1 ? 10 ** Math.floor(Math.log10(half)) : 1;
  if (unit > 1 && half / unit < 1.5) unit /= 10;
  return { about: Math.round(total / unit) * unit, plusMinus: Math.round(half / unit) * unit };
}

const grouped = (n) => groupedCount(n);
const short = (iso) => fmtDay(iso, false);

// The projected figure with its range: "about 78,000 ± 4,000".
export function projectionFigure(p) {
  if (!p) return '';
  const { about, plusMinus } = roundProjection(p.total, p.half);
  return plusMinus > 0
    ? t('projection.figureRange', { about: grouped(about), plusMinus: grouped(plusMinus) })
    : t('projection.figure', { about: grouped(about) });
}

// What the tile and the report say: "On course for about 78,000 ± 4,000".
// The tile puts the figure in an element of its own: projectionLead gives
// the text before and after it.
export function projectionText(p) {
  return p ? t('projection.onCourse', { figure: projectionFigure(p) }) : '';
}

export function projectionLead() {
  const [before, after = ''] = t('projection.onCourse').split('{{figure}}');
  return { before, after };
}

// The projection's title: how it was made, in words.
export function projectionTitle(p) {
  if (!p) return '';
  const so = p.completeDays
    ? plural('projection.title.soFar', p.completeDays, { total: grouped(p.soFar) })
    : t('projection.title.noCompleteDay');
  return plural('projection.title.how', p.leftDays, {
    so, from: short(p.history.from), to: short(p.history.to),
    pace: fmtDecimal(p.pace, 2), spread: groupedCount(Math.round(p.spread * 100)),
  });
}
