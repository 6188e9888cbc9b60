// Filterable table views: pages, referrers and campaigns, one skeleton run
// with each view's description (tables-model.js). Each rendering owns its
// filter state; "Filter", the sort links and the refresh timer reload only
// the results.
import { requestRedraw } from '../view-requests.js';
import { drawBar } from '../charts.js';
import { tableParams } from '../figures.js';
import { paintShares } from '../dom.js';
import { esc } from '../format.js';
import { t } from '../i18n.js';
import {
  TABLE_VIEWS, initialFilters, filtersSet, filterBarHtml, resultsOf,
} from '../tables-model.js';

const waiting = () => '<p class="tgl-field-hint tgl-waiting">' + esc(t('common.loading')) + '</p>';

function selectValue(root, id) {
  const el = root.querySelector('#' + id);
  return el ? el.value : '';
}

// One filtered table view in its container: the first reads (with the
// filter choices when the view has them), the filter bar, the results with
// their chart, the sort links, Filter and Clear, and the in-place refresh.
// `drawing` is the context of the newest drawing of the results: the first,
// a Filter or a sort (their own drawings), or a refresh tick's.
async function filteredTable(container, first, view) {
  const f = initialFilters(view);
  const read = (ctx) => ctx.read(view.endpoint, tableParams(view.endpoint, f));

  let options = null;
  let answer;
  try {
    [options, answer] = await Promise.all([
      view.readsOptions ? first.read('filter-options') : null,
      read(first),
    ]);
  } catch (err) {
    first.failed(err);
    return;
  }

  container.innerHTML = filterBarHtml(view, f, options, answer);
  const results = container.querySelector('#' + view.resultsId);
  const clearBtn = container.querySelector('#' + view.clearId);
  // The figures on screen, so a refresh with the same ones repaints nothing.
  let shown;

  function paint(ctx, got) {
    shown = JSON.stringify(got ?? null);
    const { html, bars } = resultsOf(view, got, f);
    results.innerHTML = html;
    paintShares(results);
    ctx.painted(view.endpoint, tableParams(view.endpoint, f));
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

  // A reload that fails replaces the whole view (a refused login shows the
  // welcome screen), as a refresh that fails does.
  function reload() {
    results.innerHTML = waiting();
    return first.again((ctx) => read(ctx).then((got) => paint(ctx, got), (err) => ctx.failed(err)));
  }

  // The refresh timer's update: the results read again with the filters and
  // sort in use, repainted only when the figures changed, so the filter bar,
  // the sort and the focus stay as the user left them.
  first.refreshWith((ctx) => read(ctx).then((got) => {
    if (JSON.stringify(got ?? null) !== shown) paint(ctx, got);
    else ctx.painted(view.endpoint, tableParams(view.endpoint, f));
  }, (err) => ctx.failed(err)));

  paint(first, answer);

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

export function renderPages(container, ctx) {
  return filteredTable(container, ctx, TABLE_VIEWS.pages);
}

export function renderReferrers(container, ctx) {
  return filteredTable(container, ctx, TABLE_VIEWS.referrers);
}

export function renderCampaigns(container, ctx) {
  return filteredTable(container, ctx, TABLE_VIEWS.campaigns);
}
