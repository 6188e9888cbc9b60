// The `anomalies` switch: a site's daily pageviews made to spike, drop, shift
// or stop on chosen days, so the app's alerts have something to find. Applied
// to the overview answer only (its daily series and its total); the other
// endpoints keep the log's figures. Pure.
import { DAY_MS, isoDay, startOfDay } from './log.mjs';

// What each kind does to a day's pageviews, unless a factor is given: the
// demo log's days are noisy (about ±30 %), so only large changes stand out.
export const ANOMALY_FACTOR = { spike: 3, drop: 0.1, shift: 0.4, stop: 0 };

const KNOWN = new Set(Object.keys(ANOMALY_FACTOR));
const MAX_ANOMALIES = 50;
const MAX_DAYS = 120;

// [{kind, day: 'YYYY-MM-DD' | daysBack (1 = yesterday), days?, factor?}] →
// Map day → factor; entries that make no sense are left out.
export function anomalyDays(list, now) {
  const out = new Map();
  if (!Array.isArray(list)) return out;
  const today = startOfDay(now);
  for (const a of list.slice(0, MAX_ANOMALIES)) {
    if (!a || !KNOWN.has(a.kind)) continue;
    const from = typeof a.day === 'number' && Number.isInteger(a.day) && a.day >= 0
      ? today - a.day * DAY_MS
      : Date.parse(String(a.day) + 'T00:00:00Z');
    if (!Number.isFinite(from)) continue;
    const days = Number.isInteger(a.days) && a.days > 0 ? Math.min(a.days, MAX_DAYS) : a.kind === 'shift' ? 7 : 1;
    const factor = Number.isFinite(a.factor) && a.factor >= 0 ? a.factor : ANOMALY_FACTOR[a.kind];
    for (let i = 0; i < days; i++) out.set(isoDay(from + i * DAY_MS), factor);
  }
  return out;
}

// The overview answer with the chosen days changed and its total kept the
// sum of its days.
export function withAnomalies(data, list, now) {
  const days = anomalyDays(list, now);
  if (!days.size || !data || !Array.isArray(data.daily)) return data;
  let total = data.pageviews;
  const daily = data.daily.map((d) => {
    if (!days.has(d.day) || typeof d.views !== 'number') return d;
    const views = Math.round(d.views * days.get(d.day));
    total += views - d.views;
    return { ...d, views };
  });
  return { ...data, pageviews: total, daily };
}

// `--alert-demo`: one of each kind in the last weeks (a spike 40 days back, a
// drop 30 days back, a 7-day shift from 20 days back, and yesterday stopped),
// each far from the others so every one stands out against four clean weeks.
export const ALERT_DEMO = [
  { kind: 'spike', day: 40 },
  { kind: 'drop', day: 30 },
  { kind: 'shift', day: 20, days: 7 },
  { kind: 'stop', day: 1 },
];
