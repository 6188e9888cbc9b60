// The printable report, pure: a site's figures for one period (or every
// site's row) in, markup out. Deltas and totals come from the same models the
// views use; every text a site sent goes through esc. No DOM, no state.
import { esc, fmt, fmtSecs, fmtShare, fmtDay, truncate, hasControlChars } from './format.js';
import { tileDelta, deltaHtml, comparedLine } from './compare-model.js';
import { SITE_COLUMNS, siteTotals, totalLabel, siteDelta } from './sites-model.js';
import { PERIOD_NAMES, periodName, localToday } from './period.js';
import { listOf, listTotal } from './tables-model.js';
import { t, currentLanguage, intlLanguage } from './i18n.js';
import { shellFailureText } from './shell-failures.js';

const TOP_ROWS = 10;

// "2025-03-09" → "9 Mar 2025" as the language writes it; anything else as
// given (escaped by the caller).
export function dayText(iso) {
  return fmtDay(String(iso || ''), true);
}

// The period in words and, when its days are known, in dates.
export function periodText(period, win) {
  const words = periodName(Object.hasOwn(PERIOD_NAMES, period) ? period : 'custom');
  if (!win || !win.from || !win.to) return words;
  return t('report.head.periodDays', { period: words, from: dayText(win.from), to: dayText(win.to) });
}

// A local date as "15 Mar 2025".
export function generatedText(date, version) {
  const day = dayText(localToday(date));
  return version ? t('report.head.generatedVersion', { day, version }) : t('report.head.generated', { day });
}

// The part of a file name that names the site or the period: lower-case
// letters, digits and single dashes, at most 40 characters; "site" when
// nothing is left.
export function fileSlug(text, fallback = 'site') {
  const slug = String(text || '').toLowerCase()
    .replace(/^[a-z][a-z0-9+.-]*:\/\//, '')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 40)
    .replace(/-+$/, '');
  return slug || fallback;
}

// The name a browser offers when the report is saved as PDF from its dialog;
// the desktop program makes the same name itself, in its Downloads folder.
export function reportTitle(site, period) {
  return 'tallyglass-report-' + fileSlug(site) + '-' + fileSlug(period, 'period');
}

// The clock time stored figures were fetched at, as paper can keep it: the
// time alone on the report's own day, else the day with it.
export function asOfText(ts, now) {
  const at = new Date(ts);
  const pad = (n) => String(n).padStart(2, '0');
  const clock = pad(at.getHours()) + ':' + pad(at.getMinutes());
  return localToday(at) === localToday(new Date(now)) ? clock : t('report.asOf.dayClock', { day: dayText(localToday(at)), clock });
}

// A reason as the middle of a sentence: "The site …" → "the site …"; a
// word in capitals ("HTTP …") stays. English only: other languages keep a
// reason's capital (a German noun, a sentence after a colon).
const english = () => currentLanguage() === 'en';
const lowerStart = (why) => (english() && /^[A-Z][a-z ]/.test(why) ? why[0].toLowerCase() + why.slice(1) : why);

// stale: what of the report is not the site's answer of now, or null:
// {ages: {part: age text} of the parts printed from stored answers, missing:
// [caption] of the sections left out, why: the reads' failure in words}.
function staleHtml(stale) {
  const stored = Boolean(stale && stale.ages && Object.keys(stale.ages).length);
  const missing = Boolean(stale && stale.missing && stale.missing.length);
  if (!stored && !missing) return '';
  const what = stored ? t(missing ? 'report.stale.cachedSomeMissing' : 'report.stale.cached') : t('report.stale.someMissing');
  return '<p class="tgl-report-stale-note">' + esc(t('report.stale.sentence', { why: stale.why || t('report.stale.noRead'), what })) + '</p>';
}

function headHtml({ title, address, period, generated, stale }) {
  return '<header class="tgl-report-head">' +
    '<p class="tgl-report-brand">' + esc(t('report.head.brand')) + '</p>' +
    '<h1 class="tgl-report-site">' + esc(title) + '</h1>' +
    (address ? '<p class="tgl-report-address">' + esc(address) + '</p>' : '') +
    '<p class="tgl-report-period">' + esc(period) + '</p>' +
    '<p class="tgl-report-generated">' + esc(generated) + '</p>' +
    staleHtml(stale) +
    '</header>';
}

// The age of a section's stored figures, under its heading.
const ageLine = (age) => (age ? '<p class="tgl-report-age">' + esc(age) + '</p>' : '');

// One change as paper shows it: the short text, and what the screen keeps in
// its title (the window, the figure compared with, the test) written out.
function paperDelta(delta) {
  if (!delta) return '';
  return deltaHtml(delta) + '<div class="tgl-report-delta-why">' + esc(delta.title) + '</div>';
}

// tiles: [{label, show(value), figure(answer), kind, lowerIsBetter, test,
// base, text(value)}], the same comparisons the view's tiles make. compared:
// {prev, base, plan, win} (prev null: no deltas; base the complete days when
// today is left out); `age`: the stored figures' age, `noChanges`: why the
// window compared with is missing, `projection`: {text, title} of a month in
// progress, in the first tile (pageviews), how it was made written out
// under the row. Each tile shows its exact figure beside the short form when they differ.
export function tilesHtml(tiles, cur, compared, { age = '', noChanges = '', projection = null } = {}) {
  const { prev = null, base = null, plan = null, win = null } = compared || {};
  const projected = projection ? '<div class="tgl-report-projection">' + esc(projection.text) + '</div>' : '';
  const cards = tiles.map((t, i) => {
    const value = t.figure(cur);
    const delta = prev ? paperDelta(tileDelta(t, base || cur, prev, plan, win)) : '';
    const exact = t.text(value);
    return '<div class="tgl-report-tile"><div class="tgl-report-tile-value">' + t.show(value) +
      (exact !== t.show(value) ? ' <span class="tgl-report-tile-exact">(' + esc(exact) + ')</span>' : '') +
      '</div><div class="tgl-report-tile-label">' + esc(t.label) + '</div>' + delta + (i === 0 ? projected : '') + '</div>';
  });
  const line = prev ? comparedLine(plan, win) : '';
  const lines = ageLine(age) + (line ? '<p class="tgl-report-compared">' + esc(line) + '</p>' : '') +
    (noChanges ? '<p class="tgl-report-missing">' +
    esc(t('report.tiles.noChanges', { why: lowerStart(noChanges) })) + '</p>' : '');
  // How the projection was made stands under the row, not in its narrow tile.
  const method = projection ? '<p class="tgl-report-projection-why">' + esc(t('report.tiles.projectionWhy', {
    label: tiles[0].label, course: projection.text.charAt(0).toLowerCase() + projection.text.slice(1), how: projection.title,
  })) + '</p>' : '';
  return (lines ? '<div class="tgl-report-tile-notes">' + lines + '</div>' : '') +
    '<section class="tgl-report-tiles">' + cards.join('') + '</section>' + method;
}

// The notes of the period under the chart; nothing at all when there are none.
export function notesHtml(notes) {
  const list = (Array.isArray(notes) ? notes : [])
    .filter((n) => n && typeof n === 'object' && typeof n.text === 'string' && n.text !== '');
  if (!list.length) return '';
  return '<section class="tgl-report-notes"><h2>' + esc(t('report.notes.title')) + '</h2><ul>' +
    list.map((n) => '<li><span class="tgl-report-note-day">' + esc(dayText(n.date)) + '</span> <bdi>' +
      esc(n.text) + '</bdi></li>').join('') + '</ul></section>';
}

// The chart's place: the picture is filled in once the chart has drawn.
function chartHtml(caption, notes) {
  return '<section class="tgl-report-chart"><h2>' + esc(caption) + '</h2>' +
    '<img class="tgl-report-chart-img" alt="' + esc(caption) + '">' + notesHtml(notes) + '</section>';
}

function tableHtml(caption, head, rows, cols, age) {
  const body = rows.length ? rows.join('') : '<tr><td colspan="' + cols + '">' + esc(t('report.table.noData')) + '</td></tr>';
  return '<section class="tgl-report-table"><h2>' + esc(caption) + '</h2>' + ageLine(age) + '<table><thead><tr>' +
    head.map((key) => '<th>' + (key === '#' ? '#' : esc(t(key))) + '</th>').join('') + '</tr></thead><tbody>' + body + '</tbody></table></section>';
}

const num = (v) => '<td class="tgl-report-num">' + v + '</td>';
// Paper has no title to hover: a very long text is cut, so a table stays on its page.
const TEXT_MAX = 80;
const text = (v, fallback = '\u2014') => '<td class="tgl-report-text">' + esc(truncate(v || fallback, TEXT_MAX)) + '</td>';

// The three tables the table views show, first rows only. A share is of the
// whole list the view shows, as there. null answer: the read failed, and the
// table is left out with one line saying why (`why`, by table); `ages`: the
// age of a table's stored figures.
export function topTablesHtml({ pages, referrers, campaigns, why = {}, ages = {} }) {
  const failed = (caption, key) => '<p class="tgl-report-missing">' +
    esc(t('report.table.leftOut', { caption: t(caption), why: lowerStart(why[key] || t('report.stale.noRead')) })) + '</p>';
  const out = [];
  if (pages === null) out.push(failed('report.table.topPages', 'pages'));
  else {
    const rows = listOf(pages, 'pages').slice(0, TOP_ROWS).map((e, i) =>
      '<tr>' + num(i + 1) + text(e.page) + num(fmt(e.views)) + num(fmtSecs(e.avg_time)) + '</tr>');
    out.push(tableHtml(t('report.table.topPages'), ['#', 'tables.pages.page', 'tables.pages.views', 'tables.pages.avgTime'], rows, 4, ages.pages));
  }
  if (referrers === null) out.push(failed('report.table.topReferrers', 'referrers'));
  else {
    const all = listOf(referrers, 'referrers');
    const total = listTotal(all, 'pageviews');
    const rows = all.slice(0, TOP_ROWS).map((e, i) =>
      '<tr>' + num(i + 1) + text(e.domain, t('tables.referrers.direct')) + text(e.top_page) + num(fmt(e.pageviews)) +
      num(fmtShare(e.pageviews, total)) + '</tr>');
    out.push(tableHtml(t('report.table.topReferrers'), ['#', 'tables.referrers.domain', 'tables.referrers.topPage',
      'tables.referrers.visits', 'tables.referrers.share'], rows, 5, ages.referrers));
  }
  if (campaigns === null) out.push(failed('report.table.topCampaigns', 'campaigns'));
  else {
    const all = listOf(campaigns, 'campaigns');
    const total = listTotal(all, 'sessions');
    const rows = all.slice(0, TOP_ROWS).map((e, i) =>
      '<tr>' + num(i + 1) + text(e.campaign) + text(e.source) + text(e.medium) + num(fmt(e.sessions)) +
      num(fmt(e.pageviews)) + num(fmtShare(e.sessions, total)) + '</tr>');
    out.push(tableHtml(t('report.table.topCampaigns'), ['#', 'tables.campaigns.campaign', 'tables.campaigns.source', 'tables.campaigns.medium',
      'tables.campaigns.sessions', 'tables.campaigns.pageviews', 'tables.campaigns.share'], rows, 7, ages.campaigns));
  }
  return out.join('');
}

// One site's report. parts: {title, address, period, generated, tiles (as
// tilesHtml takes them), cur, compared (as tilesHtml takes it), projection
// (as tilesHtml takes it, or null), chartCaption, notes, pages,
// referrers, campaigns, stale (as staleHtml takes it), why: {prev, pages,
// referrers, campaigns} the failures of the reads that gave nothing}.
export function siteReportHtml(p) {
  const ages = (p.stale && p.stale.ages) || {};
  const why = p.why || {};
  return headHtml(p) + tilesHtml(p.tiles, p.cur, p.compared, { age: ages.overview, noChanges: why.prev, projection: p.projection }) +
    chartHtml(p.chartCaption || t('report.chart.caption'), p.notes) +
    topTablesHtml({ pages: p.pages, referrers: p.referrers, campaigns: p.campaigns, why, ages });
}

function siteRowHtml(row) {
  const label = '<th scope="row">' + esc(row.label) +
    (row.error ? '<span class="tgl-report-row-note">' + esc(row.error) +
      (row.cached && row.age ? ' \u00b7 ' + esc(row.age) : '') + '</span>' : '') + '</th>';
  if (!row.cur) return '<tr>' + label + '<td colspan="' + (SITE_COLUMNS.length - 1) + '">\u2014</td></tr>';
  const cells = SITE_COLUMNS.slice(1).map((col) => {
    const value = row.cur[col.key];
    const delta = deltaHtml(siteDelta(row, col));
    return '<td class="tgl-report-num">' + col.show(value) + (delta ? ' ' + delta : '') + '</td>';
  }).join('');
  return '<tr' + (row.status === 'error' ? ' class="tgl-report-stale"' : '') + '>' + label + cells + '</tr>';
}

// Every site's row (as the All Sites view reads them) with its changes, and
// the total over the sites with current figures.
export function sitesReportHtml(p) {
  const rows = Array.isArray(p.rows) ? p.rows : [];
  const totals = siteTotals(rows);
  const head = SITE_COLUMNS.map((c) => '<th scope="col">' + esc(c.title) + '</th>').join('');
  const foot = '<tr class="tgl-report-total"><th scope="row">' + esc(totalLabel(totals)) + '</th>' +
    SITE_COLUMNS.slice(1).map((c) => '<td class="tgl-report-num">' + c.show(totals[c.key]) + '</td>').join('') + '</tr>';
  const planned = rows.find((r) => r.cur && r.prev && r.plan);
  const line = planned ? comparedLine(planned.plan, planned.win) : '';
  return headHtml(p) + (line ? '<p class="tgl-report-compared">' + esc(line) + '</p>' : '') +
    '<section class="tgl-report-table tgl-report-sites"><table><thead><tr>' + head +
    '</tr></thead><tbody>' + rows.map(siteRowHtml).join('') + '</tbody><tfoot>' + foot + '</tfoot></table></section>';
}

// What the notice adds when a report is not all the site's answer of now:
// stale as staleHtml takes it, with `oldest` the oldest stored answer's age
// ("Cached 12 min ago"). '' when the report is all current. subject: "It"
// (after the saved file's place) or "This report" (the notice alone).
const SUBJECT_KEYS = {
  it: { holds: 'report.notice.itHolds', leavesOut: 'report.notice.itLeavesOut' },
  report: { holds: 'report.notice.reportHolds', leavesOut: 'report.notice.reportLeavesOut' },
};
export function staleSentence(stale, subject = 'It') {
  if (!stale) return '';
  const out = [];
  const own = SUBJECT_KEYS[subject === 'This report' ? 'report' : 'it'];
  const list = (items) => (english()
    ? (items.length > 1 ? items.slice(0, -1).join(', ') + ' and ' + items.at(-1) : items[0])
    : new Intl.ListFormat(intlLanguage(), { type: 'conjunction' }).format(items));
  if (stale.oldest) {
    const oldest = english() ? lowerStart(stale.oldest.replace(/^Cached/, 'The oldest cached')) : t('report.notice.oldest', { age: stale.oldest });
    out.push(t(own.holds, { oldest, why: lowerStart(stale.why || t('report.stale.noRead')) }));
  }
  if (stale.missing && stale.missing.length) {
    out.push(t((out.length ? SUBJECT_KEYS.it : own).leavesOut, { parts: list(stale.missing) }));
  }
  return out.length > 1 ? t('report.notice.twoSentences', { first: out[0], second: out[1] }) : out.join('');
}

// The notice after the desktop program saved (or failed to save) the report.
// answer: what the shell's command resolved with ({name, shown}); reason: its
// rejection. null for an answer of the wrong shape. stale: as staleSentence
// takes it, said after where the file went.
export function reportNotice(answer, reason, stale = null) {
  if (reason !== undefined) {
    const why = typeof reason === 'string' && reason ? shellFailureText(reason) : t('report.notice.notPrinted');
    return { text: t('report.notice.saveFailed', { why }), openFolder: false, failed: true };
  }
  const shown = answer && typeof answer === 'object' ? answer.shown : undefined;
  if (typeof shown !== 'string' || !shown || shown.length > 4096 || hasControlChars(shown)) return null;
  const more = staleSentence(stale);
  return { text: more ? t('report.notice.savedMore', { path: shown, more }) : t('report.notice.saved', { path: shown }), openFolder: true, failed: false };
}
