// The figures of an answer checked against the digest the question was sent
// with. Pure: no DOM, no state, so it runs the same under Node.
//
// A figure is a number as people write it ("1,234", "12.3K", "46%", "1m 15s";
// in an answer written in German, French, Spanish, Portuguese or Italian also
// "1.234", "12,3 %", "1,2 Mio."; in Japanese "1.2万") with the readings it allows: each a value, the step it was rounded to and
// what kind of quantity it is. A reading is found when a digest figure, or a
// sum, difference or percentage built from two related digest figures, lies
// within half a step of it.
import { readFigure } from '../format.js';
import { chartBlocks, codeBlocks } from './markdown.js';

const MONTH = '(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)';
const DAY = '\\d{1,2}(?:st|nd|rd|th)?';
// Dates are never figures: ISO days, numeric days, and days or years beside a month name.
const DATES = new RegExp([
  '\\b\\d{4}-\\d{1,2}-\\d{1,2}(?:[T ]\\d{1,2}:\\d{2}(?::\\d{2})?)?\\b',
  '\\b\\d{1,2}[/.]\\d{1,2}[/.]\\d{2,4}\\b',
  '\\b\\d{4}/\\d{1,2}/\\d{1,2}\\b',
  `\\b${MONTH}\\.?\\s+${DAY}(?:,?\\s+\\d{4})?\\b`,
  `\\b${DAY}\\s+(?:of\\s+)?${MONTH}\\.?(?:,?\\s+\\d{4})?\\b`,
  `\\b${MONTH}\\.?\\s+\\d{4}\\b`,
].join('|'), 'gi');
const INLINE_CODE = /`[^`]+`/g;
const LIST_NUMBER = /^[ \t]*\d+[.)](?= )/gm;

const NUMBER = '\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d{1,3}(?:[\\u00a0\\u202f]\\d{3})+(?:\\.\\d+)?|\\d+(?:\\.\\d+)?|\\.\\d+';
const SECONDS_UNIT = 's|secs?|seconds?';
const MINUTES_UNIT = 'm|mins?|minutes?';
const HOURS_UNIT = 'h|hrs?|hours?';
// Longest forms first: compound durations, clock-style durations, then a number with its suffix.
// How the answer writes its numbers: 'point' (English: "1,234.5"), 'comma'
// (German, French, Spanish, Portuguese, Italian: "1.234,5", "1 234,5") or
// 'ja' (as English, with 万 and 億). The model is asked to answer in the
// user's language, so the answer is read in that language's style.
const COMMA_NUMBER = '\\d{1,3}(?:\\.\\d{3})+(?:,\\d+)?|\\d{1,3}(?:[ \\u00a0\\u202f]\\d{3})+(?:,\\d+)?|\\d+,\\d+|\\d+(?:\\.\\d+)?|,\\d+';
const COMMA_MULT = '[kK]|M|bn|\\s?(?:Tsd|Mio|Mrd)\\.|\\s(?:Tausend|Millionen|Million|Milliarden|mille|millions?|milliards?|mil|millones|millón|milhões|milhão|mila|milioni|milione|miliardi)';
const POINT_MULT = '[kK]|M|\\s(?:thousand|million|billion)|bn';
const STYLES = { point: [NUMBER, POINT_MULT], comma: [COMMA_NUMBER, COMMA_MULT], ja: [NUMBER, `${POINT_MULT}|万|億`] };
const LANGUAGE_STYLES = { de: 'comma', fr: 'comma', es: 'comma', 'pt-BR': 'comma', it: 'comma', ja: 'ja' };

export function numberStyleFor(language) {
  return Object.prototype.hasOwnProperty.call(LANGUAGE_STYLES, language) ? LANGUAGE_STYLES[language] : 'point';
}

const styleOf = (style) => (Object.prototype.hasOwnProperty.call(STYLES, style) ? style : 'point');

// Longest forms first: compound durations, clock-style durations, then a number with its suffix.
const FIGURES = Object.fromEntries(Object.entries(STYLES).map(([style, [number, mult]]) => [style, new RegExp([
  `(?<hms>(?<h1>\\d+)\\s?(?:${HOURS_UNIT})(?:,?\\s*(?<m1>\\d+)\\s?(?:${MINUTES_UNIT}))?(?:,?\\s*(?<s1>\\d+)\\s?(?:${SECONDS_UNIT}))?(?![\\w]))`,
  `(?<ms>(?<m2>\\d+)\\s?(?:${MINUTES_UNIT}),?\\s*(?:and\\s+)?(?<s2>\\d+)\\s?(?:${SECONDS_UNIT})(?![\\w]))`,
  '(?<clock>(?<c1>\\d{1,2}):(?<c2>\\d{2})(?::(?<c3>\\d{2}))?(?![\\d:]))',
  `(?<num>${number})(?:(?<pct>\\s?%|\\s(?:percent|per cent)\\b)|(?<mult>${mult})(?![\\w])|\\s?(?<unit>${SECONDS_UNIT}|${MINUTES_UNIT}|${HOURS_UNIT})(?![\\w]))?`,
].join('|'), 'g')]));
const MULTIPLIERS = {
  k: 1e3, thousand: 1e3, m: 1e6, million: 1e6, billion: 1e9, bn: 1e9,
  'tsd.': 1e3, tausend: 1e3, 'mio.': 1e6, millionen: 1e6, 'mrd.': 1e9, milliarden: 1e9,
  mille: 1e3, millions: 1e6, milliard: 1e9, milliards: 1e9, mil: 1e3, millones: 1e6, 'millón': 1e6,
  'milhões': 1e6, 'milhão': 1e6, mila: 1e3, milioni: 1e6, milione: 1e6, miliardi: 1e9, '万': 1e4, '億': 1e8,
};
const UNIT_SECONDS = { s: 1, m: 60, h: 3600 };

// Ranges [start, end) of the text that hold no figures to check, sorted and
// merged, so figures (found in text order) are tested against them in one
// sweep rather than each against all of them.
function excludedRanges(text) {
  const ranges = [];
  for (const [start, end] of chartBlocks(text)) ranges.push([start, end]);
  for (const [start, end] of codeBlocks(text, { exceptCharts: false })) ranges.push([start, end]);
  for (const re of [INLINE_CODE, LIST_NUMBER, DATES]) {
    for (const m of text.matchAll(re)) ranges.push([m.index, m.index + m[0].length]);
  }
  ranges.sort((x, y) => x[0] - y[0]);
  const merged = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] < last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push(r);
  }
  return merged;
}

// Whether [start, end) overlaps an excluded range; the starts asked about
// only grow, so the position kept in `at` only moves forward.
function overlapsNext(ranges, at, start, end) {
  while (at.i < ranges.length && ranges[at.i][1] <= start) at.i++;
  return at.i < ranges.length && ranges[at.i][0] < end;
}

function decimals(digits) {
  const dot = digits.indexOf('.');
  return dot < 0 ? 0 : digits.length - dot - 1;
}

function plainNumber(written) {
  const digits = written.replace(/[,\u00a0\u202f]/g, '');
  return { value: Number(digits), step: 10 ** -decimals(digits) };
}

// A number in an answer that writes a decimal comma: dots or spaces between
// groups of three group digits ("1.234,5", "1 234,5"), a comma is the decimal
// point ("47,6"). A model may keep English forms, so one group of three
// ("2.265", "2,265") reads both ways and any other dot is a decimal point.
function commaNumbers(written) {
  const decimal = (digits) => ({ value: Number(digits), step: 10 ** -decimals(digits) });
  if (/^\d{1,3}(?:[. \u00a0\u202f]\d{3})+(?:,\d+)?$/.test(written)) {
    const out = [decimal(written.replace(/[. \u00a0\u202f]/g, '').replace(',', '.'))];
    if (/^\d{1,3}\.\d{3}$/.test(written)) out.push(plainNumber(written));
    return out;
  }
  if (/^\d*,\d+$/.test(written)) {
    const out = [decimal(written.replace(',', '.'))];
    if (/^\d{1,3},\d{3}$/.test(written)) out.push(plainNumber(written));
    return out;
  }
  return [plainNumber(written)];
}

function unitSeconds(unit) {
  return UNIT_SECONDS[unit[0].toLowerCase()];
}

// The readings of one match of a FIGURES pattern.
function readingsOf(g, style) {
  if (style === 'comma' && g.num !== undefined) {
    return commaNumbers(g.num).flatMap((n) => readingsOfNumber(g, n));
  }
  if (g.hms !== undefined && g.m1 === undefined && g.s1 === undefined) {
    const h = Number(g.h1);
    return [{ value: h * 3600, step: 3600, kind: 'seconds' }, { value: h, step: 1, kind: 'count' }];
  }
  if (g.hms !== undefined || g.ms !== undefined) {
    const h = Number(g.h1 || 0);
    const m = Number(g.m1 ?? g.m2 ?? 0);
    const s = Number(g.s1 ?? g.s2 ?? 0);
    const step = g.s1 !== undefined || g.s2 !== undefined ? 1 : g.m1 !== undefined ? 60 : 3600;
    return [{ value: h * 3600 + m * 60 + s, step, kind: 'seconds' }];
  }
  if (g.clock !== undefined) {
    const parts = [g.c1, g.c2, g.c3].filter((p) => p !== undefined).map(Number);
    const value = parts.reduce((sum, p) => sum * 60 + p, 0);
    return [{ value, step: 1, kind: 'seconds' }];
  }
  return readingsOfNumber(g, plainNumber(g.num));
}

function readingsOfNumber(g, { value, step }) {
  if (g.pct !== undefined) return [{ value, step, kind: 'percent' }];
  if (g.mult !== undefined) {
    const word = g.mult.trim().toLowerCase();
    const factor = MULTIPLIERS[word] || MULTIPLIERS[word[0]] || 1;
    return [{ value: value * factor, step: step * factor, kind: 'count' }];
  }
  if (g.unit !== undefined) {
    const factor = unitSeconds(g.unit);
    // The digest may keep a duration in the unit written, or in seconds;
    // a bare "m" may also stand for millions.
    const readings = [{ value: value * factor, step: step * factor, kind: 'seconds' }, { value, step, kind: 'count' }];
    if (g.unit === 'm') readings.push({ value: value * 1e6, step: step * 1e6, kind: 'count' });
    return readings;
  }
  return [{ value, step, kind: 'count' }];
}

const WORDLIKE = /[\p{L}\p{N}_/#@\\.]/u;

// A figure glued to a word, a path or another number ("top-10", "v1.2.3",
// "1920x1080", "3rd") is part of a name, not a figure.
function standsAlone(text, start, end) {
  const before = text[start - 1] || '';
  const after = text[end] || '';
  if (WORDLIKE.test(before)) return false;
  if ((before === '-' || before === '+' || before === ':') && WORDLIKE.test(text[start - 2] || '')) return false;
  if (WORDLIKE.test(after) && !(after === '.' && !/\d/.test(text[end + 1] || ''))) return false;
  if (after === '-' && /[\p{L}\p{N}]/u.test(text[end + 1] || '')) return false;
  return true;
}

function isYear(g) {
  return g.num !== undefined && g.pct === undefined && g.mult === undefined && g.unit === undefined
    && /^\d{4}$/.test(g.num) && Number(g.num) >= 1900 && Number(g.num) <= 2100;
}

// The figures of an answer's text, in order: { start, end, raw, readings }.
// Code, chart blocks, list numbering, years and dates are left out. style:
// how the text writes numbers (numberStyleFor).
export function figuresInText(text, style = 'point') {
  const source = String(text ?? '');
  const excluded = excludedRanges(source);
  const at = { i: 0 };
  const figures = [];
  const chosen = styleOf(style);
  for (const m of source.matchAll(FIGURES[chosen])) {
    const start = m.index;
    const end = start + m[0].length;
    if (overlapsNext(excluded, at, start, end) || !standsAlone(source, start, end) || isYear(m.groups)) continue;
    figures.push({ start, end, raw: m[0], readings: readingsOf(m.groups, chosen) });
  }
  return figures;
}

// Every value a question names, so that an answer may repeat them.
export function questionValues(question, style = 'point') {
  return figuresInText(question, style).flatMap((f) => f.readings.map((r) => r.value));
}

// A number, or a numeric text as sites send figures ("45", "-3", "47.5 %");
// the digest is not shape-checked, so its figures may come either way.
function numericValue(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string') return null;
  let s = v.trim();
  if (s.endsWith('%')) s = s.slice(0, -1).trimEnd();
  const negative = s.startsWith('-');
  const n = readFigure(negative ? s.slice(1) : s);
  if (!Number.isFinite(n)) return null;
  return negative ? -n : n;
}

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Each overview figure beside the same figure of the previous period, when
// the digest carries both: [now, before].
function changesOf(digest) {
  const now = isRecord(digest) && isRecord(digest.overview) ? digest.overview : null;
  const prev = isRecord(digest) && isRecord(digest.previous_period) ? digest.previous_period.overview : null;
  if (!now || !isRecord(prev)) return [];
  const out = [];
  for (const [key, v] of Object.entries(now)) {
    const a = numericValue(v);
    const b = key in prev ? numericValue(prev[key]) : null;
    if (a !== null && b !== null) out.push([a, b]);
  }
  return out;
}

// The digest's figures: every number in it (numbers inside its texts too, and
// the length of each list); the groups of figures that add up, one field
// across the rows of a list; the wholes, the numeric members of a record
// (totals such as pageviews and sessions), that shares are taken of (two
// members of one record measure different things, so they are never added);
// and the overview's changes against the previous period.
export function digestFigures(digest) {
  const values = new Set();
  const groups = [];
  const wholes = new Set();
  // Numbers inside texts ("10+ min", "1920x1080"), but not the parts of a date.
  const addText = (s) => {
    for (const m of s.replace(DATES, ' ').matchAll(/\d+(?:\.\d+)?/g)) values.add(Number(m[0]));
  };
  const walk = (node, depth) => {
    if (depth > 8 || node === null || typeof node !== 'object') return;
    if (Array.isArray(node)) {
      values.add(node.length);
      const byField = new Map();
      const loose = [];
      for (const item of node) {
        const n = numericValue(item);
        if (n !== null) { loose.push(n); values.add(n); continue; }
        if (typeof item === 'string') { addText(item); continue; }
        if (!item || typeof item !== 'object' || Array.isArray(item)) { walk(item, depth + 1); continue; }
        for (const [key, v] of Object.entries(item)) {
          const nv = numericValue(v);
          if (nv !== null) {
            values.add(nv);
            if (!byField.has(key)) byField.set(key, []);
            byField.get(key).push(nv);
          } else if (typeof v === 'string') {
            addText(v);
          } else {
            walk(v, depth + 1);
          }
        }
      }
      if (loose.length) groups.push(loose);
      for (const g of byField.values()) groups.push(g);
      return;
    }
    for (const v of Object.values(node)) {
      const n = numericValue(v);
      if (n !== null) { values.add(n); wholes.add(n); } else if (typeof v === 'string') addText(v);
      else walk(v, depth + 1);
    }
  };
  walk(digest, 0);
  return { values: [...values], groups, wholes: [...wholes], changes: changesOf(digest) };
}

// The values a reading of each kind may match, derived once per digest and
// kept as sorted indexes, so a figure is looked up, never compared with every
// candidate. Sums, differences and ratios come from pairs within one group,
// each group cut to GROUP_LIMIT rows; all derived values together stop at
// DERIVED_LIMIT, so a huge digest costs time in proportion to its size.
const GROUP_LIMIT = 60;
const DERIVED_LIMIT = 30000;

export function candidates(figures) {
  const count = [...figures.values];
  const seconds = [...figures.values];
  const percent = [...figures.values];
  for (const v of figures.values) if (Math.abs(v) <= 1) percent.push(v * 100);
  const start = count.length + seconds.length + percent.length;
  const spent = () => count.length + seconds.length + percent.length - start;
  const grouped = [];
  for (const raw of figures.groups) {
    const g = raw.slice(0, GROUP_LIMIT);
    const total = g.reduce((s, v) => s + v, 0);
    count.push(total);
    for (const v of g) {
      grouped.push(v);
      if (total > 0) percent.push((v / total) * 100);
    }
    for (let i = 0; i < g.length && spent() < DERIVED_LIMIT; i++) {
      for (let j = 0; j < g.length; j++) {
        if (i === j) continue;
        const a = g[i];
        const b = g[j];
        if (i < j) {
          const sum = a + b;
          const diff = Math.abs(a - b);
          count.push(sum, diff);
          seconds.push(sum, diff);
          percent.push(sum, diff);
        }
        if (b !== 0) percent.push((a / b) * 100, Math.abs(((a - b) / b) * 100));
      }
    }
  }
  // Shares of a record's figures ("55% of sessions"), and quotients of two
  // members of one record ("2.4 pages per session").
  for (const w of figures.wholes) {
    if (spent() >= DERIVED_LIMIT) break;
    if (w <= 0) continue;
    for (const a of grouped) if (a <= w) percent.push((a / w) * 100);
    for (const v of figures.wholes) if (v !== w) count.push(v / w);
  }
  // How a figure changed from the previous period: the difference (in points
  // for a rate) and the change in per cent.
  for (const [now, before] of figures.changes || []) {
    const diff = Math.abs(now - before);
    count.push(diff);
    seconds.push(diff);
    percent.push(diff);
    if (before !== 0) percent.push(Math.abs((now - before) / before) * 100);
  }
  return { count: sortedIndex(count), seconds: sortedIndex(seconds), percent: sortedIndex(percent) };
}

// Magnitudes only: a reading matches a candidate of either sign.
function sortedIndex(list) {
  const out = new Float64Array(list.length);
  for (let i = 0; i < list.length; i++) out[i] = Math.abs(list[i]);
  return out.sort();
}

// The first position whose value is at least x.
function lowerBound(sorted, x) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function near(value, step, sorted) {
  if (!sorted || sorted.length === 0) return false;
  const slack = step / 2 + 1e-9 * Math.max(1, Math.abs(value));
  const target = Math.abs(value);
  const at = lowerBound(sorted, target - slack);
  return at < sorted.length && sorted[at] <= target + slack;
}

// Whether a figure is found: one of its readings lies within rounding of a
// candidate, or the question named its value.
export function isFound(figure, pool, asked = []) {
  return figure.readings.some((r) => asked.some((q) => Math.abs(q - r.value) < 1e-9)
    || near(r.value, r.step, pool[r.kind]));
}

// The values of a chart block as figures: { dataset, point, value, readings }.
// A value is taken at the precision it is written in; a dataset whose label
// speaks of a share or a rate is read as percentages as well.
export function chartFigures(block) {
  const out = [];
  const datasets = block && Array.isArray(block.datasets) ? block.datasets : [];
  datasets.forEach((ds, d) => {
    const data = ds && Array.isArray(ds.data) ? ds.data : [];
    const asPercent = /%|percent|share|rate/i.test(String(ds && ds.label || ''));
    data.forEach((v, p) => {
      const value = numericValue(v);
      if (value === null) return;
      const step = 10 ** -decimals(String(Math.abs(value)));
      const readings = [{ value, step, kind: 'count' }];
      if (asPercent) readings.push({ value, step, kind: 'percent' });
      out.push({ dataset: d, point: p, value, readings });
    });
  });
  return out;
}
