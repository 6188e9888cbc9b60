// The `anomalies` switch: a site's daily pageviews made to spike, drop, shift
// or stop on chosen days, so the app's alerts have something to find. Applied
// to the overview answer only (its daily series and its total); the other
// endpoints keep the log's figures, but for a stop: a day with no tracking
// has nothing anywhere, so its sessions leave the log. The `movers` switch: a page or a referrer
// made to take a large share of the last days, by changing the log itself
// (views moved to the page, visits to the referrer), so every endpoint
// answers from the same figures and the site's totals stay as they were.
// Pure.
import { DAY_MS, isoDay, mulberry32, startOfDay } from './log.mjs';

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

// What a mover's subject takes of its window unless told: of the pageviews
// for a page, of the visits for a referrer.
export const MOVER_SHARE = 0.3;
const MOVER_METRICS = new Set(['page', 'referrer']);
const MAX_MOVERS = 10;

// One mover as the switch may give it, or null: {metric, subject, share, days}.
function moverEntry(m) {
  if (!m || typeof m !== 'object' || !MOVER_METRICS.has(m.metric)) return null;
  if (typeof m.subject !== 'string' || !m.subject || m.subject.length > 500) return null;
  const share = Number.isFinite(m.share) && m.share > 0 && m.share < 1 ? m.share : MOVER_SHARE;
  const days = Number.isInteger(m.days) && m.days > 0 ? Math.min(m.days, MAX_DAYS) : 7;
  return { metric: m.metric, subject: m.subject, share, days };
}

// Sessions with their views copied where they may change.
const copied = (s) => ({ ...s, views: s.views.map((v) => ({ ...v })) });

// [{metric: 'page' | 'referrer', subject, share?, days?}] → the log with the
// subject taking `share` of the last `days` complete days (7 unless told):
// a page gets that share of the window's pageviews (other pages' views
// become views of it), a referrer that share of its visits (visits from
// elsewhere, outside campaigns, come from it). Chosen by a fixed seed: the
// same log and list give the same answers. Clicks keep the paths they had.
export function withMovers(log, list, now) {
  const movers = (Array.isArray(list) ? list.slice(0, MAX_MOVERS) : []).map(moverEntry).filter(Boolean);
  if (!movers.length || !log || !Array.isArray(log.sessions)) return log;
  const today = startOfDay(now);
  const sessions = log.sessions.map(copied);
  for (const [n, m] of movers.entries()) {
    const from = isoDay(today - m.days * DAY_MS);
    const to = isoDay(today - DAY_MS);
    const inWindow = sessions.filter((s) => s.day >= from && s.day <= to);
    const rand = mulberry32(1000 + n);
    if (m.metric === 'page') {
      const views = inWindow.flatMap((s) => s.views);
      const had = views.filter((v) => v.path === m.subject).length;
      const f = views.length > had ? Math.max(0, (m.share * views.length - had) / (views.length - had)) : 0;
      for (const v of views) if (v.path !== m.subject && rand() < f) v.path = m.subject;
    } else {
      const open = inWindow.filter((s) => !s.utm_source && !s.utm_medium && !s.utm_campaign);
      const had = open.filter((s) => s.referrer === m.subject).length;
      const f = open.length > had ? Math.max(0, (m.share * inWindow.length - had) / (open.length - had)) : 0;
      for (const s of open) if (s.referrer !== m.subject && rand() < f) s.referrer = m.subject;
    }
  }
  return { ...log, sessions };
}

// The log without the sessions of the days the anomalies stop (factor 0):
// what a site whose tracking stopped has recorded.
export function withoutStoppedDays(log, list, now) {
  const stopped = new Set([...anomalyDays(list, now)].filter(([, factor]) => factor === 0).map(([day]) => day));
  if (!stopped.size || !log || !Array.isArray(log.sessions)) return log;
  return { ...log, sessions: log.sessions.filter((s) => !stopped.has(s.day)) };
}

// `--alert-demo`: one of each kind (a spike 40 days back, a drop 60 days
// back, a 7-day shift from 50 days back, and yesterday stopped), each far
// from the others so every one stands out against four clean weeks, and all
// but the stop before the movers' five weeks: the overview's figures alone
// change on those days, which would make its totals disagree with the lists
// movers are measured on.
export const ALERT_DEMO = [
  { kind: 'spike', day: 40 },
  { kind: 'drop', day: 60 },
  { kind: 'shift', day: 50, days: 7 },
  { kind: 'stop', day: 1 },
];

// ...and in its last 7 days a blog post and a link from a forum far above
// their usual share (the `movers` switch).
export const ALERT_DEMO_MOVERS = [
  { metric: 'page', subject: '/blog/cold-brew-recipe/' },
  { metric: 'referrer', subject: 'news.ycombinator.com' },
];
