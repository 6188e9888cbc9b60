// All sites at once: each connected site read with its own credentials, at
// most four at a time; a failing site shows its error in its own row and
// never stops the others or signs anyone out. Every site's figures are read
// before any previous window, so the whole table fills in first and the
// deltas follow; rows are drawn as their answers arrive, and only the rows
// whose markup changed are replaced, so hundreds of sites stay smooth.
import { state } from '../state.js';
import { readCached } from '../api.js';
import { currentRange, rangeParams, localToday } from '../period.js';
import { UnreadableAnswerError } from '../answers.js';
import { setLoading } from '../screens.js';
import { destroyCharts } from '../charts.js';
import { requestView } from '../view-requests.js';
import { siteLabel, setActiveSite } from '../sites/records.js';
import { periodNotes } from '../notes.js';
import { renderSiteSwitcher } from '../sites/switcher.js';
import { currentWindow, previousWindow } from './compare-model.js';
import {
  sitesTableHtml, sitesCsv, sitesFileName, nextSort, siteErrorText, siteRowHtml, sitesHeadHtml, sitesFootHtml,
  sortRows, sitesCountText, sitesBarHtml,
} from './sites-model.js';
import { matchingIds, noteSiteUsed } from '../sites/site-search.js';
import { ageText, noteDataAgeAt, forgetDataAge } from './data-age.js';
import { noticeDownload } from './saved-notice.js';

const MAX_PARALLEL = 4;

let sort = null;
let drawing = 0;

// A queue that runs at most `limit` tasks at once, in the order given;
// `first` puts a task ahead of those waiting (a Retry the user asked for).
export function createLimiter(limit) {
  let running = 0;
  const waiting = [];
  const next = () => {
    while (running < limit && waiting.length) {
      const { task, resolve, reject } = waiting.shift();
      running++;
      Promise.resolve().then(task).then(resolve, reject).finally(() => {
        running--;
        next();
      });
    }
  };
  return (task, { first = false } = {}) => new Promise((resolve, reject) => {
    waiting[first ? 'unshift' : 'push']({ task, resolve, reject });
    next();
  });
}

// Every All Sites read, whichever drawing or Retry asked for it: a drawing
// that replaced another waits for the older one's reads in flight.
const limited = createLimiter(MAX_PARALLEL);

// An answer the table can show: one with the counts.
function withCounts(checked) {
  if (!('pageviews' in checked || 'sessions' in checked)) throw new UnreadableAnswerError('overview');
  return checked;
}

// One site's overview through the same caches as every read; when the read
// fails for any reason, the last good answer stored stands in for it, with
// the time it was fetched and the error.
export function readSite(site, params) {
  return readCached(site, 'overview', params, { fallback: 'any', check: withCounts });
}


// A failed read leaves the row in error, with the last good figures when
// they are stored. Returns the window the figures cover, for the deltas.
async function readCurrent(site, row, range) {
  row.prev = null;
  row.prevWindow = null;
  try {
    const got = await readSite(site, rangeParams(range));
    row.cur = got.data;
    row.ts = got.fetchedAt;
    row.cached = got.fromStorage;
    row.age = got.fromStorage ? ageText(Date.now() - got.fetchedAt, true) : '';
    row.error = got.fromStorage ? siteErrorText(got.error) : '';
    row.status = got.fromStorage ? 'error' : 'ok';
  } catch (err) {
    row.status = 'error';
    row.cur = null;
    row.cached = false;
    row.age = '';
    row.error = siteErrorText(err);
    return null;
  }
  const daily = Array.isArray(row.cur.daily) ? row.cur.daily : null;
  const labels = daily ? daily.map((e) => e.day) : null;
  row.notes = periodNotes(site.id, labels, range, localToday());
  return currentWindow({
    labels, period: range.period, dateFrom: range.from, dateTo: range.to, today: localToday(),
  });
}

async function readPrevious(site, row, win) {
  const prevWindow = previousWindow(win);
  try {
    const prev = await readSite(site, { period: 'custom', date_from: prevWindow.from, date_to: prevWindow.to });
    row.prev = prev.data;
    row.prevWindow = prevWindow;
  } catch {
    // The row stands without deltas.
  }
}

// A site taken over from account sync has no credentials here: whatever
// answers at its address is not its owner's figures, so it is never read.
const signedIn = (site) => Boolean(site && site.credentials);

// One row read whole, in the queue every All Sites read waits in: its
// figures, then the previous period's, each waiting its turn (`first`: at the
// front, for a Retry). A read whose turn comes after `wanted()` turned false
// is not made (a newer drawing took over). A site without credentials is
// not read: its row asks to sign in.
export async function readRow(site, row, range, { first = false, wanted = () => true } = {}) {
  if (!signedIn(site)) {
    Object.assign(row, { status: 'signin', error: '', cached: false, cur: null, prev: null });
    return;
  }
  const win = await limited(() => (wanted() ? readCurrent(site, row, range) : null), { first });
  if (win) await limited(() => (wanted() ? readPrevious(site, row, win) : null), { first });
}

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
  const blob = new Blob([sitesCsv(rows, sort)], { type: 'text/csv;charset=utf-8' });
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
function noteAge(rows) {
  if (state.view !== 'sites') return;
  const shown = rows.filter((r) => r.cur && Number.isFinite(r.ts));
  if (!shown.length) {
    forgetDataAge();
    return;
  }
  noteDataAgeAt(Math.min(...shown.map((r) => r.ts)), shown.some((r) => r.cached));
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

// One drawing of All Sites: its rows, the filter and Retry state, and
// whether it is still the one on screen.
function newDrawing(container, range) {
  return {
    container,
    range,
    mine: ++drawing,
    bySite: new Map(state.sites.map((s) => [s.id, s])),
    rows: state.sites.map((site) => ({
      id: site.id, label: siteLabel(site), siteUrl: site.siteUrl, status: signedIn(site) ? 'loading' : 'signin',
      error: '', cached: false, cur: null, prev: null,
    })),
    shownIds: null,
    retryingFailed: false,
  };
}

const current = (d) => d.mine === drawing;
const onScreen = (d) => current(d) && d.container.isConnected;
const shownRows = (d) => (d.shownIds ? d.rows.filter((r) => d.shownIds.has(r.id)) : d.rows);

function paint(d) {
  paintSites(d.container, d.rows, d.shownIds);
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
    if (!onScreen(d)) return;
    paint(d);
    keepFocus(d, row);
  }));
  if (onScreen(d)) noteAge(d.rows);
}

function retryFailedRows(d) {
  const failed = d.rows.filter((r) => r.status === 'error' && !r.retrying);
  if (!failed.length || d.retryingFailed) return;
  d.retryingFailed = true;
  retryRows(d, failed).finally(() => {
    d.retryingFailed = false;
    if (onScreen(d)) paint(d);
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
    if (onScreen(d)) paint(d);
  };
  const painted = () => {
    if (pending === null) pending = setTimeout(paintNow, 0);
  };
  return Promise.all(d.rows.map(async (row) => {
    const site = d.bySite.get(row.id);
    if (!signedIn(site)) return;
    const win = await limited(() => (current(d) ? readCurrent(site, row, d.range) : null));
    painted();
    if (!win) return;
    await limited(() => (current(d) ? readPrevious(site, row, win) : null));
    painted();
  })).then(() => {
    paintNow();
    if (!current(d)) return;
    d.container.querySelector('.tgl-sites-wrap').setAttribute('aria-busy', 'false');
    noteAge(d.rows);
  });
}

export function renderSites(container) {
  const d = newDrawing(container, currentRange());
  container.innerHTML = sitesBarHtml();
  paint(d);
  setLoading(false);
  container.onclick = (ev) => onTableClick(d, ev);
  container.onkeydown = onTableKey;
  const filter = container.querySelector('#tgl-sites-filter');
  filter.oninput = () => {
    d.shownIds = filter.value.trim() ? matchingIds(d.rows, filter.value) : null;
    paint(d);
  };
  return readAll(d);
}

// The nav entry is there for two or more sites. Kept in step with the site
// menu, which is redrawn whenever the list changes.
export function syncSitesNav() {
  const link = document.querySelector('.tgl-nav-link[data-view="sites"]');
  if (!link) return;
  link.hidden = state.sites.length < 2;
  const menu = document.getElementById('tgl-site-menu');
  if (menu && !menu.dataset.tglSitesWatched) {
    menu.dataset.tglSitesWatched = '1';
    new MutationObserver(() => {
      link.hidden = state.sites.length < 2;
    }).observe(menu, { childList: true });
  }
}
