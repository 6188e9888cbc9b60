// The Alerts view as markup and values: the list's items, the failed sites'
// notes, the settings area, the start banner's words, the period an alert's
// day is shown in and the question the assistant is asked. Pure; every
// site-supplied text (labels, a mover's subject in the sentence) through esc.
import { esc, groupedCount, fmtDay } from '../format.js';
import { t, plural, intlLanguage } from '../i18n.js';
import { dayWords, subjectWords } from '../alerts/text.js';
import { dayNumber } from '../alerts/series.js';
import { currentWindow } from '../period.js';

// ---- Words ------------------------------------------------------------------

export const TEXTS = {
  intro: () => t('alerts.intro'),
  checking: () => t('alerts.checking'),
  empty: () => t('alerts.empty'),
  noneChecked: () => t('alerts.emptyAllOff'),
  checkNow: () => t('alerts.checkNow'),
  open: () => t('alerts.item.open'),
  ask: () => t('alerts.item.ask'),
  dismiss: () => t('alerts.item.dismiss'),
  dismissLabel: (text) => t('alerts.item.dismissLabel', { text }),
  isNew: () => t('alerts.item.new'),
  failed: (site, reason) => t('alerts.failed', { site, reason }),
  settings: () => t('alerts.settings.title'),
  notify: () => t('alerts.settings.notify'),
  site: () => t('alerts.settings.site'),
  alertsOn: () => t('alerts.settings.alertsOn'),
  sensitivity: () => t('alerts.settings.sensitivity'),
  siteOn: (site) => t('alerts.settings.siteOn', { site }),
  siteSensitivity: (site) => t('alerts.settings.siteSensitivity', { site }),
  banner: (n) => plural('alerts.banner', n),
  markLabel: () => t('alerts.markLabel'),
  backToAlerts: () => t('alerts.backToAlerts'),
  sitesMark: () => t('alerts.sitesMark'),
  // English asks with the ISO day, as it always has; other languages write the day their way.
  question: (site, date, text) => t('alerts.question', { site, date: intlLanguage() === 'en' ? date : fmtDay(date), text }),
};

const KIND_KEYS = {
  spike: 'alerts.kind.spike', drop: 'alerts.kind.drop', shift: 'alerts.kind.shift',
  stopped: 'alerts.kind.stopped', mover: 'alerts.kind.mover',
};
const kindWords = (kind) => (Object.hasOwn(KIND_KEYS, kind) ? t(KIND_KEYS[kind]) : kind);

const SENSITIVITY_KEYS = {
  fewer: 'alerts.sensitivity.fewer', normal: 'alerts.sensitivity.normal', more: 'alerts.sensitivity.more',
};

// ---- An alert's sentence ------------------------------------------------------

// The day as the sentence names it: English "Tue 27 Jan" (the year when it is
// not this year's), as the alert's own sentence; other languages by Intl.
const dayFormats = new Map();
function dayOn(date, today) {
  const lang = intlLanguage();
  if (lang === 'en') return dayWords(dayNumber(date), dayNumber(today));
  const withYear = date.slice(0, 4) !== today.slice(0, 4);
  const key = lang + withYear;
  if (!dayFormats.has(key)) {
    dayFormats.set(key, new Intl.DateTimeFormat(lang, {
      weekday: 'short', day: 'numeric', month: 'short', timeZone: 'UTC', ...(withYear ? { year: 'numeric' } : {}),
    }));
  }
  return dayFormats.get(key).format(dayNumber(date) * 86400000);
}

// An expected figure to three significant digits ("about 2,650", not 2,647).
function aboutFigure(x) {
  if (x < 1000) return groupedCount(x);
  const step = 10 ** (Math.floor(Math.log10(x)) - 2);
  return groupedCount(Math.round(x / step) * step);
}

const share = (x) => new Intl.NumberFormat(intlLanguage() === 'en' ? 'en-US' : intlLanguage(),
  { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(x);

// The alert's sentence with its numbers in the user's language; in English
// the same words as the alert's own `text` ("Pageviews 412 on Tue 27 Jan,
// usually about 2,650"), which the assistant's digest carries.
export function alertSentence(a, today) {
  const p = { on: dayOn(a.date, today), views: groupedCount(a.value), about: aboutFigure(a.expected) };
  if (a.kind === 'mover') {
    const key = a.metric === 'page' ? 'alerts.text.moverPage' : 'alerts.text.moverReferrer';
    return plural(key, Math.round(a.value), {
      ...p, subject: subjectWords(a.subject), shareNow: share(a.shareNow), shareBefore: share(a.shareBefore),
    });
  }
  if (a.per === 'week') return t(a.kind === 'stopped' ? 'alerts.text.weekStopped' : 'alerts.text.week', p);
  if (a.kind === 'shift') {
    const percent = String(Math.round(Math.abs(a.value / a.expected - 1) * 100));
    return plural(a.value < a.expected ? 'alerts.text.shiftLower' : 'alerts.text.shiftHigher', a.days, { ...p, percent });
  }
  if (a.kind === 'stopped') return a.days > 1 ? plural('alerts.text.stoppedDays', a.days, p) : t('alerts.text.stoppedDay', p);
  return t('alerts.text.day', p);
}

// ---- The list ---------------------------------------------------------------

// One alert as an item: its attributes, kind, site, sentence and controls.
// `label`: the site's name as shown.
export function alertItemHtml(a, label, today) {
  const sentence = alertSentence(a, today);
  const kind = kindWords(a.kind);
  return '<li class="tgl-alert-item tgl-alert-item--' + esc(a.kind) + (a.isNew ? ' tgl-alert-item--new' : '') + '"' +
    ' data-alert-id="' + esc(a.id) + '" data-alert-date="' + esc(a.date) + '" data-alert-kind="' + esc(a.kind) + '"' +
    ' data-alert-metric="' + esc(a.metric) + '" data-site-id="' + esc(a.siteId) + '">' +
    '<button type="button" class="tgl-alert-open" title="' + esc(TEXTS.open()) + '">' +
    '<span class="tgl-alert-kind">' + esc(kind) + '</span>' +
    '<span class="tgl-alert-site">' + esc(label) + '</span>' +
    (a.isNew ? '<span class="tgl-alert-new">' + esc(TEXTS.isNew()) + '</span>' : '') +
    '<bdi class="tgl-alert-text">' + esc(sentence) + '</bdi></button>' +
    '<span class="tgl-alert-actions">' +
    '<button type="button" class="tgl-btn-ghost tgl-alert-ask">' + esc(TEXTS.ask()) + '</button>' +
    '<button type="button" class="tgl-btn-ghost tgl-alert-dismiss" aria-label="' + esc(TEXTS.dismissLabel(sentence)) + '">' +
    esc(TEXTS.dismiss()) + '</button></span></li>';
}

// The list, or the words for none; `labelOf(siteId)` names a site.
export function alertsListHtml(alerts, labelOf, { anyChecked = true, today = '' } = {}) {
  if (!alerts.length) return '<p class="tgl-empty tgl-alerts-empty">' + esc(anyChecked ? TEXTS.empty() : TEXTS.noneChecked()) + '</p>';
  return '<ul class="tgl-alerts-list">' + alerts.map((a) => alertItemHtml(a, labelOf(a.siteId), today)).join('') + '</ul>';
}

export function failuresHtml(failures, labelOf) {
  return failures.map((f) => '<p class="tgl-alerts-failed" role="status" data-site-id="' + esc(f.siteId) + '">' +
    esc(TEXTS.failed(labelOf(f.siteId), f.text)) + '</p>').join('');
}

// ---- Settings ---------------------------------------------------------------

// sites: [{id, label, on, sensitivity}]. The background slot is filled by the
// desktop program's part (views/alerts.js: onBackgroundSlot).
export function settingsHtml({ notify, sites }) {
  const rows = sites.map((s) => '<tr data-site-id="' + esc(s.id) + '"><td>' + esc(s.label) + '</td>' +
    '<td><input type="checkbox" class="tgl-alerts-site-on"' + (s.on ? ' checked' : '') +
    ' aria-label="' + esc(TEXTS.siteOn(s.label)) + '"></td>' +
    '<td><select class="tgl-alerts-sensitivity" aria-label="' + esc(TEXTS.siteSensitivity(s.label)) + '">' +
    Object.entries(SENSITIVITY_KEYS).map(([v, key]) => '<option value="' + v + '"' + (v === s.sensitivity ? ' selected' : '') +
      '>' + esc(t(key)) + '</option>').join('') + '</select></td></tr>').join('');
  return '<section class="tgl-chart-card tgl-alerts-settings tgl-mt-20" aria-labelledby="tgl-alerts-settings-title">' +
    '<h3 id="tgl-alerts-settings-title">' + esc(TEXTS.settings()) + '</h3>' +
    '<label class="tgl-alerts-notify"><input type="checkbox" id="tgl-alerts-notify"' + (notify ? ' checked' : '') + '> ' +
    esc(TEXTS.notify()) + '</label>' +
    '<div id="tgl-alerts-background-slot" class="tgl-alerts-background-slot"></div>' +
    '<table class="tgl-table tgl-alerts-sites"><thead><tr><th scope="col">' + esc(TEXTS.site()) + '</th><th scope="col">' +
    esc(TEXTS.alertsOn()) + '</th><th scope="col">' + esc(TEXTS.sensitivity()) + '</th></tr></thead><tbody>' + rows +
    '</tbody></table></section>';
}

// ---- Showing an alert's day ---------------------------------------------------

const DAY_MS = 86400000;
const dayMs = (text) => Date.parse(text + 'T00:00:00Z');
const isoDay = (ms) => new Date(ms).toISOString().slice(0, 10);

// The period an alert is shown in: a mover's own days (the week its share
// was measured in, so the overview's figures are the ones it compares);
// else the one in force when it holds the alert's first day, else the
// shortest preset that does, else four weeks either side of it (up to
// yesterday). → {period, from, to}.
export function periodFor(alert, range, today) {
  if (alert.kind === 'mover' && Number.isInteger(alert.days) && alert.days > 0) {
    return { period: 'custom', from: alert.date, to: isoDay(dayMs(alert.date) + (alert.days - 1) * DAY_MS) };
  }
  const holds = (win) => Boolean(win) && win.from <= alert.date && alert.date <= win.to;
  const window = (period) => currentWindow({ period, dateFrom: range.from, dateTo: range.to, today });
  if (holds(window(range.period))) return { period: range.period, from: range.from, to: range.to };
  for (const period of ['7d', '30d', '90d']) {
    if (holds(window(period))) return { period, from: '', to: '' };
  }
  const day = dayMs(alert.date);
  const last = dayMs(today) - DAY_MS;
  return { period: 'custom', from: isoDay(day - 28 * DAY_MS), to: isoDay(Math.min(day + 28 * DAY_MS, Math.max(last, day))) };
}
