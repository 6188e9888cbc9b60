// Display formatters and the KPI tile row. Pure: no DOM, no state. English
// keeps its own hand-made forms ("12.3K", "5m 3s", "12.3%"); every other
// language writes numbers, shares and dates through Intl.
import { t, plural, intlLanguage, isPseudo, pseudoText } from './i18n.js';

const DASH = '\u2014';

// A figure as a site sends it: a number, or a decimal numeric text (digits
// with an optional fraction, spaces around it allowed), which is how PHP and
// $wpdb answer. Exponent forms ("1e3"), signs, hex and words are no figures:
// no plugin writes a count that way, and Number() alone would take "0x1f",
// "Infinity" and "" (as 0). NaN for anything else; the caller decides what
// range is sensible.
const DECIMAL = /^(?:\d+(?:\.\d*)?|\.\d+)$/;

export function readFigure(value) {
  if (typeof value === 'number') return value;
  if (typeof value !== 'string') return NaN;
  const s = value.trim();
  return DECIMAL.test(s) ? Number(s) : NaN;
}

// Reads a server count as a whole number, the fraction dropped. NaN when it
// is no figure at all: not numeric, negative, or past the whole numbers a
// double holds (1e308 would print as "Infinity.NaNM").
function toInt(value) {
  const n = readFigure(value);
  if (!Number.isFinite(n) || n < 0 || n > Number.MAX_SAFE_INTEGER) return NaN;
  return Math.trunc(n);
}

// Tenths of part/whole rounded half away from zero, computed on whole
// numbers so 1,450 / 1,000 gives 1.5 and not the 1.4 that binary floats give.
function roundedTenths(part, whole) {
  return Math.floor((part * 20 + whole) / (whole * 2));
}

function tenthsText(tenths) {
  return Math.floor(tenths / 10) + '.' + (tenths % 10);
}

const formats = new Map();

// One Intl.NumberFormat per language and options, made when first asked.
function numberFormat(lang, options) {
  const key = lang + JSON.stringify(options);
  if (!formats.has(key)) formats.set(key, new Intl.NumberFormat(lang, options));
  return formats.get(key);
}

const english = () => intlLanguage() === 'en';

export function fmt(value) {
  if (value === null || value === undefined) return DASH;
  const n = toInt(value);
  if (Number.isNaN(n)) return DASH;
  if (!english()) {
    if (n < 1000) return whole(n);
    const short = numberFormat(intlLanguage(), { notation: 'compact', maximumFractionDigits: 1 }).format(n);
    // A language without a short word for thousands (German, Japanese) gets
    // the digits back ungrouped ("2306"); the whole figure is then written
    // with the grouping the language uses elsewhere ("2.306", "2,306").
    return /^[\d\s.,\u00a0\u202f]+$/.test(short) ? whole(n) : short;
  }
  if (n >= 1000000) return tenthsText(roundedTenths(n, 1000000)) + 'M';
  if (n >= 1000) return tenthsText(roundedTenths(n, 1000)) + 'K';
  return n.toLocaleString();
}

export function fmtSecs(value) {
  if (readFigure(value) === 0) return DASH;
  const s = toInt(value);
  if (Number.isNaN(s)) return DASH;
  if (s < 60) return t('format.seconds', { s: whole(s) });
  return t('format.minutesSeconds', { m: whole(Math.floor(s / 60)), s: whole(s % 60) });
}

export function fmtPct(value) {
  const n = readFigure(value);
  if (!Number.isFinite(n) || n < 0 || n > Number.MAX_SAFE_INTEGER) return DASH;
  if (english()) return n.toFixed(1) + '%';
  return numberFormat(intlLanguage(), { style: 'percent', minimumFractionDigits: 1, maximumFractionDigits: 1 })
    .format(Number(n.toFixed(1)) / 100);
}

// A whole number as the language writes it (English: digits as they are).
function whole(n) {
  return english() ? String(n) : numberFormat(intlLanguage(), {}).format(n);
}

// Share of part in total, in percent with one decimal as a number (0 when
// the total is not positive). Shares and funnel conversions round like fmt.
export function sharePct(part, total) {
  const p = Number(part) || 0;
  const t = Number(total) || 0;
  if (t <= 0) return 0;
  if (p < 0) return -roundedTenths(-p * 100, t) / 10;
  return roundedTenths(p * 100, t) / 10;
}

// The share as shown: one decimal, or a bare "0" when there is no total.
export function shareText(part, total) {
  return (Number(total) || 0) > 0 ? sharePct(part, total).toFixed(1) : '0';
}

const ESCAPES = [
  [/&/g, '&amp;'], [/</g, '&lt;'], [/>/g, '&gt;'],
  [/"/g, '&quot;'], [/'/g, '&#39;'], [/`/g, '&#96;'],
];

// Whether a text holds a control character (below U+0020): no file name or
// path shown to the user does.
export function hasControlChars(text) {
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) < 0x20) return true;
  return false;
}

export function esc(value) {
  if (!value) return '';
  let s = String(value);
  for (const [re, entity] of ESCAPES) s = s.replace(re, entity);
  return s;
}

// A site's address as shown beside its label: host (with its port) and path,
// so two sites of one name, or on one host, are told apart.
export function siteAddress(url) {
  try {
    const u = new URL(url);
    return u.host + u.pathname.replace(/\/+$/, '');
  } catch {
    return String(url || '');
  }
}

// Lengths are UTF-16 code units, as the web view counts them.
export function truncate(value, len) {
  if (!value) return '';
  const s = String(value);
  return s.length > len ? s.slice(0, len - 1) + '\u2026' : s;
}

// Tiles carry fixed captions and formatter output only, so no escaping here.
export function tmplKpiGrid(tiles) {
  const cards = tiles.map((t) =>
    '<div class="tgl-kpi-card"><div class="tgl-kpi-value">' + t.value +
    '</div><div class="tgl-kpi-label">' + t.label + '</div></div>');
  return '<div class="tgl-kpi-grid">' + cards.join('') + '</div>';
}

// Small markup helpers shared by the views.
export function tableCard(caption, head, bodyRows, bodyId) {
  const ths = head.map((h) => '<th>' + h + '</th>').join('');
  const id = bodyId ? ' id="' + bodyId + '"' : '';
  return '<div class="tgl-table-card"><h3>' + caption + '</h3><div class="tgl-table-wrap">' +
    '<table class="tgl-table"><thead><tr>' + ths + '</tr></thead><tbody' + id + '>' +
    bodyRows + '</tbody></table></div></div>';
}

export function chartCard(caption, canvasId) {
  return '<div class="tgl-chart-card"><h3>' + caption + '</h3><canvas id="' + canvasId +
    '"></canvas></div>';
}

export function chartPanel(canvasId) {
  return '<div class="tgl-chart-wrap"><canvas id="' + canvasId + '"></canvas></div>';
}

// A text cell that narrow tables shorten with an ellipsis: the full text stays
// in its title. Paths by default, in the monospace path style.
export function textCell(text, cls = 'tgl-td-path') {
  const safe = esc(text);
  return '<td class="' + cls + '" title="' + safe + '">' + safe + '</td>';
}

export function singleRow(cols, text, cls) {
  return '<tr><td colspan="' + cols + '" class="' + (cls || 'tgl-td-single') + '">' + text +
    '</td></tr>';
}

const MINUTE = 60000;

// How old figures are, in whole minutes, hours or days: "Updated 5 min ago",
// or "Cached 3 h ago" for a stored answer.
const AGE_KEYS = {
  updated: ['format.age.updatedJustNow', 'format.age.updatedMinutes', 'format.age.updatedHours', 'format.age.updatedDays'],
  cached: ['format.age.cachedJustNow', 'format.age.cachedMinutes', 'format.age.cachedHours', 'format.age.cachedDays'],
};

export function ageText(ageMs, cached) {
  const min = Math.floor(Math.max(0, ageMs) / MINUTE);
  const [now, minutes, hoursKey, days] = AGE_KEYS[cached ? 'cached' : 'updated'];
  // English writes the count's bare digits ("1234 d"), as it always has.
  const counted = (key, n) => plural(key, n, english() ? { count: String(n) } : undefined);
  if (min < 1) return t(now);
  if (min < 60) return counted(minutes, min);
  const hours = Math.floor(min / 60);
  if (hours < 24) return counted(hoursKey, hours);
  return counted(days, Math.floor(hours / 24));
}

// Whole numbers with thousands separators, as a title states the exact figure.
export function groupedCount(value) {
  const n = value === null || value === undefined || value === '' ? NaN : Number(value);
  if (!Number.isFinite(n)) return '\u2014';
  return numberFormat(english() ? 'en-US' : intlLanguage(), {}).format(Math.round(n));
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

// A calendar day (YYYY-MM-DD) as the language writes it: English "5 Jan" or
// "5 Jan 2027", German "5. Jan." or "5. Jan. 2027", Japanese "1月5日" or
// "2027年1月5日". A text that is no day is returned as it came.
export function fmtDay(day, withYear = true) {
  const m = DAY.exec(String(day));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(day);
  if (english()) {
    const month = isPseudo() ? pseudoText(MONTHS[+m[2] - 1]) : MONTHS[+m[2] - 1];
    return +m[3] + ' ' + month + (withYear ? ' ' + m[1] : '');
  }
  const options = { day: 'numeric', month: 'short', timeZone: 'UTC', ...(withYear ? { year: 'numeric' } : {}) };
  const key = 'date:' + intlLanguage() + withYear;
  if (!formats.has(key)) formats.set(key, new Intl.DateTimeFormat(intlLanguage(), options));
  return formats.get(key).format(Date.UTC(+m[1], +m[2] - 1, +m[3]));
}

// Whether the language writes a date's year before its day (Japanese
// "2027年1月5日"), from Intl's own order of the parts.
function yearLeads() {
  const key = 'yearLeads:' + intlLanguage();
  if (!formats.has(key)) {
    const parts = new Intl.DateTimeFormat(intlLanguage(), { year: 'numeric', month: 'short', day: 'numeric', timeZone: 'UTC' })
      .formatToParts(0).map((p) => p.type);
    formats.set(key, parts.indexOf('year') < parts.indexOf('day'));
  }
  return formats.get(key);
}

// Two calendar days as a range: "3 Dec – 1 Jan", and with `withYear` the year
// said once where the language says it ("1 Dec – 2 Dec 2026", Japanese
// "2026年12月1日 – 12月2日"), on both days when they lie in different years.
// Intl's formatRange is not used: its Japanese range is written with slashes
// ("2026/12/01～2026/12/02"), unlike every other day the app shows.
export function fmtDayRange(from, to, withYear = false) {
  const a = String(from || '');
  const b = String(to || '');
  const both = withYear && a.slice(0, 4) !== b.slice(0, 4);
  if (english() || !yearLeads()) return fmtDay(a, both) + ' \u2013 ' + fmtDay(b, withYear);
  return fmtDay(a, withYear) + ' \u2013 ' + fmtDay(b, both);
}

// A number with a fixed count of decimals ("1.96", "×1.05"), as the language
// writes it: English through toFixed, every other language through Intl.
export function fmtDecimal(value, digits) {
  const n = Number(value);
  if (!Number.isFinite(n)) return String(n);
  if (english()) return n.toFixed(digits);
  return numberFormat(intlLanguage(), { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(n);
}

// A share as a table or a tooltip shows it: "33.3%", or a bare "0%" when
// there is no total (English); "33,3 %" and "0 %" in German.
export function fmtShare(part, total) {
  if (english()) return shareText(part, total) + '%';
  const options = { style: 'percent', maximumFractionDigits: 1, minimumFractionDigits: (Number(total) || 0) > 0 ? 1 : 0 };
  return numberFormat(intlLanguage(), options).format(sharePct(part, total) / 100);
}
