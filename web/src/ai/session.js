// The AI chat's session: the per-site history in storage, the statistics
// digest read from the site, the provider request and its answer, and the
// drawing on screen that late answers are added to.
import { state, storeGet, storeSet } from '../state.js';
import { esc, fmt, fmtPct } from '../format.js';
import { localToday, currentWindow, comparison } from '../period.js';
import { siteRequest } from '../site-client.js';
import { readWindow } from '../figures.js';
import { sendableKey } from './key-origin.js';
import { periodNotes, digestNoteLines } from '../notes.js';
import { fetchProviderJson, cutAnswer } from './provider-answer.js';
import { siteAlerts } from '../alerts/feed.js';
import { subjectWords } from '../alerts/text.js';
import { t, tHtml, plural, currentLanguage, isPseudo } from '../i18n.js';

export const TOOLS = ['overview', 'pages', 'audience', 'referrers', 'behavior'];
const SNAPSHOT_LIMIT = 5;
const QUESTION_LIMIT = 10;
const HISTORY_LIMIT = 100;
const DEFAULT_MODEL = 'gpt-4o-mini';

export const SYSTEM_PROMPT = [
  'You are a privacy-first analytics assistant. Answer based ONLY on the provided data. Never invent numbers. Be concise but helpful.',
  '',
  'When a chart would help, output a JSON chart block EXACTLY like this (no extra text inside the block):',
  '```chart',
  '{"type":"bar","labels":["A","B"],"datasets":[{"label":"Views","data":[10,20]}]}',
  '```',
  'Types: bar, line, doughnut. Always include labels and datasets array.',
  '',
  'Format your response using markdown: **bold**, *italic*, `code`, and lists.',
  '',
  'If asked for a specific chart (e.g. "pageviews chart"), generate the chart from the data and include it.',
].join('\n');

// The line that asks the model to answer in the user's language, in English
// (models follow instructions in English best); English and the test
// language add none, so their prompt stays as it is.
const ANSWER_LANGUAGES = {
  de: 'German', fr: 'French', es: 'Spanish', 'pt-BR': 'Brazilian Portuguese', it: 'Italian', ja: 'Japanese',
};

export function languageLine(language = currentLanguage()) {
  const name = Object.prototype.hasOwnProperty.call(ANSWER_LANGUAGES, language) ? ANSWER_LANGUAGES[language] : '';
  return name ? `\n\nAnswer in ${name}, the user's language.` : '';
}

// ---- History -------------------------------------------------------------

export function chatHistoryKeyFor(siteUrl) {
  return 'tgl_chat_' + (siteUrl || 'global').replace(/[^A-Za-z0-9]/g, '_');
}

export function getChatHistoryKey() {
  return chatHistoryKeyFor(state.siteUrl);
}

function readHistory(key) {
  try {
    const parsed = JSON.parse(storeGet(key));
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function writeHistory(key, history) {
  try {
    storeSet(key, JSON.stringify(history.slice(-HISTORY_LIMIT)));
  } catch {
    // Even with the data cache evicted there is no room: the chat goes on unstored.
  }
}

export function loadChatHistory() {
  return readHistory(getChatHistoryKey());
}

// Adds one message to the history stored under key as it is now, so an
// answer that lands after the view was redrawn (or after another question
// was stored) never writes an older copy over newer messages.
export function appendChatMessage(key, message) {
  const history = readHistory(key);
  history.push(message);
  writeHistory(key, history);
}

// ---- The drawing on screen -----------------------------------------------

// drawing: { key, history, onMessage(message) }. Only the latest drawing
// receives messages; an older one (the view was redrawn) is left alone.
let shownDrawing = null;

export function showDrawing(drawing) {
  shownDrawing = drawing;
}

// Stores a message under its history key and, when the drawing on screen
// shows that history, hands it over too.
export function recordMessage(key, message) {
  appendChatMessage(key, message);
  const shown = shownDrawing;
  if (!shown || shown.key !== key) return;
  shown.history.push(message);
  shown.onMessage(message);
}

// ---- Requests ------------------------------------------------------------

// The five digests, read in parallel. Each answer is kept whole at any
// status: a refused or failed tool leaves its part out, it does not fail all.
function toolRequests(site, period, limit) {
  return Promise.all(TOOLS.map((tool) => siteRequest(site, 'ai/tool', {
    method: 'POST', body: { tool, params: { period, limit } }, read: 'body',
  })));
}

function usableAnswer(answer) {
  return Boolean(answer && answer.ok === true && answer.data && typeof answer.data === 'object');
}

export function buildDigest(answers) {
  const digest = {};
  answers.forEach((answer, i) => {
    if (!usableAnswer(answer)) return;
    digest[answer.data.tool || TOOLS[i]] = answer.data.data;
  });
  return digest;
}

// ---- The digest's size ----------------------------------------------------

// Every question sends the digest again, and a cloud provider bills each
// character of it. 32,000 characters (about 8,000 tokens) hold a year of
// daily figures beside the top lists; a site that sends more, by mistake or
// on purpose, cannot make each question dearer than that.
export const DIGEST_MAX_CHARS = 32000;
const DIGEST_DEPTH = 6;
const DIGEST_LIST_ROWS = 400;
const DIGEST_KEYS = 50;
const DIGEST_TEXT_CHARS = 200;

// A copy within the shape limits: depth, rows, keys, text length; cut.hit
// tells whether anything was left out.
function shapeBounded(node, depth, cut) {
  if (typeof node === 'string') {
    if (node.length > DIGEST_TEXT_CHARS) cut.hit = true;
    return node.slice(0, DIGEST_TEXT_CHARS);
  }
  if (node === null || typeof node !== 'object') return typeof node === 'number' && !Number.isFinite(node) ? null : node;
  if (depth >= DIGEST_DEPTH) {
    cut.hit = true;
    return Array.isArray(node) ? [] : {};
  }
  if (Array.isArray(node)) {
    if (node.length > DIGEST_LIST_ROWS) cut.hit = true;
    return node.slice(0, DIGEST_LIST_ROWS).map((v) => shapeBounded(v, depth + 1, cut));
  }
  const keys = Object.keys(node);
  if (keys.length > DIGEST_KEYS) cut.hit = true;
  const out = {};
  for (const key of keys.slice(0, DIGEST_KEYS)) out[key.slice(0, DIGEST_TEXT_CHARS)] = shapeBounded(node[key], depth + 1, cut);
  return out;
}

function halveLists(node) {
  if (node === null || typeof node !== 'object') return node;
  if (Array.isArray(node)) return node.slice(0, Math.ceil(node.length / 2)).map(halveLists);
  const out = {};
  for (const [key, v] of Object.entries(node)) out[key] = halveLists(v);
  return out;
}

const digestText = (digest) => JSON.stringify(digest, null, 2);

// The digest as it may be sent: within the shape limits and, as text, within
// DIGEST_MAX_CHARS. Too long, every list keeps its first half until it fits;
// failing that, parts are left out from the last. A shortened digest says so.
export function boundDigest(digest) {
  const cut = { hit: false };
  let out = shapeBounded(digest && typeof digest === 'object' && !Array.isArray(digest) ? digest : {}, 0, cut);
  if (digestText(out).length <= DIGEST_MAX_CHARS) {
    if (cut.hit) out.truncated = true;
    return out;
  }
  for (let i = 0; i < 10 && digestText(out).length > DIGEST_MAX_CHARS; i++) out = halveLists(out);
  const keys = Object.keys(out);
  while (keys.length && digestText({ ...out, truncated: true }).length > DIGEST_MAX_CHARS) delete out[keys.pop()];
  out.truncated = true;
  return out;
}

// ---- The previous period --------------------------------------------------

const OVERVIEW_FIGURES = ['pageviews', 'sessions', 'avg_time', 'bounce_rate'];


// The window the dashboard compares the digest's own with (the window just
// before, or the same dates a year earlier, as "Compare with" says; none
// when it says none), from the overview's daily labels when it has them,
// else from the period: { from, to, mode } or null.
export function previousPeriodWindow(overview, { period, dateFrom = '', dateTo = '', compare = 'previous', today = localToday() }) {
  const daily = overview && Array.isArray(overview.daily) ? overview.daily : null;
  const win = currentWindow({
    labels: daily ? daily.map((e) => e && e.day) : null, period, dateFrom, dateTo, today,
  });
  const plan = win ? comparison(win, { mode: compare, period, today }) : null;
  return plan && plan.compared ? { ...plan.compared, mode: compare === 'year' ? 'year' : 'previous' } : null;
}

// The overview figures of the previous window, read like the dashboard's
// comparison does (the overview endpoint, through the same caches), as the
// digest's previous_period block; null when they cannot be had.
async function previousPeriod(site, digest, range) {
  const win = previousPeriodWindow(digest.overview, range);
  if (!win) return null;
  let answer;
  try {
    answer = await readWindow(site, 'overview', win);
  } catch {
    return null;
  }
  if (!answer || typeof answer !== 'object') return null;
  const overview = {};
  for (const key of OVERVIEW_FIGURES) {
    if (typeof answer[key] === 'number' && Number.isFinite(answer[key])) overview[key] = answer[key];
  }
  return Object.keys(overview).length ? { from: win.from, to: win.to, compared_with: win.mode, overview } : null;
}

export function buildProviderRequest(record, digest, question, language = currentLanguage()) {
  const headers = { 'Content-Type': 'application/json' };
  // Only to the origin the key was entered for.
  const key = sendableKey(record);
  if (key) headers.Authorization = 'Bearer ' + key;
  const body = {
    model: record.model || DEFAULT_MODEL,
    messages: [
      { role: 'system', content: SYSTEM_PROMPT + languageLine(language) + '\n\nData:\n' + JSON.stringify(digest, null, 2) },
      { role: 'user', content: question },
    ],
    max_tokens: 800,
  };
  return { method: 'POST', headers, body: JSON.stringify(body) };
}

export function answerText(json) {
  const content = json?.choices?.[0]?.message?.content;
  if (typeof content === 'string' && content !== '') return content;
  const message = json?.error?.message;
  if (typeof message === 'string' && message !== '') return message;
  return t('ai.session.noAnswer');
}

// Where the digest carries the user's notes of the period, as "YYYY-MM-DD: text" lines.
export const NOTES_FIELD = 'Notes the user wrote';

// The notes of the days the digest's overview covers (else of the period),
// within their own ceiling: added after the site's figures were bounded, so
// a note is never cut by the limits meant for what a site sends.
export function withNotes(sent, siteId, overview, { period, dateFrom = '', dateTo = '' }) {
  const daily = overview && Array.isArray(overview.daily) ? overview.daily : null;
  const labels = daily ? daily.map((e) => e && e.day) : null;
  const lines = siteId ? digestNoteLines(periodNotes(siteId, labels, { period, from: dateFrom, to: dateTo }, localToday())) : [];
  if (lines.length) sent[NOTES_FIELD] = lines;
  return sent;
}

// Where the digest carries the alerts of the period, with their numbers.
export const ALERTS_FIELD = 'Alerts found in this period';
// At most this many, newest first: a digest is billed by the character.
const DIGEST_ALERTS = 30;
const DAY_MS = 86400000;

// The alerts whose days meet the days the digest's overview covers (else the
// period's), each with its figures: value and expected per day (or per week
// when `per` says so), the days it covers and its sentence.
export function withAlerts(sent, alerts, overview, { period, dateFrom = '', dateTo = '' }) {
  const daily = overview && Array.isArray(overview.daily) ? overview.daily : null;
  const win = currentWindow({ labels: daily ? daily.map((e) => e && e.day) : null, period, dateFrom, dateTo, today: localToday() });
  if (!win || !Array.isArray(alerts)) return sent;
  const lastDay = (a) => new Date(Date.parse(a.date + 'T00:00:00Z') + (Math.max(1, a.days) - 1) * DAY_MS).toISOString().slice(0, 10);
  const list = alerts.filter((a) => a && a.date <= win.to && lastDay(a) >= win.from).slice(0, DIGEST_ALERTS).map((a) => {
    const entry = { date: a.date, kind: a.kind, metric: a.metric, value: a.value, expected: a.expected, per: a.per, days: a.days, text: a.text };
    if (a.subject !== undefined) entry.subject = subjectWords(a.subject);
    return entry;
  });
  if (list.length) sent[ALERTS_FIELD] = list;
  return sent;
}

// Sends one question with a fresh digest of the site's statistics (and the
// previous period's overview, and the user's notes of the period); resolves with the answer text, the digest it
// was sent with and whether the text is the model's own content (not an
// error message or the fixed notice) and whether it was cut to its ceiling;
// rejects when the site or the provider gives none, or the provider's answer
// misses its time limit or size ceiling (provider-answer.js). range: the
// custom dates in force when the question was asked; language: the one the
// answer is asked in (the app's when the question was sent).
export async function askProvider(site, period, provider, question, range = {}, siteId = '', language = currentLanguage()) {
  const digest = buildDigest(await toolRequests(site, period, QUESTION_LIMIT));
  const previous = await previousPeriod(site, digest, { ...range, period });
  if (previous) digest.previous_period = previous;
  const sent = withNotes(boundDigest(digest), siteId, digest.overview, { ...range, period });
  withAlerts(sent, siteId ? siteAlerts(siteId) : [], digest.overview, { ...range, period });
  const json = await fetchProviderJson(provider.endpoint, buildProviderRequest(provider, sent, question, language));
  const content = json?.choices?.[0]?.message?.content;
  const { text, cut } = cutAnswer(answerText(json));
  return { text, cut, digest: sent, answered: typeof content === 'string' && content !== '' };
}

// ---- Snapshot ------------------------------------------------------------

// A row that is not a record (null, a bare string) reads as an empty one,
// so an odd answer leaves its item blank instead of stopping the panel.
function firstRecord(list) {
  return list[0] && typeof list[0] === 'object' ? list[0] : {};
}

// English shows the bounce rate exactly as the site sent it; another
// language writes it as a share its own way ("41,5 %").
function bounceText(rate) {
  return currentLanguage() === 'en' || isPseudo() ? String(rate ?? '') + '%' : fmtPct(rate);
}

const strong = (text) => '<strong>' + esc(text) + '</strong>';

// A plural as markup, its count in bold: the catalogue text escaped around it.
function boldCount(key, count, params) {
  const mark = '\u0001';
  return esc(plural(key, Number(count), { ...params, count: mark })).replace(mark, strong(fmt(count)));
}

// The snapshot line of one tool's data, as markup; every site text escaped.
const SNAPSHOT_ITEMS = {
  overview: (d) => {
    const items = [];
    if (d.pageviews > 0) items.push(boldCount('ai.session.snapshot.pageviews', d.pageviews));
    // The bounce rate is shown as the site sent it, but escaped: it is
    // still a site value going into markup.
    if (d.sessions > 0) items.push(boldCount('ai.session.snapshot.sessions', d.sessions, { rate: bounceText(d.bounce_rate) }));
    return items;
  },
  pages: (d) => (Array.isArray(d) && d.length > 0
    ? [tHtml('ai.session.snapshot.topPage', { page: strong(firstRecord(d).page), views: esc(fmt(firstRecord(d).views)) })] : []),
  audience: (d) => {
    if (!Array.isArray(d.browser_labels) || d.browser_labels.length === 0) return [];
    const top = firstRecord(d.browser_labels);
    return [tHtml('ai.session.snapshot.topBrowser', { browser: strong(top.label), views: esc(fmt(top.count)) })];
  },
  referrers: (d) => (Array.isArray(d) && d.length > 0
    ? [tHtml('ai.session.snapshot.topReferrer', { referrer: strong(firstRecord(d).domain) })] : []),
  behavior: () => [],
};

export function snapshotItems(answers) {
  const items = [];
  answers.forEach((answer, i) => {
    if (!answer || answer.ok === false || !answer.data || answer.data.data == null) return;
    const itemsOf = SNAPSHOT_ITEMS[TOOLS[i]];
    if (itemsOf) items.push(...itemsOf(answer.data.data));
  });
  return items;
}

export async function loadSnapshotItems(site, period) {
  return snapshotItems(await toolRequests(site, period, SNAPSHOT_LIMIT));
}
