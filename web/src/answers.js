// What a site's statistics answers may look like, and the one check every
// answer passes before a view sees it. A site is outside input: one that
// sends the wrong containers is refused with the field it got wrong; figures
// that are no figures (words, null, overflowing, absurd or negative) become
// missing, and numeric texts ("999", as PHP sends them) become numbers;
// lists are cut to what was asked for and to a ceiling, with the length that
// was sent kept so the view can say so. Pure: no state, no DOM.
import { readFigure, groupedCount } from './format.js';
import { t, currentLanguage } from './i18n.js';

// Rows kept of any list. Views ask for at most 100; filter lists and the
// lists asked for without a limit stay useful at this length, and the pages
// view paints 1,000 rows without a long block (bench/hostile-paint.mjs).
const MAX_ROWS = 1000;

// Hotspots kept of a heatmap: it paints them in slices across frames, and
// 100,000 keep each frame short (bench/flow-heatmap.mjs).
const MAX_HOTSPOTS = 100000;

// Days kept of a daily series: thirteen years, longer than any range the
// period picker makes, and far below the ~10^6 points where spreading them
// into one call overflows the stack.
const MAX_DAYS = 5000;

// Characters of an answer body read at most. A 1,000-row pages answer is
// about 70 kB; the 100,000-row one that once froze the page was 6.8 MB and
// is still read (its lists cut out of the text in slices before the parse,
// list-cut.js), so the ceiling refuses only the absurd.
export const MAX_ANSWER_CHARS = 8000000;

// Where an answer records the lengths of the lists it cut: field → length sent.
export const CUT_KEY = 'tgl_cut';

// `words` says which part it is for the user; the path (`field`) then goes
// to `pathTitle`, for whoever needs to find it in the answer.
export class UnreadableAnswerError extends Error {
  constructor(field, words = '') {
    super(t('answers.unreadable', { part: words || field }));
    this.name = 'UnreadableAnswerError';
    this.field = field;
    this.pathTitle = words ? field : '';
    this.plain = true;
  }
}

export class AnswerTooLargeError extends Error {
  constructor() {
    super(t('answers.tooLarge', { size: groupedCount(MAX_ANSWER_CHARS / 1e6) }));
    this.name = 'AnswerTooLargeError';
    this.plain = true;
  }
}

// A read error whose message is written for the user as it stands.
export function isPlainReadError(err) {
  return err instanceof UnreadableAnswerError || err instanceof AnswerTooLargeError || Boolean(err && err.plain === true);
}

// ---- the shapes ----

const NUM = { kind: 'num' };
const TEXT = { kind: 'text' };
const BOOL = { kind: 'bool' };
// A filter choice: a text, or a record with its value and label.
const OPTION = { kind: 'option' };
const obj = (fields) => ({ kind: 'object', fields });
// limited: the `limit` the view asked for applies (ranked lists).
const rows = (fields, limited = true) => ({ kind: 'list', item: obj(fields), max: MAX_ROWS, limited });
const texts = (item = TEXT) => ({ kind: 'list', item, max: MAX_ROWS, limited: false });
const days = (fields) => ({ kind: 'list', item: obj(fields), max: MAX_DAYS, limited: false });
const byKey = (value) => ({ kind: 'map', value });

const labelled = rows({ label: TEXT, count: NUM });
const bucketed = rows({ bucket: TEXT, count: NUM }, false);

const SHAPES = {
  overview: obj({
    pageviews: NUM, sessions: NUM, avg_time: NUM, bounce_rate: NUM,
    daily: days({ day: TEXT, views: NUM }),
  }),
  pages: obj({ pages: rows({ page: TEXT, views: NUM, avg_time: NUM }) }),
  referrers: obj({ referrers: rows({ domain: TEXT, top_page: TEXT, pageviews: NUM }) }),
  campaigns: obj({
    campaigns: rows({ campaign: TEXT, source: TEXT, medium: TEXT, sessions: NUM, pageviews: NUM }),
  }),
  audience: obj({
    by_os: labelled, by_browser: labelled, by_viewport: labelled, by_language: labelled,
    by_timezone: labelled, by_device: labelled, by_country: labelled,
  }),
  behavior: obj({
    entry_pages: rows({ page: TEXT, count: NUM }),
    exit_pages: rows({ page: TEXT, count: NUM }),
    time_histogram: bucketed,
    session_depth: bucketed,
  }),
  woocommerce: obj({
    woocommerce_active: BOOL,
    funnel: obj({ views: NUM, cart: NUM, orders: NUM }),
    revenue: NUM,
    top_products_viewed: rows({ product_name: TEXT, views: NUM }),
    top_products_cart: rows({ product_name: TEXT, events: NUM }),
  }),
  clicks: obj({
    clicks: rows({ href_protocol: TEXT, href_value: TEXT, element_tag: TEXT, element_text: TEXT, count: NUM }),
  }),
  heatmap: {
    kind: 'list', max: MAX_HOTSPOTS, limited: false,
    item: obj({ x: NUM, y: NUM, weight: NUM, elements: rows({ text: TEXT, tag: TEXT, count: NUM }, false) }),
  },
  'user-flow': obj({
    steps: byKey(rows({ page: TEXT, sessions: NUM }, false)),
    links: rows({ step: NUM, from: TEXT, to: TEXT, count: NUM }, false),
    total_sessions: NUM,
  }),
  'user-flow/journey': obj({ rows: rows({ from_page: TEXT, to_page: TEXT, count: NUM }) }),
  'user-flow/sources': obj({ sources: texts() }),
  'filter-options': obj({
    pages: texts(OPTION), browsers: texts(OPTION), os: texts(OPTION), heatmap_pages: texts(OPTION),
  }),
};

// ---- the part of an answer a refusal names, in words ----

// Each known part's name in the user's language; any other is its own key
// (in English with spaces for its dashes and underscores).
const PART_KEYS = {
  daily: 'answers.part.daily', by_os: 'answers.part.byOs', by_browser: 'answers.part.byBrowser',
  by_viewport: 'answers.part.byViewport', by_language: 'answers.part.byLanguage', by_timezone: 'answers.part.byTimezone',
  by_device: 'answers.part.byDevice', by_country: 'answers.part.byCountry', time_histogram: 'answers.part.timeHistogram',
  session_depth: 'answers.part.sessionDepth', funnel: 'answers.part.funnel', top_products_viewed: 'answers.part.topProductsViewed',
  top_products_cart: 'answers.part.topProductsCart', heatmap: 'answers.part.heatmap', 'user-flow/journey': 'answers.part.journey',
  'filter-options': 'answers.part.filterOptions', overview: 'answers.part.overview', pages: 'answers.part.pages',
  referrers: 'answers.part.referrers', campaigns: 'answers.part.campaigns', clicks: 'answers.part.clicks',
  entry_pages: 'answers.part.entryPages', exit_pages: 'answers.part.exitPages', 'user-flow': 'answers.part.userFlow',
};
const partName = (key) => (Object.hasOwn(PART_KEYS, key) ? t(PART_KEYS[key])
  : currentLanguage() === 'en' ? key.replace(/[_/-]+/g, ' ') : key);
const isCollection = (shape) => Boolean(shape) && (shape.kind === 'list' || shape.kind === 'map');

// "pages.pages" → "the list of pages", "overview" → "the figures of the
// overview", "user-flow.steps.1" → "the list of steps (entry 1)".
export function partWords(path) {
  const [endpoint, ...keys] = String(path).split('.');
  const root = SHAPES[endpoint];
  if (!keys.length) return t(isCollection(root) ? 'answers.part.listOf' : 'answers.part.figuresOf', { part: partName(endpoint) });
  const fields = root && (root.kind === 'list' ? root.item.fields : root.fields);
  const shape = fields && Object.hasOwn(fields, keys[0]) ? fields[keys[0]] : null;
  const words = t(isCollection(shape) ? 'answers.part.listOf' : 'answers.part.the', { part: partName(keys[0]) });
  return keys.length > 1 ? t('answers.part.entry', { part: words, entry: keys.slice(1).join('.') }) : words;
}

const refuse = (path) => new UnreadableAnswerError(path, partWords(path));

// ---- the check ----

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Above this a figure is taken for a fault, not a measurement: past every
// count, duration, coordinate and shop revenue (in any currency) a WordPress
// site reports, and still a whole number a double holds exactly (2^53 is
// about 9e15), so the views' sums and roundings stay exact.
const MAX_FIGURE = 1e15;

// A count, duration, rate or coordinate: a number or a decimal numeric text
// (readFigure), finite, from zero up to MAX_FIGURE; always a number after.
function figure(v) {
  const n = readFigure(v);
  return Number.isFinite(n) && n >= 0 && n <= MAX_FIGURE ? n : null;
}

function text(v) {
  if (typeof v === 'string') return v;
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

function walk(value, shape, path, ctx) {
  switch (shape.kind) {
    case 'num': return figure(value);
    case 'text': return text(value);
    case 'bool': return value === true;
    case 'option':
      if (isRecord(value)) return { value: text(value.value), label: text(value.label) };
      if (typeof value === 'string' || typeof value === 'number') return text(value);
      throw refuse(path);
    case 'object': {
      if (!isRecord(value)) throw refuse(path);
      const out = {};
      for (const key of Object.keys(shape.fields)) {
        if (value[key] === undefined) continue;
        out[key] = walk(value[key], shape.fields[key], path + '.' + key, ctx);
      }
      return out;
    }
    case 'map': {
      if (!value || typeof value !== 'object') throw refuse(path);
      const out = {};
      const keys = Object.keys(value).slice(0, MAX_ROWS);
      for (const key of keys) out[key] = walk(value[key], shape.value, path + '.' + key, ctx);
      return out;
    }
    case 'list': {
      if (!Array.isArray(value)) throw refuse(path);
      let keep = shape.max;
      if (shape.limited && ctx.limit > 0) keep = Math.min(keep, ctx.limit);
      if (value.length > keep) ctx.cuts[path.slice(ctx.root.length + 1) || path] = value.length;
      const n = Math.min(keep, value.length);
      const out = new Array(n);
      for (let i = 0; i < n; i++) out[i] = walk(value[i], shape.item, path, ctx);
      return out;
    }
    default:
      return value;
  }
}

// The elements kept of the list at `path` (object keys from the top of the
// body, which may be wrapped in a {data} envelope) in an answer of
// `endpoint`, for cutting lists out of the text before it is parsed: the
// list's ceiling, or Infinity where nothing is known (no shape, not a list
// of the answer's record, or deeper down).
export function listCeiling(endpoint, path) {
  const shape = SHAPES[endpoint];
  if (!shape) return Infinity;
  const keys = path[0] === 'data' && !(shape.kind === 'object' && 'data' in shape.fields) ? path.slice(1) : path;
  if (keys.length === 0) return shape.kind === 'list' ? shape.max : Infinity;
  if (keys.length !== 1 || shape.kind !== 'object') return Infinity;
  const field = Object.hasOwn(shape.fields, keys[0]) ? shape.fields[keys[0]] : null;
  return field && field.kind === 'list' ? field.max : Infinity;
}

function askedLimit(params) {
  const n = Number(params && params.limit);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

// The answer as views may use it, or an UnreadableAnswerError naming the
// field. Endpoints without a shape pass unchanged. An answer already checked
// (the one stored) keeps the lengths it recorded.
export function normalizeAnswer(endpoint, data, params) {
  const shape = SHAPES[endpoint];
  if (!shape) return data;
  const ctx = { limit: askedLimit(params), cuts: {}, root: endpoint };
  const out = walk(data, shape, endpoint, ctx);
  if (!isRecord(out)) return out;
  const before = isRecord(data) && isRecord(data[CUT_KEY]) ? data[CUT_KEY] : {};
  for (const [key, sent] of Object.entries(before)) {
    const n = figure(sent);
    // The longer length wins: the list may have been cut before (stored, or
    // cut out of the text before it was parsed) and again now.
    if (n !== null && Array.isArray(out[key]) && n > Math.max(out[key].length, ctx.cuts[key] || 0)) ctx.cuts[key] = n;
  }
  if (Object.keys(ctx.cuts).length) out[CUT_KEY] = ctx.cuts;
  return out;
}

const grouped = (n) => groupedCount(Math.trunc(n));

// "Showing the first N of M" for a list the check cut, else ''.
export function cutNote(answer, key) {
  const cuts = isRecord(answer) && isRecord(answer[CUT_KEY]) ? answer[CUT_KEY] : null;
  const list = isRecord(answer) ? answer[key] : null;
  if (!cuts || !Array.isArray(list) || !(cuts[key] > list.length)) return '';
  return t('answers.cutNote', { shown: grouped(list.length), total: grouped(cuts[key]) });
}
