// A site's alerts from its daily pageviews (and, for movers, its pages and
// referrers of the last 7 days and the 28 before), newest first:
//   detectAlerts({series, today, sensitivity, pages, referrers}) →
//   [{kind, date, metric, value, expected, days, per, subject?, text}]
// series: [{day: 'YYYY-MM-DD', views}] as the overview answer sends it;
// today: the day in progress, never judged (only complete days are).
// kind: 'spike' | 'drop' | 'shift' | 'stopped' | 'mover'; metric: 'pageviews',
// or 'page' / 'referrer' for a mover (subject names it). An alert covers
// `days` days from `date`; value and expected are per day (a run's daily
// mean) or, for `per: 'week'` (a sparse site's week, a mover), per 7 days.
// pages / referrers: {recent, before, limit?} rows as the pages and referrers
// answers send them, limit the rows asked for (a full list may have been
// cut). sensitivity: 'fewer' | 'normal' | 'more' (the thresholds in
// daily.js). Pure: nothing is read or stored here.
import { dailyCounts, dayNumber, dayText } from './series.js';
import { LEVELS, dailyAlerts, weeklyAlerts, isSparse } from './daily.js';
import { moverRows } from './movers.js';
import { alertText } from './text.js';

export const SENSITIVITIES = Object.keys(LEVELS);

const KIND_ORDER = ['stopped', 'drop', 'spike', 'shift', 'mover'];
const SUBJECT_LABEL = { page: 'Page', referrer: 'Referrer' };
const tenth = (x) => Math.round(x * 10) / 10;

// Pageviews per day of values[from .. to) scaled up over unknown days, or
// null when fewer than `need` of them are known.
function windowTotal(values, from, to, need) {
  let sum = 0, known = 0;
  for (let i = Math.max(0, from); i < to; i++) if (values[i] !== null) { sum += values[i]; known++; }
  return known >= need ? (sum * (to - from)) / known : null;
}

function moverAlerts(values, lists, L) {
  const n = values.length;
  if (n < 35) return [];
  const recent = windowTotal(values, n - 7, n, 6);
  const before = windowTotal(values, n - 35, n - 7, 24);
  if (recent === null || before === null) return [];
  const out = [];
  for (const metric of ['page', 'referrer']) {
    for (const row of moverRows(lists[metric], metric, recent, before, L.z)) {
      out.push({ kind: 'mover', metric, at: n - 7, days: 7, per: 'week', ...row });
    }
  }
  return out;
}

export function detectAlerts({ series, today, sensitivity = 'normal', pages, referrers } = {}) {
  const L = Object.hasOwn(LEVELS, sensitivity) ? LEVELS[sensitivity] : LEVELS.normal;
  const counts = dailyCounts(series, today);
  if (!counts) return [];
  const { first, values } = counts;
  const todayNumber = dayNumber(today);
  const sparse = isSparse(values);
  const found = (sparse ? weeklyAlerts(values, L) : dailyAlerts(values, first, L))
    .map((a) => ({ ...a, metric: 'pageviews', per: sparse ? 'week' : 'day' }));
  found.push(...moverAlerts(values, { page: pages, referrer: referrers }, L));
  const alerts = found.map((a) => {
    const alert = {
      kind: a.kind, date: dayText(first + a.at), metric: a.metric,
      value: tenth(a.value), expected: tenth(a.expected), days: a.days, per: a.per,
    };
    if (a.kind === 'mover') {
      Object.assign(alert, { subject: a.subject, shareNow: tenth(a.shareNow), shareBefore: tenth(a.shareBefore) });
    }
    alert.text = alertText(alert, { day: first + a.at, todayNumber, subjectLabel: SUBJECT_LABEL[a.metric] });
    return alert;
  });
  return alerts.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0) ||
    KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind));
}
