// The all-sites table, pure: rows in, markup, order, totals and CSV out.
// A row: {id, label, status: 'loading'|'ok'|'error'|'signin', error, cached,
// age, cur: {pageviews, sessions, avg_time, bounce_rate, daily}, prev, base, plan, win}:
// prev the figures compared with, base the complete days measured against them
// when today is left out, plan period.js's comparison, win the window shown.
// A failed read keeps status 'error'; with `cached` its `cur` holds the last
// good figures the storage cache had, shown greyed and left out of the total.
// A site this device holds no credentials for ('signin', taken over from
// account sync) is never read: its row says so and no total counts it.
import { esc, fmt, fmtSecs, fmtPct, truncate, groupedCount, siteAddress } from './format.js';
import { NOTE_COLOUR, notesByDay } from './charts.js';
import { tileDelta, deltaHtml } from './compare-model.js';
import { t, plural } from './i18n.js';

// Each figure column compares as the overview's tile of the same figure
// (compare-model.js's tile: figure, text, kind, test, base).
// A column's title is read when drawn, in the language of the moment.
const column = (key, titleKey, more) => ({
  key, get title() { return t(titleKey); }, figure: (a) => a && a[key], ...more,
});
export const SITE_COLUMNS = [
  { key: 'label', get title() { return t('sites.table.site'); } },
  column('pageviews', 'sites.table.pageviews', { show: fmt, text: groupedCount, test: 'count', total: 'sum' }),
  column('sessions', 'sites.table.sessions', { show: fmt, text: groupedCount, test: 'count', total: 'sum' }),
  // Both are per session, so weighting by sessions gives the figure of all
  // sites' sessions together.
  column('avg_time', 'sites.table.avgTime', { show: fmtSecs, text: fmtSecs, total: 'weighted' }),
  column('bounce_rate', 'sites.table.bounceRate', {
    show: fmtPct, text: fmtPct, kind: 'rate', test: 'rate', base: (a) => a && a.sessions,
    lowerIsBetter: true, total: 'weighted',
  }),
];

// A row's change in one column, by the same rules as the tiles; null for none.
export function siteDelta(row, col) {
  if (!row.cur || !row.prev || !row.plan) return null;
  return tileDelta(col, row.base || row.cur, row.prev, row.plan, row.win);
}

// Labels come from the site or the account: long ones are cut on screen
// (the whole text stays in the title).
const LABEL_MAX = 60;

function figure(row, key) {
  if (key === 'label') return row.label;
  return row.cur ? Number(row.cur[key]) : NaN;
}

// Rows in table order: by a column when one is chosen (rows without figures
// last, whatever the direction), else as the sites are listed.
export function sortRows(rows, sort) {
  if (!sort || !sort.key) return rows.slice();
  const dir = sort.dir === 'asc' ? 1 : -1;
  return rows.map((row, i) => ({ row, i })).sort((a, b) => {
    const x = figure(a.row, sort.key);
    const y = figure(b.row, sort.key);
    if (sort.key === 'label') {
      return dir * String(x).localeCompare(String(y)) || a.i - b.i;
    }
    const xn = Number.isFinite(x);
    const yn = Number.isFinite(y);
    if (xn !== yn) return xn ? -1 : 1;
    return (xn ? dir * (x - y) : 0) || a.i - b.i;
  }).map((e) => e.row);
}

// The sort after a click on a column: the same column turns round; a new one
// starts with the highest figures first (A to Z for the site).
export function nextSort(sort, key) {
  if (sort && sort.key === key) return { key, dir: sort.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: key === 'label' ? 'asc' : 'desc' };
}

function num(value) {
  if (value === null || value === undefined || value === '') return NaN;
  return Number(value);
}

// Totals over the rows with current figures (a failed row's last good ones
// are older and stay out): `counted` of `of` sites, where sites without
// credentials are not among the `of`; counts added, per-session figures
// weighted by sessions; null where nothing is known.
export function siteTotals(rows) {
  const live = rows.filter((r) => r.cur && r.status === 'ok');
  const totals = { counted: live.length, of: rows.filter((r) => r.status !== 'signin').length };
  for (const col of SITE_COLUMNS) {
    if (col.total === 'sum') {
      const known = live.filter((r) => Number.isFinite(num(r.cur[col.key])));
      totals[col.key] = known.length ? known.reduce((n, r) => n + num(r.cur[col.key]), 0) : null;
    } else if (col.total === 'weighted') {
      let weight = 0;
      let sum = 0;
      for (const r of live) {
        const v = num(r.cur[col.key]);
        const w = num(r.cur.sessions);
        if (!Number.isFinite(v) || !Number.isFinite(w) || w <= 0) continue;
        weight += w;
        sum += v * w;
      }
      totals[col.key] = weight > 0 ? sum / weight : null;
    }
  }
  return totals;
}

export function totalLabel(totals) {
  return plural('sites.table.total', totals.of, { counted: totals.counted });
}

// Daily views as an SVG polyline, scaled to its box; flat at the bottom when
// every day is 0.
export function sparklinePoints(values, width = 80, height = 20) {
  if (!values.length) return '';
  // A loop: spreading a long series into one call overflows the stack.
  let max = 0;
  for (const v of values) if (v > max) max = v;
  const step = values.length > 1 ? width / (values.length - 1) : 0;
  return values.map((v, i) => {
    const y = max > 0 ? height - (v / max) * height : height;
    return +(i * step).toFixed(1) + ',' + +y.toFixed(1);
  }).join(' ');
}

// A dot on the line for each day with a note, the note in its tooltip.
function noteDots(list, points, notes) {
  const days = notesByDay(notes);
  if (!days.size) return '';
  const at = points.split(' ');
  return list.map((e, i) => {
    const texts = e && days.get(e.day);
    if (!texts || !at[i]) return '';
    const [x, y] = at[i].split(',');
    return '<circle class="tgl-sparkline-note" cx="' + x + '" cy="' + y + '" r="2.5" fill="' + NOTE_COLOUR + '">' +
      '<title>' + esc(e.day + ': ' + texts.join('; ')) + '</title></circle>';
  }).join('');
}

function sparkline(daily, notes) {
  const list = daily || [];
  const points = sparklinePoints(list.map((e) => Number(e.views) || 0));
  return '<svg class="tgl-sparkline" width="80" height="20" viewBox="0 0 80 20" aria-hidden="true">' +
    '<polyline fill="none" stroke="currentColor" stroke-width="1.5" points="' + points + '"/>' +
    noteDots(list, points, notes) + '</svg>';
}

function figureCell(row, col) {
  const value = row.cur[col.key];
  const delta = deltaHtml(siteDelta(row, col));
  const exact = col.text(value);
  return '<td class="tgl-sites-num"' + (exact !== col.show(value) ? ' title="' + exact + '"' : '') + '>' +
    col.show(value) + (delta ? ' ' + delta : '') + '</td>';
}

// A failed row offers to read its site again; `retrying` while it does.
function retryButton(row) {
  return '<button type="button" class="tgl-btn-ghost tgl-sites-retry" data-retry-id="' + esc(row.id) + '"' +
    (row.retrying ? ' disabled>' + esc(t('sites.table.retrying')) : '>' + esc(t('sites.table.retry'))) + '</button>';
}

// The cell may be cut narrower still by the window, so its title always holds
// the whole label and the site's address (sites of one name differ by it).
function labelHtml(label, siteUrl) {
  const text = String(label || '');
  const cut = truncate(text, LABEL_MAX);
  const address = siteUrl ? siteAddress(siteUrl) : '';
  const title = address ? text + ' \u2014 ' + address : text;
  return '<span class="tgl-sites-label" title="' + esc(title) + '">' + esc(cut) + '</span>';
}

// One site's row; the table draws again only the rows whose markup changed.
export function siteRowHtml(row) {
  let cells;
  const failed = row.status === 'error';
  const note = row.cached && row.age ? '<span class="tgl-sites-age">' + esc(row.age) + '</span>' : '';
  if (row.status === 'loading') {
    cells = '<td colspan="5" class="tgl-field-hint">' + esc(t('common.loading')) + '</td>';
  } else if (row.status === 'signin') {
    // The row of a site this device holds no credentials for.
    cells = '<td colspan="5" class="tgl-field-hint tgl-sites-signin">' + esc(t('sites.table.signIn')) + '</td>';
  } else if (!row.cur) {
    cells = '<td colspan="5" class="tgl-sites-failed"><span class="tgl-sites-error">' + esc(row.error) +
      '</span> ' + retryButton(row) + '</td>';
  } else {
    cells = SITE_COLUMNS.slice(1).map((col) => figureCell(row, col)).join('') +
      '<td>' + sparkline(row.cur.daily, row.notes) + '</td>';
  }
  const error = row.cur && row.error ? '<span class="tgl-sites-error">' + esc(row.error) + '</span>' : '';
  const retry = row.cur && failed ? retryButton(row) : '';
  return '<tr data-site-id="' + esc(row.id) + '" data-status="' + row.status + '"' +
    (row.cur && failed ? ' class="tgl-sites-stale"' : '') + ' tabindex="0">' +
    '<th scope="row">' + labelHtml(row.label, row.siteUrl) + error + note + retry + '</th>' + cells + '</tr>';
}

export function sitesHeadHtml(sort) {
  return '<tr>' + SITE_COLUMNS.map((col) => {
    const dir = sort && sort.key === col.key ? sort.dir : null;
    const aria = dir ? ' aria-sort="' + (dir === 'asc' ? 'ascending' : 'descending') + '"' : '';
    return '<th scope="col"' + aria + '><button type="button" class="tgl-sites-sort" data-sort="' +
      col.key + '">' + esc(col.title) + '</button></th>';
  }).join('') + '<th scope="col">' + esc(t('sites.table.trend')) + '</th></tr>';
}

export function sitesFootHtml(rows) {
  const totals = siteTotals(rows);
  const left = totals.of - totals.counted;
  const why = left ? ' title="' + esc(t('sites.table.notCounted')) + '"' : '';
  return '<tr class="tgl-sites-total"><th scope="row"' + why + '>' + esc(totalLabel(totals)) + '</th>' +
    SITE_COLUMNS.slice(1).map((col) => '<td class="tgl-sites-num">' + col.show(totals[col.key]) + '</td>').join('') +
    '<td></td></tr>';
}

export function sitesTableHtml(rows, sort) {
  return '<table id="tgl-sites-table" class="tgl-table tgl-sites-table"><thead>' + sitesHeadHtml(sort) +
    '</thead><tbody>' + sortRows(rows, sort).map(siteRowHtml).join('') + '</tbody><tfoot>' +
    sitesFootHtml(rows) + '</tfoot></table>';
}

// Above the table: how many sites the filter leaves, of how many.
export function sitesCountText(shown, of, filtering) {
  return filtering ? plural('sites.bar.countFiltered', of, { shown }) : plural('sites.bar.count', of);
}

const PLAIN_NUMBER = /^-?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

// One cell. Text a spreadsheet would run as a formula (leading =, +, -, @,
// tab or carriage return) gets an apostrophe in front; numbers stay numbers.
export function csvCell(value) {
  let s = value === null || value === undefined ? '' : String(value);
  const number = (typeof value === 'number' && Number.isFinite(value)) || PLAIN_NUMBER.test(s);
  if (!number && /^[=+\-@\t\r]/.test(s)) s = "'" + s;
  return /[",\n\r]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// What the compared figures' columns are called, by "Compare with": the
// window before keeps the names files have always had (previous_pageviews),
// the same dates a year earlier say so (last_year_pageviews), and without a
// comparison there are none.
const COMPARED_PREFIX = { previous: 'previous_', year: 'last_year_' };

// The table as CSV: raw figures (not rounded for display), the compared
// figures beside them, the error for a row without any; with a comparison,
// the days each row was compared with close the line (compared_from,
// compared_to), as they differ with the choice and with today's partial day.
export function sitesCsv(rows, sort, compare = 'previous') {
  const keys = SITE_COLUMNS.slice(1).map((c) => c.key);
  const prefix = Object.hasOwn(COMPARED_PREFIX, compare) ? COMPARED_PREFIX[compare] : null;
  const header = ['site', ...keys.flatMap((k) => (prefix ? [k, prefix + k] : [k])), 'status',
    ...(prefix ? ['compared_from', 'compared_to'] : [])];
  const lines = sortRows(rows, sort).map((row) => {
    const days = row.prev && row.plan && row.plan.compared;
    return [
      row.label,
      ...keys.flatMap((k) => {
        const cur = row.cur ? row.cur[k] : '';
        return prefix ? [cur, row.prev ? row.prev[k] : ''] : [cur];
      }),
      row.status === 'signin' ? 'not signed in' : row.error || (row.cached ? 'cached' : 'ok'),
      ...(prefix ? [days ? days.from : '', days ? days.to : ''] : []),
    ];
  });
  return [header, ...lines].map((line) => line.map(csvCell).join(',')).join('\r\n') + '\r\n';
}

export function sitesFileName(range) {
  return 'tgl-sites-' + range + '.csv';
}

// The bar above the table (filter, count, Retry failed, CSV) and the table's place.
export function sitesBarHtml() {
  return '<div class="tgl-sites-bar">' +
    '<input type="search" id="tgl-sites-filter" class="tgl-sites-filter" placeholder="' + esc(t('sites.bar.filter')) + '" ' +
    'aria-label="' + esc(t('sites.bar.filterLabel')) + '" autocomplete="off" spellcheck="false">' +
    '<span id="tgl-sites-count" class="tgl-sites-count" aria-live="polite"></span>' +
    '<button type="button" class="tgl-btn-ghost" id="tgl-sites-retry-failed" hidden>' + esc(t('sites.bar.retryFailed')) + '</button>' +
    '<button type="button" class="tgl-btn-ghost" id="tgl-sites-export">' + esc(t('sites.bar.exportCsv')) + '</button></div>' +
    '<div class="tgl-table-wrap tgl-sites-wrap" aria-busy="true"></div>';
}
