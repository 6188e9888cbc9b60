// Filterable table views: pages, referrers and campaigns, one skeleton run
// with each view's description (tables-model.js). Each rendering owns its
// filter state; "Filter", the sort links and the refresh timer reload only
// the results.
import { currentRange, rangeParams } from '../period.js';
import { apiGet, isStale } from '../api.js';
import { handleApiError } from '../read-errors.js';
import { setLoading } from '../screens.js';
import { requestRedraw, refreshInPlace, drawingStarted } from '../view-requests.js';
import { isAuthError } from '../site-client.js';
import { drawBar } from '../charts.js';
import { noteDataAge, paintDataAge } from './data-age.js';
import {
  TABLE_VIEWS, initialFilters, tableParams, filtersSet, filterBarHtml, resultsOf,
} from './tables-model.js';

const WAITING = '<p class="tgl-field-hint tgl-waiting">Loading\u2026</p>';

function selectValue(root, id) {
  const el = root.querySelector('#' + id);
  return el ? el.value : '';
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

// One filtered table view in its container: the first reads (with the
// filter choices when the view has them), the filter bar, the results with
// their chart, the sort links, Filter and Clear, and the in-place refresh.
async function filteredTable(container, view) {
  const range = currentRange();
  const f = initialFilters(view);
  const params = () => rangeParams(range, tableParams(view, f));
  const read = () => apiGet(view.endpoint, params());

  let options = null;
  let first;
  try {
    [options, first] = await Promise.all([
      view.readsOptions ? apiGet('filter-options', rangeParams(range)) : null,
      read(),
    ]);
  } catch (err) {
    handleApiError(err, container);
    return;
  }

  container.innerHTML = filterBarHtml(view, f, options, first);
  const results = container.querySelector('#' + view.resultsId);
  const clearBtn = container.querySelector('#' + view.clearId);

  function paint(answer) {
    if (!results.isConnected) return;
    noteDataAge(view.endpoint, params());
    const { html, bars } = resultsOf(view, answer, f);
    results.innerHTML = html;
    if (!bars) return;
    for (const link of results.querySelectorAll('.tgl-sort-link')) {
      link.addEventListener('click', (ev) => {
        ev.preventDefault();
        f.sort = link.dataset.sort;
        f.sort_dir = link.dataset.dir;
        reload();
      });
    }
    drawBar(view.chart.id, bars.labels, bars.values, view.chart.caption, true);
  }

  const show = refreshResults(container, results, read, paint);

  function reload() {
    results.innerHTML = WAITING;
    const settled = drawingStarted(container);
    read().then(show).catch((err) => reloadFailed(err, results, container)).then(settled);
  }

  show(first);
  setLoading(false);

  container.querySelector('#' + view.filterId).addEventListener('click', () => {
    for (const filter of view.filters) f[filter.param] = selectValue(container, filter.select);
    if (view.sort) {
      f.sort = selectValue(container, 'tgl-f-sort') || view.sort.field;
      f.sort_dir = selectValue(container, 'tgl-f-sort-dir') || view.sort.dir;
    }
    clearBtn.hidden = !filtersSet(view, f);
    reload();
  });
  clearBtn.addEventListener('click', () => requestRedraw(view.endpoint));
}

export function renderPages(container) {
  return filteredTable(container, TABLE_VIEWS.pages);
}

export function renderReferrers(container) {
  return filteredTable(container, TABLE_VIEWS.referrers);
}

export function renderCampaigns(container) {
  return filteredTable(container, TABLE_VIEWS.campaigns);
}
