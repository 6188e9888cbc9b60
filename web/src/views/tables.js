// Filterable table views: pages, referrers and campaigns. Each rendering
// owns its filter state; "Filter", the sort links and the refresh timer
// reload only the results.
import { currentRange, rangeParams } from '../period.js';
import { apiGet, isStale } from '../api.js';
import { handleApiError } from '../read-errors.js';
import { setLoading } from '../screens.js';
import { requestRedraw, refreshInPlace } from '../view-requests.js';
import { isAuthError } from '../site-client.js';
import { cutNote } from '../answers.js';
import { fmt, fmtSecs, esc, truncate, sharePct, shareText, textCell } from '../format.js';
import { drawBar } from '../charts.js';
import { noteDataAge, paintDataAge } from './data-age.js';

const UP = '\u2191';
const DOWN = '\u2193';
const WAITING = '<p class="tgl-field-hint tgl-waiting">Loading\u2026</p>';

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

function listOf(answer, key) {
  const list = answer ? answer[key] : undefined;
  return Array.isArray(list) ? list : [];
}

// A filter select, or nothing when there is nothing to choose from.
// What each filter select is called for a screen reader.
const FILTER_NAMES = {
  'tgl-f-path': 'Page', 'tgl-f-browser': 'Browser', 'tgl-f-os': 'Operating system',
  'tgl-f-ref-page': 'Landing page', 'tgl-f-medium': 'Medium',
};

function filterSelect(id, list, current, placeholder) {
  if (!list.length) return '';
  return '<select id="' + id + '" aria-label="' + (FILTER_NAMES[id] || placeholder) + '">' +
    optionsHtml(list, current, placeholder) + '</select>';
}

function filterButtons(filterId, clearId) {
  return '<button id="' + filterId + '" class="tgl-btn tgl-btn-primary" type="button">Filter</button>' +
    '<button id="' + clearId + '" class="tgl-btn tgl-btn-ghost" type="button" hidden>Clear</button>';
}

function selectValue(root, id) {
  const el = root.querySelector('#' + id);
  return el ? el.value : '';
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
  return '<td><div class="tgl-bar-cell"><div class="tgl-bar-fill" style="width:' +
    sharePct(part, total) + '%"></div><span>' + shareText(part, total) + '%</span></div></td>';
}

function sum(list, key) {
  return list.reduce((acc, e) => acc + (Number(e[key]) || 0), 0);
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

function chartPanel(id) {
  return '<div class="tgl-chart-wrap"><canvas id="' + id + '"></canvas></div>';
}

// A reload that fails replaces the whole view, unless a newer rendering has
// taken the container over; a refused login is shown whatever the case.
function reloadFailed(err, results, container) {
  if (isStale(err)) return;
  if (results.isConnected) handleApiError(err, container);
  else if (isAuthError(err)) handleApiError(err);
}

// The refresh timer's update of a table view: the results read again with
// the filters and sort in use, repainted only when the figures changed, so
// the filter bar, the sort and the focus stay as the user left them.
function refreshResults(container, results, read, paint) {
  let shown;
  const show = (answer) => {
    shown = JSON.stringify(answer ?? null);
    paint(answer);
  };
  refreshInPlace(container, () => read().then((answer) => {
    if (results.isConnected && JSON.stringify(answer ?? null) !== shown) show(answer);
    else if (results.isConnected) paintDataAge();
  }, (err) => reloadFailed(err, results, container)));
  return show;
}

function pagesFilterBar(options, f) {
  const dirOption = (value, text) =>
    '<option value="' + value + '"' + (f.sort_dir === value ? ' selected' : '') + '>' + text + '</option>';
  return '<div class="tgl-filter-bar">' +
    filterSelect('tgl-f-path', listOf(options, 'pages'), f.path, 'All Pages') +
    filterSelect('tgl-f-browser', listOf(options, 'browsers'), f.browser, 'All Browsers') +
    filterSelect('tgl-f-os', listOf(options, 'os'), f.os, 'All OS') +
    '<span class="tgl-sort-label">Sort:</span>' +
    '<select id="tgl-f-sort" aria-label="Sort by">' +
    '<option value="views"' + (f.sort === 'views' ? ' selected' : '') + '>Views</option>' +
    '<option value="avg_time"' + (f.sort === 'avg_time' ? ' selected' : '') + '>Avg Time</option>' +
    '</select>' +
    '<select id="tgl-f-sort-dir" aria-label="Sort direction">' + dirOption('desc', DOWN + ' Desc') + dirOption('asc', UP + ' Asc') +
    '</select>' +
    filterButtons('tgl-pages-filter-btn', 'tgl-pages-clear-btn') +
    '</div>';
}

export async function renderPages(container) {
  const range = currentRange();
  const f = { path: '', browser: '', os: '', sort: 'views', sort_dir: 'desc' };
  const buildParams = () => {
    const p = { limit: 100, sort: f.sort, sort_dir: f.sort_dir };
    if (f.path) p.path = f.path;
    if (f.browser) p.browser = f.browser;
    if (f.os) p.os = f.os;
    return rangeParams(range, p);
  };

  let options;
  let first;
  try {
    [options, first] = await Promise.all([
      apiGet('filter-options', rangeParams(range)),
      apiGet('pages', buildParams()),
    ]);
  } catch (err) {
    handleApiError(err, container);
    return;
  }

  container.innerHTML = pagesFilterBar(options, f) + '<div id="tgl-pages-results"></div>';
  const results = container.querySelector('#tgl-pages-results');
  const clearBtn = container.querySelector('#tgl-pages-clear-btn');

  function renderResults(answer) {
    if (!results.isConnected) return;
    noteDataAge('pages', buildParams());
    const pages = listOf(answer, 'pages');
    if (!pages.length) {
      results.innerHTML = '<p class="tgl-empty">No page data for the selected filters.</p>';
      return;
    }
    const rows = pages.map((e, i) =>
      '<tr><td>' + (i + 1) + '</td>' + textCell(e.page) + '<td>' +
      fmt(e.views) + '</td><td>' + fmtSecs(e.avg_time) + '</td></tr>').join('');
    results.innerHTML = chartPanel('c-pages-bar') + table(
      ['#', 'Page', sortLink('views', 'Views', f.sort, f.sort_dir),
        sortLink('avg_time', 'Avg Time', f.sort, f.sort_dir)], rows) + cutNoteHtml(answer, 'pages');
    for (const link of results.querySelectorAll('.tgl-sort-link')) {
      link.addEventListener('click', (ev) => {
        ev.preventDefault();
        f.sort = link.dataset.sort;
        f.sort_dir = link.dataset.dir;
        reloadResults();
      });
    }
    const top = pages.slice(0, 10);
    drawBar('c-pages-bar', top.map((e) => truncate(e.page, 40)), top.map((e) => e.views), 'Views', true);
  }

  const show = refreshResults(container, results, () => apiGet('pages', buildParams()), renderResults);

  function reloadResults() {
    results.innerHTML = WAITING;
    apiGet('pages', buildParams()).then(show)
      .catch((err) => reloadFailed(err, results, container));
  }

  show(first);
  setLoading(false);

  container.querySelector('#tgl-pages-filter-btn').addEventListener('click', () => {
    f.path = selectValue(container, 'tgl-f-path');
    f.browser = selectValue(container, 'tgl-f-browser');
    f.os = selectValue(container, 'tgl-f-os');
    f.sort = selectValue(container, 'tgl-f-sort') || 'views';
    f.sort_dir = selectValue(container, 'tgl-f-sort-dir') || 'desc';
    clearBtn.hidden = !(f.path || f.browser || f.os);
    reloadResults();
  });
  clearBtn.addEventListener('click', () => requestRedraw('pages'));
}

export async function renderReferrers(container) {
  const range = currentRange();
  const f = { ref_page: '' };
  const buildParams = () => {
    const p = { limit: 100 };
    if (f.ref_page) p.ref_page = f.ref_page;
    return rangeParams(range, p);
  };

  let options;
  let first;
  try {
    [options, first] = await Promise.all([
      apiGet('filter-options', rangeParams(range)),
      apiGet('referrers', buildParams()),
    ]);
  } catch (err) {
    handleApiError(err, container);
    return;
  }

  container.innerHTML = '<div class="tgl-filter-bar">' +
    filterSelect('tgl-f-ref-page', listOf(options, 'pages'), f.ref_page, 'All Landing Pages') +
    filterButtons('tgl-ref-filter-btn', 'tgl-ref-clear-btn') +
    '</div><div id="tgl-ref-results"></div>';
  const results = container.querySelector('#tgl-ref-results');
  const clearBtn = container.querySelector('#tgl-ref-clear-btn');

  function renderResults(answer) {
    if (!results.isConnected) return;
    noteDataAge('referrers', buildParams());
    const list = listOf(answer, 'referrers');
    if (!list.length) {
      results.innerHTML = '<p class="tgl-empty">No referral data for the selected filters.</p>';
      return;
    }
    const total = sum(list, 'pageviews');
    const rows = list.map((e, i) =>
      '<tr><td>' + (i + 1) + '</td>' + textCell(e.domain || '(direct)', 'tgl-td-cut') +
      textCell(e.top_page || '\u2014') + '<td>' + fmt(e.pageviews) +
      '</td>' + shareCell(e.pageviews, total) + '</tr>').join('');
    results.innerHTML = chartPanel('c-ref-bar') +
      table(['#', 'Referring Domain', 'Top Landing Page', 'Visits', 'Share'], rows) + cutNoteHtml(answer, 'referrers');
    const top = list.slice(0, 10);
    drawBar('c-ref-bar', top.map((e) => e.domain || '(direct)'), top.map((e) => e.pageviews),
      'Visits', true);
  }

  const show = refreshResults(container, results, () => apiGet('referrers', buildParams()), renderResults);

  function reloadResults() {
    results.innerHTML = WAITING;
    apiGet('referrers', buildParams()).then(show)
      .catch((err) => reloadFailed(err, results, container));
  }

  show(first);
  setLoading(false);

  container.querySelector('#tgl-ref-filter-btn').addEventListener('click', () => {
    f.ref_page = selectValue(container, 'tgl-f-ref-page');
    clearBtn.hidden = !f.ref_page;
    reloadResults();
  });
  clearBtn.addEventListener('click', () => requestRedraw('referrers'));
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

export async function renderCampaigns(container) {
  const range = currentRange();
  const f = { medium: '' };
  const buildParams = () => {
    const p = { limit: 100 };
    if (f.medium) p.medium = f.medium;
    return rangeParams(range, p);
  };

  let first;
  try {
    first = await apiGet('campaigns', buildParams());
  } catch (err) {
    handleApiError(err, container);
    return;
  }

  container.innerHTML = '<div class="tgl-filter-bar">' +
    filterSelect('tgl-f-medium', mediumChoices(listOf(first, 'campaigns')), f.medium, 'All Mediums') +
    filterButtons('tgl-camp-filter-btn', 'tgl-camp-clear-btn') +
    '</div><div id="tgl-camp-results"></div>';
  const results = container.querySelector('#tgl-camp-results');
  const clearBtn = container.querySelector('#tgl-camp-clear-btn');

  function renderResults(answer) {
    if (!results.isConnected) return;
    noteDataAge('campaigns', buildParams());
    const list = listOf(answer, 'campaigns');
    if (!list.length) {
      results.innerHTML = '<p class="tgl-empty">No campaign data for this period.<br>' +
        'Add <code>utm_source</code>, <code>utm_medium</code>, and <code>utm_campaign</code> ' +
        'to your links.</p>';
      return;
    }
    const total = sum(list, 'sessions');
    const rows = list.map((e, i) =>
      '<tr><td>' + (i + 1) + '</td>' + textCell(e.campaign || '\u2014', 'tgl-td-cut tgl-td-strong') +
      textCell(e.source || '\u2014', 'tgl-td-cut') + textCell(e.medium || '\u2014', 'tgl-td-cut') + '<td>' + fmt(e.sessions) +
      '</td><td>' + fmt(e.pageviews) + '</td>' + shareCell(e.sessions, total) + '</tr>').join('');
    results.innerHTML = chartPanel('c-camp-bar') +
      table(['#', 'Campaign', 'Source', 'Medium', 'Sessions', 'Pageviews', 'Share'], rows) + cutNoteHtml(answer, 'campaigns');
    const top = list.slice(0, 10);
    drawBar('c-camp-bar', top.map(campaignLabel), top.map((e) => e.sessions), 'Sessions', true);
  }

  const show = refreshResults(container, results, () => apiGet('campaigns', buildParams()), renderResults);
  show(first);
  setLoading(false);

  container.querySelector('#tgl-camp-filter-btn').addEventListener('click', () => {
    f.medium = selectValue(container, 'tgl-f-medium');
    clearBtn.hidden = !f.medium;
    results.innerHTML = WAITING;
    apiGet('campaigns', buildParams()).then(show)
      .catch((err) => reloadFailed(err, results, container));
  });
  clearBtn.addEventListener('click', () => requestRedraw('campaigns'));
}
