// What an answer was built from: the period, the digest's figures as small
// tables and where the question went; and which of the answer's figures were
// not found in that digest. Kept with the answer in the stored history, so
// everything here is bounded and re-checked when read back.
import { esc, fmt, fmtSecs, fmtPct, readFigure } from '../format.js';
import {
  figuresInText, questionValues, digestFigures, candidates, isFound, chartFigures,
} from './figures.js';
import { NOTES_FIELD } from './session.js';
import { periodName } from '../period.js';
import { whereAsked } from './provider-answer.js';
import { t, plural } from '../i18n.js';

const TABLE_ROWS = 10;
const CELL_CHARS = 80;
const MAX_TABLES = 8;
const MAX_MARKS = 100;
// Private-use characters that stand around an unverified figure while the
// answer goes through the markdown step; any the answer carries are removed.
const OPEN = '\uE001';
const CLOSE = '\uE002';

export function whereBadge(endpoint) {
  const where = whereAsked(endpoint);
  return where.local ? t('ai.sources.local') : t('ai.sources.cloud', { host: where.host });
}

// Which figures of an answer, and which values of its charts, the digest
// does not hold: { text: [[index, raw]], charts: [[chart, dataset, point]] }.
// numbers: how the answer writes numbers (numberStyleFor of the language it
// was asked in).
export function verifyAnswer(text, charts, digest, question, numbers = 'point') {
  const pool = candidates(digestFigures(digest));
  const asked = questionValues(question, numbers);
  const textMarks = [];
  figuresInText(stripMarks(text), numbers).forEach((f, i) => {
    if (!isFound(f, pool, asked)) textMarks.push([i, f.raw]);
  });
  const chartMarks = [];
  (charts || []).forEach((block, c) => {
    for (const v of chartFigures(block)) if (!isFound(v, pool, asked)) chartMarks.push([c, v.dataset, v.point]);
  });
  return { text: textMarks.slice(0, MAX_MARKS), charts: chartMarks.slice(0, MAX_MARKS) };
}

const cell = (v) => String(v ?? '').slice(0, CELL_CHARS);
// A figure as the site sent it: a number or a numeric text ("280", as PHP
// sends it); the digest is not shape-checked.
const isNumber = (v) => Number.isFinite(readFigure(v));
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const LABEL_FIELDS = ['page', 'label', 'domain', 'name', 'title', 'path', 'url'];

// The digest's fields as the dashboard names and writes them: the overview's
// tiles, the top lists' columns. A field not named here reads as words.
const FIELDS = {
  pageviews: ['ai.sources.field.pageviews', fmt],
  sessions: ['ai.sources.field.sessions', fmt],
  avg_time: ['ai.sources.field.avgTime', fmtSecs],
  bounce_rate: ['ai.sources.field.bounceRate', fmtPct],
  page: ['ai.sources.field.page'],
  views: ['ai.sources.field.views', fmt],
  domain: ['ai.sources.field.domain'],
  label: ['ai.sources.field.label'],
  count: ['ai.sources.field.count', fmt],
  visitors: ['ai.sources.field.visitors', fmt],
};

// The tables are built in the language of the moment the question is asked
// and kept so in the history, as the record of what was sent.
function fieldLabel(key) {
  if (Object.prototype.hasOwnProperty.call(FIELDS, key)) return t(FIELDS[key][0]);
  const words = String(key).replace(/_/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

function fieldText(key, value) {
  const format = Object.prototype.hasOwnProperty.call(FIELDS, key) ? FIELDS[key][1] : null;
  if (format && isNumber(value)) return format(value);
  // A whole number reads like a count; a fraction stays as sent.
  return Number.isInteger(readFigure(value)) ? fmt(value) : value;
}

// A list of rows as [label, value] pairs: its label field and its first number.
function listTable(title, list, blankLabel = '') {
  if (!Array.isArray(list)) return null;
  const first = list.find(isRecord);
  if (!first) return null;
  const labelKey = LABEL_FIELDS.find((k) => k in first) || Object.keys(first).find((k) => typeof first[k] === 'string');
  // Never the label itself: a label may look like a number ("404", "2025").
  const valueKey = Object.keys(first).find((k) => k !== labelKey && isNumber(first[k]));
  if (!labelKey || !valueKey) return null;
  const rows = list.filter(isRecord).slice(0, TABLE_ROWS)
    .map((r) => [cell(r[labelKey] === '' ? blankLabel : r[labelKey]), cell(fieldText(valueKey, r[valueKey]))]);
  return { title, head: [fieldLabel(labelKey), fieldLabel(valueKey)], rows };
}

function recordTable(title, record) {
  if (!isRecord(record)) return null;
  const rows = Object.entries(record).filter(([, v]) => isNumber(v) || (typeof v === 'string' && /^\d/.test(v)))
    .slice(0, TABLE_ROWS).map(([k, v]) => [cell(fieldLabel(k)), cell(fieldText(k, v))]);
  return rows.length ? { title, head: [t('ai.sources.head.figure'), t('ai.sources.head.value')], rows } : null;
}

// The compared window's overview, titled with what it is and its days.
function previousTable(previous) {
  if (!isRecord(previous) || typeof previous.from !== 'string' || typeof previous.to !== 'string') return null;
  const key = previous.compared_with === 'year' ? 'ai.sources.lastYear' : 'ai.sources.previous';
  return recordTable(t(key, { from: previous.from, to: previous.to }), previous.overview);
}

// The user's notes sent with the question ("YYYY-MM-DD: text" lines), as day and note.
function notesTable(lines) {
  if (!Array.isArray(lines)) return null;
  const rows = lines.filter((l) => typeof l === 'string').slice(0, TABLE_ROWS).map((l) => {
    const at = l.indexOf(': ');
    return at < 0 ? ['', cell(l)] : [cell(l.slice(0, at)), cell(l.slice(at + 2))];
  });
  return rows.length ? { title: t('ai.sources.table.notes'), head: [t('ai.sources.head.day'), t('ai.sources.head.note')], rows } : null;
}

// The digest as the tables the disclosure shows.
export function sourceTables(digest) {
  const d = isRecord(digest) ? digest : {};
  const audience = isRecord(d.audience) ? d.audience : {};
  const behavior = isRecord(d.behavior) ? d.behavior : {};
  return [
    recordTable(t('ai.sources.table.overview'), d.overview),
    previousTable(d.previous_period),
    listTable(t('ai.sources.table.topPages'), d.pages),
    listTable(t('ai.sources.table.browsers'), audience.browser_labels),
    listTable(t('ai.sources.table.systems'), audience.os_labels),
    listTable(t('ai.sources.table.referrers'), d.referrers, t('ai.sources.direct')),
    listTable(t('ai.sources.table.entryPages'), behavior.entry_pages),
    notesTable(d[NOTES_FIELD]),
  ].filter(Boolean);
}

// unverified: the result of verifyAnswer, or null when the check failed
// (the answer is then kept as not checked).
export function buildSources({ digest, period, endpoint, unverified, numbers = 'point' }) {
  return readSources({
    period: String(period || ''),
    to: whereAsked(endpoint),
    tables: sourceTables(digest),
    unverified,
    unchecked: unverified == null,
    numbers,
  });
}

// The number styles a stored record may name; English's ('point') is left
// out of the record, as records kept before there were others.
const OTHER_NUMBERS = ['comma', 'ja'];

const strings = (list, n) => Array.isArray(list) && list.length === n && list.every((s) => typeof s === 'string');
const indexes = (list, n) => Array.isArray(list) && list.length === n && list.every((i) => Number.isInteger(i) && i >= 0);

// Sources as read from storage, or null: every part checked and bounded,
// since stored text can be anything.
export function readSources(raw) {
  if (!isRecord(raw) || !isRecord(raw.to)) return null;
  const tables = (Array.isArray(raw.tables) ? raw.tables : []).slice(0, MAX_TABLES)
    .filter((t) => isRecord(t) && typeof t.title === 'string' && strings(t.head, 2) && Array.isArray(t.rows))
    .map((t) => ({
      title: cell(t.title),
      head: t.head.map(cell),
      rows: t.rows.filter((r) => strings(r, 2)).slice(0, TABLE_ROWS).map((r) => r.map(cell)),
    }));
  const marks = isRecord(raw.unverified) ? raw.unverified : {};
  const text = (Array.isArray(marks.text) ? marks.text : [])
    .filter((m) => Array.isArray(m) && m.length === 2 && Number.isInteger(m[0]) && m[0] >= 0 && typeof m[1] === 'string')
    .slice(0, MAX_MARKS).map(([i, r]) => [i, r.slice(0, CELL_CHARS)]);
  const charts = (Array.isArray(marks.charts) ? marks.charts : []).filter((m) => indexes(m, 3)).slice(0, MAX_MARKS);
  return {
    period: cell(typeof raw.period === 'string' ? raw.period : ''),
    to: { local: raw.to.local === true, host: cell(typeof raw.to.host === 'string' ? raw.to.host : '') },
    tables,
    unverified: { text, charts },
    unchecked: raw.unchecked === true,
    ...(OTHER_NUMBERS.includes(raw.numbers) ? { numbers: raw.numbers } : {}),
  };
}

function stripMarks(text) {
  return String(text ?? '').split(OPEN).join('').split(CLOSE).join('');
}

// The answer with its unverified figures between the two private marks, and
// how many were marked. A figure is marked only where the stored index still
// finds the same text.
export function markFigures(text, marks, numbers = 'point') {
  const source = stripMarks(text);
  const figures = figuresInText(source, numbers);
  const chosen = marks
    .map(([i, raw]) => figures[i] && figures[i].raw === raw ? figures[i] : null)
    .filter(Boolean)
    .sort((a, b) => b.start - a.start);
  let out = source;
  for (const f of chosen) out = out.slice(0, f.start) + OPEN + out.slice(f.start, f.end) + CLOSE + out.slice(f.end);
  return { text: out, count: chosen.length };
}

// Formatted answer markup with the marks turned into their spans.
export function unverifiedSpans(html) {
  return String(html)
    .split(OPEN).join(`<span class="tgl-ai-unverified" title="${esc(t('ai.sources.unverifiedTitle'))}">`)
    .split(CLOSE).join('</span>');
}

export function unverifiedLine(count) {
  return plural('ai.sources.unverified', count);
}

export const uncheckedLine = () => t('ai.sources.unchecked');

export function chartNote(count) {
  return plural('ai.sources.chartNote', count);
}

function tableMarkup(t) {
  const head = t.head.map((h) => `<th>${esc(h)}</th>`).join('');
  const rows = t.rows.map((r) => `<tr><td>${esc(r[0])}</td><td>${esc(r[1])}</td></tr>`).join('');
  return `<table class="tgl-ai-sources-table"><caption>${esc(t.title)}</caption><thead><tr>${head}</tr></thead><tbody>${rows}</tbody></table>`;
}

export function sourcesMarkup(sources) {
  const period = periodName(sources.period);
  const to = sources.to.local ? t('ai.sources.thisComputer') : sources.to.host;
  const tables = sources.tables.length
    ? sources.tables.map(tableMarkup).join('')
    : `<p class="tgl-ai-sources-none">${esc(t('ai.sources.none'))}</p>`;
  return `<summary>${esc(t('ai.sources.summary'))}</summary>`
    + `<p class="tgl-ai-sources-meta"><span class="tgl-ai-sources-period">${esc(t('ai.sources.period', { period }))}</span>`
    + ` \u00b7 <span class="tgl-ai-sources-to">${esc(t('ai.sources.sentTo', { to }))}</span></p>`
    + `<div class="tgl-ai-sources-tables">${tables}</div>`;
}
