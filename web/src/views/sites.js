// All sites at once: each connected site read with its own credentials, at
// most four at a time; a failing site shows its error in its own row and
// never stops the others or signs anyone out. Every site's figures are read
// before any previous window, so the whole table fills in first and the
// deltas follow; rows are drawn as their answers arrive, and only the rows
// whose markup changed are replaced, so hundreds of sites stay smooth.
import { state } from '../state.js';
import { onStoreChange, STORES } from '../store-events.js';
import { destroyCharts } from '../charts.js';
import { requestView } from '../view-requests.js';
import { siteLabel, setActiveSite } from '../sites/records.js';
import { renderSiteSwitcher } from '../sites/switcher.js';
import { readRow, signedIn } from '../figures.js';
import {
  sitesTableHtml, sitesCsv, sitesFileName, nextSort, siteRowHtml, sitesHeadHtml, sitesFootHtml,
  sortRows, sitesCountText, sitesBarHtml,
} from '../sites-model.js';
import { matchingIds, noteSiteUsed } from '../sites/site-search.js';
import { noticeDownload } from '../saved-notice.js';
import { markSiteRows } from './alerts.js';

let sort = null;

function openSite(id) {
  noteSiteUsed(id);
  if (id !== state.activeId) {
    if (!setActiveSite(id)) return;
    renderSiteSwitcher();
    destroyCharts();
  }
  requestView('overview');
}

function saveCsv(rows, range) {
  const blob = new Blob([sitesCsv(rows, sort, range.compare)], { type: 'text/csv;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = sitesFileName(range.period);
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  noticeDownload(link.download);
  // The download has read the blob by the next task.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The top bar's age over every figure on screen: the oldest, "Cached" when
// any row shows stored figures; none while no row has figures.
function noteAge(d) {
  const shown = d.rows.filter((r) => r.cur && Number.isFinite(r.ts));
  if (!shown.length) d.ctx.paintedAt(null, false);
  else d.ctx.paintedAt(Math.min(...shown.map((r) => r.ts)), shown.some((r) => r.cached));
}

// What is drawn in a table wrap: the head's markup and each row's element
// with the markup it was made from.
const drawnTables = new WeakMap();

// Draws the table from the rows read so far:
// the rows `shownIds` holds (all without it), sorted; a row is made again
// only when its markup changed, and moved only when the order did.
function paintSites(container, rows, shownIds = null) {
  const wrap = container.querySelector('.tgl-sites-wrap');
  if (!wrap) return;
  const visible = shownIds ? rows.filter((r) => shownIds.has(r.id)) : rows;
  const head = sitesHeadHtml(sort);
  let drawn = drawnTables.get(wrap);
  if (!drawn || !wrap.querySelector('#tgl-sites-table')) {
    wrap.innerHTML = sitesTableHtml([], sort);
    drawn = { head, foot: '', rows: new Map() };
    drawnTables.set(wrap, drawn);
  }
  const table = wrap.querySelector('#tgl-sites-table');
  if (drawn.head !== head) {
    table.tHead.innerHTML = head;
    drawn.head = head;
  }
  const order = sortRows(visible, sort);
  const changed = [];
  for (const row of order) {
    const html = siteRowHtml(row);
    const known = drawn.rows.get(row.id);
    if (!known || known.html !== html) changed.push([row.id, html]);
  }
  if (changed.length) {
    const made = document.createElement('template');
    made.innerHTML = changed.map((c) => c[1]).join('');
    const trs = [...made.content.children];
    changed.forEach(([id, html], i) => {
      const old = drawn.rows.get(id);
      if (old && old.tr.parentNode) old.tr.replaceWith(trs[i]);
      drawn.rows.set(id, { tr: trs[i], html });
    });
  }
  const body = table.tBodies[0];
  let at = body.firstChild;
  for (const row of order) {
    const tr = drawn.rows.get(row.id).tr;
    if (tr === at) at = at.nextSibling;
    else body.insertBefore(tr, at);
  }
  while (at) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
  const foot = sitesFootHtml(visible);
  if (drawn.foot !== foot) {
    table.tFoot.innerHTML = foot;
    drawn.foot = foot;
  }
}

// One drawing of All Sites: its context, its rows, the filter and Retry state.
function newDrawing(ctx) {
  return {
    ctx,
    container: ctx.container,
    range: ctx.range,
    bySite: new Map(state.sites.map((s) => [s.id, s])),
    rows: state.sites.map((site) => ({
      id: site.id, label: siteLabel(site), siteUrl: site.siteUrl, status: signedIn(site) ? 'loading' : 'signin',
      error: '', cached: false, cur: null, prev: null,
    })),
    shownIds: null,
    retryingFailed: false,
  };
}

const current = (d) => d.ctx.current();
const shownRows = (d) => (d.shownIds ? d.rows.filter((r) => d.shownIds.has(r.id)) : d.rows);

function paint(d) {
  paintSites(d.container, d.rows, d.shownIds);
  markSiteRows(d.container);
  d.container.querySelector('#tgl-sites-count').textContent =
    sitesCountText(shownRows(d).length, d.rows.length, d.shownIds !== null);
  const retryFailed = d.container.querySelector('#tgl-sites-retry-failed');
  retryFailed.hidden = !d.rows.some((r) => r.status === 'error') && !d.retryingFailed;
  retryFailed.disabled = d.retryingFailed;
}


// Focus stays on the row whose button was pressed: a paint can replace the
// button, and focus that fell to the page comes back to the row.
function keepFocus(d, row) {
  if (document.activeElement && document.activeElement !== document.body) return;
  const tr = [...d.container.querySelectorAll('tr[data-site-id]')].find((el) => el.dataset.siteId === row.id);
  const button = tr && tr.querySelector('.tgl-sites-retry:not([disabled])');
  if (tr) (button || tr).focus();
}

// Reads those sites again, and only them; the rest of the table stays.
async function retryRows(d, list) {
  for (const row of list) row.retrying = true;
  paint(d);
  for (const row of list) keepFocus(d, row);
  await Promise.all(list.map(async (row) => {
    try {
      await readRow(d.bySite.get(row.id), row, d.range, { first: true, wanted: () => current(d) });
    } finally {
      row.retrying = false;
    }
    if (!current(d)) return;
    paint(d);
    keepFocus(d, row);
  }));
  if (current(d)) noteAge(d);
}

function retryFailedRows(d) {
  const failed = d.rows.filter((r) => r.status === 'error' && !r.retrying);
  if (!failed.length || d.retryingFailed) return;
  d.retryingFailed = true;
  retryRows(d, failed).finally(() => {
    d.retryingFailed = false;
    if (current(d)) paint(d);
  });
}

function onTableClick(d, ev) {
  const target = ev.target;
  if (!(target instanceof Element)) return;
  if (target.closest('#tgl-sites-export')) {
    saveCsv(shownRows(d), d.range);
  } else if (target.closest('#tgl-sites-retry-failed')) {
    retryFailedRows(d);
  } else if (target.closest('.tgl-sites-retry')) {
    const row = d.rows.find((r) => r.id === target.closest('.tgl-sites-retry').dataset.retryId);
    if (row && !row.retrying) retryRows(d, [row]);
  } else if (target.closest('.tgl-sites-sort')) {
    sort = nextSort(sort, target.closest('.tgl-sites-sort').dataset.sort);
    paint(d);
  } else if (target.closest('tr[data-site-id]')) {
    openSite(target.closest('tr[data-site-id]').dataset.siteId);
  }
}

function onTableKey(ev) {
  const tr = ev.target instanceof Element && ev.target.matches('tr[data-site-id]') ? ev.target : null;
  if (tr && (ev.key === 'Enter' || ev.key === ' ')) {
    ev.preventDefault();
    openSite(tr.dataset.siteId);
  }
}

// Every site's figures are queued before any previous window: a row's
// previous window joins the queue only once its figures are in. Answers that
// arrive together (all of them, from the cache) are drawn together: one
// paint in the next task, and a last one when all are in.
function readAll(d) {
  let pending = null;
  const paintNow = () => {
    clearTimeout(pending);
    pending = null;
    if (current(d)) paint(d);
  };
  const fetched = () => {
    if (pending === null) pending = setTimeout(paintNow, 0);
  };
  const wanted = () => current(d);
  return Promise.all(d.rows.map((row) => readRow(d.bySite.get(row.id), row, d.range, { wanted, fetched })))
    .then(() => {
      paintNow();
      if (!current(d)) return;
      d.container.querySelector('.tgl-sites-wrap').setAttribute('aria-busy', 'false');
      noteAge(d);
    });
}

export function renderSites(container, ctx) {
  const d = newDrawing(ctx);
  container.innerHTML = sitesBarHtml();
  paint(d);
  ctx.painted();
  container.onclick = (ev) => onTableClick(d, ev);
  container.onkeydown = onTableKey;
  const filter = container.querySelector('#tgl-sites-filter');
  filter.oninput = () => {
    d.shownIds = filter.value.trim() ? matchingIds(d.rows, filter.value) : null;
    paint(d);
  };
  return readAll(d);
}

// The nav entry is there for two or more sites, kept in step with the list.
let navFollowsSites = false;

export function syncSitesNav() {
  const link = document.querySelector('.tgl-nav-link[data-view="sites"]');
  if (!link) return;
  link.hidden = state.sites.length < 2;
  if (navFollowsSites) return;
  navFollowsSites = true;
  onStoreChange(STORES.sites, () => {
    link.hidden = state.sites.length < 2;
  });
}
