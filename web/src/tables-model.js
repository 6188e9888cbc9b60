// The filtered table views (pages, referrers, campaigns) as data: what each
// reads, its filters, its table and its chart, and the markup built from
// them. Pure: no DOM, no reads; views/tables.js runs them.
import { cutNote } from './answers.js';
import { TABLE_SORTS } from './figures.js';
import { fmt, fmtSecs, fmtShare, esc, truncate, sharePct, textCell } from './format.js';
import { t, tHtml } from './i18n.js';

// An object whose named fields are catalogue texts, read each time they are
// shown (the tables are built once, the language may change).
function texts(entry, keys) {
  for (const [field, key] of Object.entries(keys)) {
    Object.defineProperty(entry, field, { get: () => t(key), enumerable: true });
  }
  return entry;
}
const tx = (key) => esc(t(key));

const UP = '\u2191';
const DOWN = '\u2193';

export function optionsHtml(list, current, placeholder) {
  let html = '<option value="">' + esc(placeholder) + '</option>';
  for (const entry of list || []) {
    const isRecord = entry !== null && typeof entry === 'object';
    const value = isRecord ? entry.value : entry;
    const label = isRecord ? entry.label : entry;
    const selected = value === current ? ' selected' : '';
    html += '<option value="' + esc(value) + '"' + selected + '>' + esc(label) + '</option>';
  }
  return html;
}

export function listOf(answer, key) {
  const list = answer ? answer[key] : undefined;
  return Array.isArray(list) ? list : [];
}

// A filter select (with its name for a screen reader), or nothing when
// there is nothing to choose from.
function filterSelect(filter, list, current) {
  if (!list.length) return '';
  return '<select id="' + filter.select + '" aria-label="' + esc(filter.name) + '">' +
    optionsHtml(list, current, filter.placeholder) + '</select>';
}

// The direction a header link applies: a click on the active column
// reverses it; any other column starts descending.
export function sortLinkDir(field, sort, sortDir) {
  return field === sort && sortDir === 'desc' ? 'asc' : 'desc';
}

export function sortLink(field, caption, sort, sortDir) {
  const arrow = field === sort ? ' ' + (sortDir === 'desc' ? DOWN : UP) : '';
  return '<a class="tgl-sort-link" href="#" data-sort="' + field + '" data-dir="' +
    sortLinkDir(field, sort, sortDir) + '">' + esc(caption) + arrow + '</a>';
}

export function shareCell(part, total) {
  return '<td><div class="tgl-bar-cell"><div class="tgl-bar-fill" data-tgl-share="' +
    sharePct(part, total) + '"></div><span>' + fmtShare(part, total) + '</span></div></td>';
}

// The total of one figure over a list's rows (what a share is of).
export function listTotal(list, key) {
  return list.reduce((acc, e) => acc + (Number(e[key]) || 0), 0);
}

// The distinct non-empty mediums, in order of first appearance.
export function mediumChoices(campaigns) {
  const seen = new Set();
  for (const e of campaigns) {
    if (e && e.medium && !seen.has(e.medium)) seen.add(e.medium);
  }
  return [...seen];
}

export function campaignLabel(entry) {
  return truncate(entry.campaign || entry.source || '?', 36);
}

const fromOptions = (key) => (options) => listOf(options, key);

// Each view: the endpoint and its list, the element ids, the filters (the
// param each sets, its select, and where its choices come from: the
// filter-options answer, or the first answer itself), the sort when the
// site sorts, the empty text, the table and the chart of the top ten.
export const TABLE_VIEWS = {
  pages: {
    endpoint: 'pages',
    resultsId: 'tgl-pages-results',
    filterId: 'tgl-pages-filter-btn',
    clearId: 'tgl-pages-clear-btn',
    readsOptions: true,
    filters: [
      texts({ param: 'path', select: 'tgl-f-path', choices: fromOptions('pages') },
        { name: 'tables.pages.filterPage', placeholder: 'tables.pages.allPages' }),
      texts({ param: 'browser', select: 'tgl-f-browser', choices: fromOptions('browsers') },
        { name: 'tables.pages.filterBrowser', placeholder: 'tables.pages.allBrowsers' }),
      texts({ param: 'os', select: 'tgl-f-os', choices: fromOptions('os') },
        { name: 'tables.pages.filterOs', placeholder: 'tables.pages.allOs' }),
    ],
    // i18n-keys: tables.pages.views tables.pages.avgTime
    sort: { ...TABLE_SORTS.pages, fields: [['views', 'tables.pages.views'], ['avg_time', 'tables.pages.avgTime']] },
    get empty() { return tx('tables.pages.empty'); },
    head: (f) => ['#', tx('tables.pages.page'), sortLink('views', t('tables.pages.views'), f.sort, f.sort_dir),
      sortLink('avg_time', t('tables.pages.avgTime'), f.sort, f.sort_dir)],
    row: (e, i) => '<tr><td>' + (i + 1) + '</td>' + textCell(e.page) + '<td>' +
      fmt(e.views) + '</td><td>' + fmtSecs(e.avg_time) + '</td></tr>',
    chart: texts({ id: 'c-pages-bar', label: (e) => truncate(e.page, 40), value: (e) => e.views }, { caption: 'tables.pages.chart' }),
  },
  referrers: {
    endpoint: 'referrers',
    resultsId: 'tgl-ref-results',
    filterId: 'tgl-ref-filter-btn',
    clearId: 'tgl-ref-clear-btn',
    readsOptions: true,
    filters: [
      texts({ param: 'ref_page', select: 'tgl-f-ref-page', choices: fromOptions('pages') },
        { name: 'tables.referrers.filterPage', placeholder: 'tables.referrers.allPages' }),
    ],
    get empty() { return tx('tables.referrers.empty'); },
    head: () => ['#', tx('tables.referrers.domain'), tx('tables.referrers.topPage'), tx('tables.referrers.visits'), tx('tables.referrers.share')],
    share: 'pageviews',
    row: (e, i, total) => '<tr><td>' + (i + 1) + '</td>' + textCell(e.domain || t('tables.referrers.direct'), 'tgl-td-cut') +
      textCell(e.top_page || '\u2014') + '<td>' + fmt(e.pageviews) + '</td>' + shareCell(e.pageviews, total) + '</tr>',
    chart: texts({ id: 'c-ref-bar', label: (e) => e.domain || t('tables.referrers.direct'), value: (e) => e.pageviews },
      { caption: 'tables.referrers.chart' }),
  },
  campaigns: {
    endpoint: 'campaigns',
    resultsId: 'tgl-camp-results',
    filterId: 'tgl-camp-filter-btn',
    clearId: 'tgl-camp-clear-btn',
    readsOptions: false,
    filters: [
      texts({ param: 'medium', select: 'tgl-f-medium', choices: (options, first) => mediumChoices(listOf(first, 'campaigns')) },
        { name: 'tables.campaigns.filterMedium', placeholder: 'tables.campaigns.allMediums' }),
    ],
    get empty() {
      return tx('tables.campaigns.empty') + '<br>' + tHtml('tables.campaigns.emptyHint', {
        source: '<code>utm_source</code>', medium: '<code>utm_medium</code>', campaign: '<code>utm_campaign</code>',
      });
    },
    head: () => ['#', tx('tables.campaigns.campaign'), tx('tables.campaigns.source'), tx('tables.campaigns.medium'),
      tx('tables.campaigns.sessions'), tx('tables.campaigns.pageviews'), tx('tables.campaigns.share')],
    share: 'sessions',
    row: (e, i, total) => '<tr><td>' + (i + 1) + '</td>' + textCell(e.campaign || '\u2014', 'tgl-td-cut tgl-td-strong') +
      textCell(e.source || '\u2014', 'tgl-td-cut') + textCell(e.medium || '\u2014', 'tgl-td-cut') + '<td>' + fmt(e.sessions) +
      '</td><td>' + fmt(e.pageviews) + '</td>' + shareCell(e.sessions, total) + '</tr>',
    chart: texts({ id: 'c-camp-bar', label: campaignLabel, value: (e) => e.sessions }, { caption: 'tables.campaigns.chart' }),
  },
};

// A view's filters before the user picks any: every filter empty, the site's sort.
export function initialFilters(view) {
  const f = {};
  for (const filter of view.filters) f[filter.param] = '';
  if (view.sort) Object.assign(f, { sort: view.sort.field, sort_dir: view.sort.dir });
  return f;
}

// Whether any filter is set (the Clear button shows then).
export function filtersSet(view, f) {
  return view.filters.some((filter) => Boolean(f[filter.param]));
}

function sortControls(sort, f) {
  const option = (value, text, current) =>
    '<option value="' + value + '"' + (current === value ? ' selected' : '') + '>' + text + '</option>';
  return '<span class="tgl-sort-label">' + tx('tables.sort.label') + '</span>' +
    '<select id="tgl-f-sort" aria-label="' + tx('tables.sort.by') + '">' +
    sort.fields.map(([field, key]) => option(field, tx(key), f.sort)).join('') + '</select>' +
    '<select id="tgl-f-sort-dir" aria-label="' + tx('tables.sort.direction') + '">' +
    option('desc', DOWN + ' ' + tx('tables.sort.desc'), f.sort_dir) + option('asc', UP + ' ' + tx('tables.sort.asc'), f.sort_dir) + '</select>';
}

// The filter bar and the empty results area.
export function filterBarHtml(view, f, options, first) {
  return '<div class="tgl-filter-bar">' +
    view.filters.map((filter) => filterSelect(filter, filter.choices(options, first), f[filter.param])).join('') +
    (view.sort ? sortControls(view.sort, f) : '') +
    '<button id="' + view.filterId + '" class="tgl-btn tgl-btn-primary" type="button">' + tx('tables.filter.apply') + '</button>' +
    '<button id="' + view.clearId + '" class="tgl-btn tgl-btn-ghost" type="button" hidden>' + tx('tables.filter.clear') + '</button>' +
    '</div><div id="' + view.resultsId + '"></div>';
}

function table(head, rows) {
  return '<div class="tgl-table-wrap"><table class="tgl-table"><thead><tr>' +
    head.map((h) => '<th>' + h + '</th>').join('') + '</tr></thead><tbody>' + rows +
    '</tbody></table></div>';
}

// Said under a list the answer check cut: the site sent more rows than shown.
function cutNoteHtml(answer, key) {
  const note = cutNote(answer, key);
  return note ? '<p class="tgl-field-hint tgl-cut-note">' + esc(note) + '</p>' : '';
}

// The results of one answer: the chart's canvas, the table and the cut
// note, with the chart's bars (the top ten); or the empty text and no bars.
export function resultsOf(view, answer, f) {
  const list = listOf(answer, view.endpoint);
  if (!list.length) return { html: '<p class="tgl-empty">' + view.empty + '</p>', bars: null };
  const total = view.share ? listTotal(list, view.share) : 0;
  const rows = list.map((e, i) => view.row(e, i, total)).join('');
  const top = list.slice(0, 10);
  return {
    html: '<div class="tgl-chart-wrap"><canvas id="' + view.chart.id + '"></canvas></div>' +
      table(view.head(f), rows) + cutNoteHtml(answer, view.endpoint),
    bars: { labels: top.map(view.chart.label), values: top.map(view.chart.value) },
  };
}
