// Pure aggregation of an event log (see log.mjs for its shape) into the answers
// of the statistics endpoints. Nothing here touches the network or the clock:
// "now" is always passed in, so the same log and query give the same answer.
import { DAY_MS, isoDay, startOfDay } from './log.mjs';

export const EXIT = '(exit)';
export const DIRECT_SOURCE = '(direct)';
// Longest custom range honoured; a longer one keeps its end and is cut at the start.
export const MAX_RANGE_DAYS = 731;

const str = (v) => (v == null ? '' : String(v));
const cmp = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const round1 = (x) => Math.round(x * 10) / 10;

export function intParam(v, def, min, max) {
  const n = Number.parseInt(str(v), 10);
  if (!Number.isFinite(n)) return def;
  return Math.min(max, Math.max(min, n));
}

function parseDay(s) {
  if (typeof s !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(s)) return null;
  const ms = Date.UTC(+s.slice(0, 4), +s.slice(5, 7) - 1, +s.slice(8, 10));
  return isoDay(ms) === s ? ms : null;
}

// Period key (plus the custom range) → inclusive UTC day range {from, to}.
// Unknown keys and a custom period without usable dates fall back to 30 days;
// an inverted custom range is read the right way round.
export function periodRange(query, now) {
  const today = startOfDay(now);
  const y = now.getUTCFullYear();
  const m = now.getUTCMonth();
  const back = (n, end = today) => ({ from: isoDay(end - (n - 1) * DAY_MS), to: isoDay(end) });
  switch (str(query.period)) {
    case '7d': return back(7);
    case '30d': return back(30);
    case '90d': return back(90);
    case 'thismonth': return { from: isoDay(Date.UTC(y, m, 1)), to: isoDay(today) };
    case 'lastmonth': return { from: isoDay(Date.UTC(y, m - 1, 1)), to: isoDay(Date.UTC(y, m, 0)) };
    case 'custom': {
      let a = parseDay(query.date_from);
      let b = parseDay(query.date_to);
      if (a === null && b === null) return back(30);
      if (b === null) b = Math.max(a, today);
      if (a === null) return back(30, b);
      if (a > b) [a, b] = [b, a];
      a = Math.max(a, b - (MAX_RANGE_DAYS - 1) * DAY_MS);
      return { from: isoDay(a), to: isoDay(b) };
    }
    default: return back(30);
  }
}

export function eachDay({ from, to }) {
  const out = [];
  for (let t = parseDay(from); t <= parseDay(to); t += DAY_MS) out.push(isoDay(t));
  return out;
}

export function sessionsIn(log, range) {
  return log.sessions.filter((s) => s.day >= range.from && s.day <= range.to);
}

export function sessionSource(s) {
  return s.utm_source || s.referrer || DIRECT_SOURCE;
}

function sessionDuration(s) {
  return s.views.reduce((sum, v) => sum + v.duration, 0);
}

function tally(map, key, by = 1) {
  map.set(key, (map.get(key) || 0) + by);
}

// Map of key → number as rows sorted by the number (highest first), then key.
function ranked(map, keyName, valName, limit = Infinity) {
  return [...map]
    .sort((a, b) => b[1] - a[1] || cmp(a[0], b[0]))
    .slice(0, limit)
    .map(([k, v]) => ({ [keyName]: k, [valName]: v }));
}

// Bands are [low, high): a value counts in the band whose range holds it.
export const TIME_BUCKETS = [
  [0, 10, '0–10s'], [10, 30, '10–30s'], [30, 60, '30–60s'],
  [60, 180, '1–3 min'], [180, 600, '3–10 min'], [600, Infinity, '10+ min'],
];
export const DEPTH_BUCKETS = [
  [1, 2, '1 page'], [2, 3, '2 pages'], [3, 5, '3–4 pages'], [5, 10, '5–9 pages'], [10, Infinity, '10+ pages'],
];

// ---- summary views ----

export function overview(S, range, label = (s) => s) {
  const pageviews = S.reduce((n, s) => n + s.views.length, 0);
  const byDay = new Map();
  for (const s of S) tally(byDay, s.day, s.views.length);
  const bounces = S.filter((s) => s.views.length === 1).length;
  return {
    pageviews,
    sessions: S.length,
    avg_time: S.length ? Math.round(S.reduce((n, s) => n + sessionDuration(s), 0) / S.length) : 0,
    bounce_rate: S.length ? round1((bounces / S.length) * 100) : 0,
    daily: eachDay(range).map((day) => ({ day: label(day), views: byDay.get(day) || 0 })),
  };
}

export function audience(S, q) {
  const limit = intParam(q.limit, 10, 1, 1000);
  const by = (field) => {
    const m = new Map();
    for (const s of S) tally(m, s[field]);
    return ranked(m, 'label', 'count', limit);
  };
  return {
    by_os: by('os'), by_browser: by('browser'), by_viewport: by('viewport'),
    by_language: by('language'), by_timezone: by('timezone'),
    by_device: by('device'), by_country: by('country'),
  };
}

function buckets(values, table, label) {
  return table.map(([lo, hi, name]) => ({
    bucket: label(name),
    count: values.filter((v) => v >= lo && v < hi).length,
  }));
}

export function behavior(S, q, label = (s) => s) {
  const limit = intParam(q.limit, 10, 1, 1000);
  const entry = new Map();
  const exit = new Map();
  for (const s of S) {
    if (!s.views.length) continue;
    tally(entry, s.views[0].path);
    tally(exit, s.views[s.views.length - 1].path);
  }
  return {
    entry_pages: ranked(entry, 'page', 'count', limit),
    exit_pages: ranked(exit, 'page', 'count', limit),
    time_histogram: buckets(S.map(sessionDuration), TIME_BUCKETS, label),
    session_depth: buckets(S.map((s) => s.views.length), DEPTH_BUCKETS, label),
  };
}

export function woocommerce(S, q) {
  const limit = intParam(q.limit, 10, 1, 1000);
  const viewed = new Map();
  const carted = new Map();
  let orders = 0;
  let revenue = 0;
  for (const s of S) {
    for (const e of s.woo || []) {
      if (e.type === 'view') tally(viewed, e.product);
      else if (e.type === 'cart') tally(carted, e.product);
      else if (e.type === 'order') { orders++; revenue += e.total || 0; }
    }
  }
  const sum = (m) => [...m.values()].reduce((a, b) => a + b, 0);
  return {
    woocommerce_active: true,
    funnel: { views: sum(viewed), cart: sum(carted), orders },
    revenue: Math.round(revenue * 100) / 100,
    top_products_viewed: ranked(viewed, 'product_name', 'views', limit),
    top_products_cart: ranked(carted, 'product_name', 'events', limit),
  };
}

export function clicks(S, q) {
  const limit = intParam(q.limit, 100, 1, 1000);
  const page = str(q.page);
  const groups = new Map();
  for (const s of S) {
    for (const c of s.clicks || []) {
      if (page && c.path !== page) continue;
      const key = JSON.stringify([c.protocol, c.href, c.tag, c.text]);
      tally(groups, key);
    }
  }
  return {
    clicks: ranked(groups, 'key', 'count', limit).map(({ key, count }) => {
      const [href_protocol, href_value, element_tag, element_text] = JSON.parse(key);
      return { href_protocol, href_value, element_tag, element_text, count };
    }),
  };
}

// ---- table views ----

export function pages(S, q) {
  const limit = intParam(q.limit, 10, 1, 1000);
  const path = str(q.path);
  const browser = str(q.browser);
  const os = str(q.os);
  const stats = new Map();
  for (const s of S) {
    if ((browser && s.browser !== browser) || (os && s.os !== os)) continue;
    for (const v of s.views) {
      if (path && v.path !== path) continue;
      const e = stats.get(v.path) || { views: 0, time: 0 };
      e.views++;
      e.time += v.duration;
      stats.set(v.path, e);
    }
  }
  const sort = str(q.sort) === 'avg_time' ? 'avg_time' : 'views';
  const dir = str(q.sort_dir) === 'asc' ? 1 : -1;
  const rows = [...stats].map(([page, e]) => ({ page, views: e.views, avg_time: Math.round(e.time / e.views) }));
  rows.sort((a, b) => dir * (a[sort] - b[sort]) || cmp(a.page, b.page));
  return { pages: rows.slice(0, limit) };
}

export function referrers(S, q, limitDefault = 10) {
  const limit = intParam(q.limit, limitDefault, 1, 100000);
  const refPage = str(q.ref_page);
  const visits = new Map();
  const landings = new Map();
  for (const s of S) {
    if (!s.views.length) continue;
    const landing = s.views[0].path;
    if (refPage && landing !== refPage) continue;
    tally(visits, s.referrer);
    if (!landings.has(s.referrer)) landings.set(s.referrer, new Map());
    tally(landings.get(s.referrer), landing);
  }
  return {
    referrers: ranked(visits, 'domain', 'pageviews', limit).map(({ domain, pageviews }) => ({
      domain,
      top_page: ranked(landings.get(domain), 'page', 'n', 1)[0]?.page || '',
      pageviews,
    })),
  };
}

export function campaigns(S, q) {
  const limit = intParam(q.limit, 10, 1, 1000);
  const medium = str(q.medium);
  const groups = new Map();
  for (const s of S) {
    if (!s.utm_source && !s.utm_medium && !s.utm_campaign) continue;
    if (medium && s.utm_medium !== medium) continue;
    const key = JSON.stringify([s.utm_campaign, s.utm_source, s.utm_medium]);
    const e = groups.get(key) || { sessions: 0, pageviews: 0 };
    e.sessions++;
    e.pageviews += s.views.length;
    groups.set(key, e);
  }
  return {
    campaigns: [...groups]
      .sort((a, b) => b[1].sessions - a[1].sessions || cmp(a[0], b[0]))
      .slice(0, limit)
      .map(([key, e]) => {
        const [campaign, source, medium] = JSON.parse(key);
        return { campaign, source, medium, sessions: e.sessions, pageviews: e.pageviews };
      }),
  };
}

export function filterOptions(S) {
  const views = new Map();
  const browsers = new Map();
  const oses = new Map();
  const clicked = new Map();
  for (const s of S) {
    tally(browsers, s.browser);
    tally(oses, s.os);
    for (const v of s.views) tally(views, v.path);
    for (const c of s.clicks || []) tally(clicked, c.path);
  }
  const keys = (m) => ranked(m, 'k', 'n').map((r) => r.k);
  return { pages: keys(views), browsers: keys(browsers), os: keys(oses), heatmap_pages: keys(clicked) };
}

// ---- user flow ----

export function flowSources(S) {
  const m = new Map();
  for (const s of S) tally(m, sessionSource(s));
  return { sources: ranked(m, 's', 'n').map((r) => r.s) };
}

// Sessions' page sequences as steps: step k holds the page each session saw
// k-th, or the exit marker one step after its last page. With a focus page
// only sessions that reached it count, starting from their first visit to it.
export function userFlow(S, q) {
  const steps = intParam(q.steps, 4, 1, 10);
  const minSessions = intParam(q.min_sessions, 1, 1, 1e9);
  const source = str(q.entry_source);
  const focus = str(q.focus_page);
  const nodes = new Map();
  const links = new Map();
  let total = 0;
  for (const s of S) {
    if (source && sessionSource(s) !== source) continue;
    let path = s.views.map((v) => v.path);
    if (focus) {
      const at = path.indexOf(focus);
      if (at < 0) continue;
      path = path.slice(at);
    }
    if (!path.length) continue;
    total++;
    for (let k = 1; k <= steps; k++) {
      if (k <= path.length) tally(nodes, JSON.stringify([k, path[k - 1]]));
      else if (k === path.length + 1) tally(nodes, JSON.stringify([k, EXIT]));
      if (k < steps && k <= path.length) {
        tally(links, JSON.stringify([k, path[k - 1], k < path.length ? path[k] : EXIT]));
      }
    }
  }
  const stepsOut = {};
  for (const [key, n] of [...nodes].sort((a, b) => b[1] - a[1] || cmp(a[0], b[0]))) {
    if (n < minSessions) continue;
    const [k, page] = JSON.parse(key);
    (stepsOut[k] ||= []).push({ page, sessions: n });
  }
  const linksOut = [...links]
    .filter(([, n]) => n >= minSessions)
    .map(([key, count]) => {
      const [step, from, to] = JSON.parse(key);
      return { step, from, to, count };
    })
    .sort((a, b) => a.step - b.step || b.count - a.count || cmp(a.from, b.from) || cmp(a.to, b.to));
  return { steps: stepsOut, links: linksOut, total_sessions: total };
}

export function journey(S, q) {
  const limit = intParam(q.limit, 100, 1, 1000);
  const m = new Map();
  for (const s of S) {
    for (let i = 1; i < s.views.length; i++) tally(m, JSON.stringify([s.views[i - 1].path, s.views[i].path]));
  }
  return {
    rows: ranked(m, 'k', 'count', limit).map(({ k, count }) => {
      const [from_page, to_page] = JSON.parse(k);
      return { from_page, to_page, count };
    }),
  };
}

// ---- heatmap ----

export const HEAT_CELL = 5; // percent of the page per hotspot cell

export function heatmap(S, q) {
  const page = str(q.page) || '/';
  const cells = new Map();
  for (const s of S) {
    for (const c of s.clicks || []) {
      if (c.path !== page) continue;
      const cx = Math.min(Math.floor(c.x / HEAT_CELL), 100 / HEAT_CELL - 1);
      const cy = Math.min(Math.floor(c.y / HEAT_CELL), 100 / HEAT_CELL - 1);
      const key = `${cx},${cy}`;
      const cell = cells.get(key) || { sx: 0, sy: 0, n: 0, els: new Map() };
      cell.sx += c.x;
      cell.sy += c.y;
      cell.n++;
      tally(cell.els, JSON.stringify([c.text, c.tag]));
      cells.set(key, cell);
    }
  }
  return [...cells.values()]
    .map((c) => ({
      x: round1(c.sx / c.n),
      y: round1(c.sy / c.n),
      weight: c.n,
      elements: ranked(c.els, 'k', 'count', 5).map(({ k, count }) => {
        const [text, tag] = JSON.parse(k);
        return { text, tag, count };
      }),
    }))
    .sort((a, b) => b.weight - a.weight || a.y - b.y || a.x - b.x);
}

// ---- export ----

export const EXPORT_TYPES = ['pageviews', 'sessions', 'clicks', 'referrers'];
export const EXPORT_COLUMNS = {
  pageviews: ['timestamp', 'session_id', 'page', 'time_on_page', 'scroll_depth', 'referrer',
    'utm_source', 'utm_medium', 'utm_campaign', 'device', 'browser', 'os', 'country'],
  sessions: ['session_id', 'started_at', 'entry_page', 'exit_page', 'pageviews', 'duration', 'referrer',
    'utm_source', 'utm_medium', 'utm_campaign', 'device', 'browser', 'os', 'viewport', 'language',
    'timezone', 'country'],
  clicks: ['timestamp', 'session_id', 'page', 'x', 'y', 'element_tag', 'element_text', 'element_selector',
    'href_protocol', 'href_value'],
  referrers: ['domain', 'top_page', 'pageviews'],
};

export function exportRows(S, dataType) {
  const iso = (t) => new Date(t).toISOString();
  const ctx = (s) => ({
    referrer: s.referrer, utm_source: s.utm_source, utm_medium: s.utm_medium, utm_campaign: s.utm_campaign,
    device: s.device, browser: s.browser, os: s.os,
  });
  switch (dataType) {
    case 'pageviews':
      return S.flatMap((s) => s.views.map((v) => ({
        timestamp: iso(v.t), session_id: s.id, page: v.path, time_on_page: v.duration, scroll_depth: v.scroll,
        ...ctx(s), country: s.country,
      })));
    case 'sessions':
      return S.map((s) => ({
        session_id: s.id, started_at: iso(s.start),
        entry_page: s.views[0]?.path || '', exit_page: s.views[s.views.length - 1]?.path || '',
        pageviews: s.views.length, duration: sessionDuration(s), ...ctx(s),
        viewport: s.viewport, language: s.language, timezone: s.timezone, country: s.country,
      }));
    case 'clicks':
      return S.flatMap((s) => (s.clicks || []).map((c) => ({
        timestamp: iso(c.t), session_id: s.id, page: c.path, x: c.x, y: c.y, element_tag: c.tag,
        element_text: c.text, element_selector: c.selector, href_protocol: c.protocol, href_value: c.href,
      }))).sort((a, b) => cmp(a.timestamp, b.timestamp) || cmp(a.session_id, b.session_id));
    case 'referrers':
      return referrers(S, {}, 100000).referrers;
    default:
      return null;
  }
}

// One CSV cell. Text that a spreadsheet would run as a formula gets a leading
// apostrophe, since exported values come from visitors (referrers, link texts).
export function csvCell(v) {
  if (typeof v === 'number') return String(v);
  let s = str(v);
  if (/^[=+\-@\t\r]/.test(s)) s = `'${s}`;
  return /[",\r\n]|^\s|\s$/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

export function toCsv(columns, rows) {
  const lines = [columns.join(',')];
  for (const r of rows) lines.push(columns.map((c) => csvCell(r[c])).join(','));
  return lines.join('\r\n') + '\r\n';
}

// ---- AI tool digests ----

export const AI_TOOLS = ['overview', 'pages', 'audience', 'referrers', 'behavior'];

export function aiTool(tool, S, range, q, label) {
  const limit = intParam(q.limit, 10, 1, 100);
  const lq = { ...q, limit };
  switch (tool) {
    case 'overview': return overview(S, range, label);
    case 'pages': return pages(S, lq).pages;
    case 'referrers': return referrers(S, lq).referrers;
    case 'behavior': return behavior(S, lq, label);
    case 'audience': {
      const a = audience(S, lq);
      return {
        browser_labels: a.by_browser, os_labels: a.by_os, device_labels: a.by_device,
        viewport_labels: a.by_viewport, language_labels: a.by_language,
        timezone_labels: a.by_timezone, country_labels: a.by_country,
      };
    }
    default: return undefined;
  }
}

// ---- dispatch ----

// Endpoints answered from the log, with the query as given (text values).
export const STAT_ENDPOINTS = [
  'overview', 'audience', 'behavior', 'woocommerce', 'clicks', 'pages', 'referrers', 'campaigns',
  'filter-options', 'user-flow', 'user-flow/sources', 'user-flow/journey', 'heatmap',
];

// The `data` of one statistics endpoint for a log, a query and "now".
// `label` turns fixed display labels (days, buckets) into what is sent.
export function computeStat(endpoint, query, log, now, label = (s) => s) {
  const range = periodRange(query, now);
  const S = sessionsIn(log, range);
  switch (endpoint) {
    case 'overview': return overview(S, range, label);
    case 'audience': return audience(S, query);
    case 'behavior': return behavior(S, query, label);
    case 'woocommerce': return woocommerce(S, query);
    case 'clicks': return clicks(S, query);
    case 'pages': return pages(S, query);
    case 'referrers': return referrers(S, query);
    case 'campaigns': return campaigns(S, query);
    case 'filter-options': return filterOptions(S);
    case 'user-flow': return userFlow(S, query);
    case 'user-flow/sources': return flowSources(S);
    case 'user-flow/journey': return journey(S, query);
    case 'heatmap': return heatmap(S, query);
    default: throw new Error(`not a statistics endpoint: ${endpoint}`);
  }
}
