// The all-sites table, pure: rows in, markup, order, totals and CSV out.
// A row: {id, label, status: 'loading'|'ok'|'error', error, cached, age,
// cur: {pageviews, sessions, avg_time, bounce_rate, daily}, prev, prevWindow}.
import { esc, fmt, fmtSecs, fmtPct } from '../format.js';
import { figureDelta, deltaTitle, deltaHtml, groupedCount } from './compare-model.js';

export const SITE_COLUMNS = [
  { key: 'label', title: 'Site' },
  { key: 'pageviews', title: 'Pageviews', show: fmt, prevText: groupedCount, sum: true },
  { key: 'sessions', title: 'Sessions', show: fmt, prevText: groupedCount, sum: true },
  { key: 'avg_time', title: 'Avg. Time', show: fmtSecs, prevText: fmtSecs },
  { key: 'bounce_rate', title: 'Bounce Rate', show: fmtPct, prevText: fmtPct, kind: 'rate', lowerIsBetter: true },
];

// What a failed read says in its row.
export function siteErrorText(err) {
  if (err && (err.name === 'AuthError' || err.status === 401 || err.status === 403)) return 'Sign-in refused';
  if (err && err.name === 'HttpError' && err.status) return 'HTTP ' + err.status;
  return 'Site unreachable';
}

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

export function siteTotals(rows) {
  const totals = {};
  for (const col of SITE_COLUMNS) {
    if (!col.sum) continue;
    totals[col.key] = rows.reduce((n, r) => n + (r.cur ? Number(r.cur[col.key]) || 0 : 0), 0);
  }
  return totals;
}

// Daily views as an SVG polyline, scaled to its box; flat at the bottom when
// every day is 0.
export function sparklinePoints(values, width = 80, height = 20) {
  if (!values.length) return '';
  const max = Math.max(...values, 0);
  const step = values.length > 1 ? width / (values.length - 1) : 0;
  return values.map((v, i) => {
    const y = max > 0 ? height - (v / max) * height : height;
    return +(i * step).toFixed(1) + ',' + +y.toFixed(1);
  }).join(' ');
}

function sparkline(daily) {
  const points = sparklinePoints((daily || []).map((e) => Number(e.views) || 0));
  return '<svg class="tgl-sparkline" width="80" height="20" viewBox="0 0 80 20" aria-hidden="true">' +
    '<polyline fill="none" stroke="currentColor" stroke-width="1.5" points="' + points + '"/></svg>';
}

function figureCell(row, col) {
  const value = row.cur[col.key];
  let delta = '';
  if (row.prev) {
    const prevValue = row.prev[col.key];
    delta = deltaHtml(figureDelta(value, prevValue, col), deltaTitle(row.prevWindow, col.prevText(prevValue)));
  }
  return '<td class="tgl-sites-num">' + col.show(value) + (delta ? ' ' + delta : '') + '</td>';
}

function rowHtml(row) {
  let cells;
  const note = row.cached && row.age ? '<span class="tgl-sites-age">' + esc(row.age) + '</span>' : '';
  if (row.status === 'loading') {
    cells = '<td colspan="5" class="tgl-field-hint">Loading\u2026</td>';
  } else if (!row.cur) {
    cells = '<td colspan="5" class="tgl-sites-error">' + esc(row.error) + '</td>';
  } else {
    cells = SITE_COLUMNS.slice(1).map((col) => figureCell(row, col)).join('') +
      '<td>' + sparkline(row.cur.daily) + '</td>';
  }
  const error = row.cur && row.error ? '<span class="tgl-sites-error">' + esc(row.error) + '</span>' : '';
  return '<tr data-site-id="' + esc(row.id) + '" data-status="' + row.status + '" tabindex="0">' +
    '<th scope="row">' + esc(row.label) + error + note + '</th>' + cells + '</tr>';
}

export function sitesTableHtml(rows, sort) {
  const head = SITE_COLUMNS.map((col) => {
    const dir = sort && sort.key === col.key ? sort.dir : null;
    const aria = dir ? ' aria-sort="' + (dir === 'asc' ? 'ascending' : 'descending') + '"' : '';
    return '<th scope="col"' + aria + '><button type="button" class="tgl-sites-sort" data-sort="' +
      col.key + '">' + col.title + '</button></th>';
  }).join('') + '<th scope="col">Trend</th>';
  const totals = siteTotals(rows);
  const foot = '<tr class="tgl-sites-total"><th scope="row">Total</th>' +
    SITE_COLUMNS.slice(1).map((col) => '<td class="tgl-sites-num">' +
      (col.sum ? fmt(totals[col.key]) : '') + '</td>').join('') + '<td></td></tr>';
  return '<table id="tgl-sites-table" class="tgl-table tgl-sites-table"><thead><tr>' + head +
    '</tr></thead><tbody>' + sortRows(rows, sort).map(rowHtml).join('') + '</tbody><tfoot>' +
    foot + '</tfoot></table>';
}

function csvCell(value) {
  const s = value === null || value === undefined ? '' : String(value);
  return /[",\n\r]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// The table as CSV: raw figures (not rounded for display), the previous
// figures beside them, the error for a row without any.
export function sitesCsv(rows, sort) {
  const keys = SITE_COLUMNS.slice(1).map((c) => c.key);
  const header = ['site', ...keys.flatMap((k) => [k, 'previous_' + k]), 'status'];
  const lines = sortRows(rows, sort).map((row) => [
    row.label,
    ...keys.flatMap((k) => [row.cur ? row.cur[k] : '', row.prev ? row.prev[k] : '']),
    row.error || (row.cached ? 'cached' : 'ok'),
  ]);
  return [header, ...lines].map((line) => line.map(csvCell).join(',')).join('\r\n') + '\r\n';
}

export function sitesFileName(range) {
  return 'tgl-sites-' + range + '.csv';
}
