// All sites at once: each connected site read with its own credentials, at
// most four at a time; a failing site shows its error in its own row and
// never stops the others or signs anyone out.
import { state } from '../state.js';
import { readCached } from '../api.js';
import { currentRange, rangeParams } from '../period.js';
import { UnreadableAnswerError } from '../answers.js';
import { setLoading } from '../screens.js';
import { destroyCharts } from '../charts.js';
import { requestView } from '../view-requests.js';
import { siteLabel, setActiveSite } from '../sites/records.js';
import { renderSiteSwitcher } from '../sites/switcher.js';
import { currentWindow, previousWindow } from './compare-model.js';
import { sitesTableHtml, sitesCsv, sitesFileName, nextSort, siteErrorText } from './sites-model.js';
import { ageText, noteDataAgeAt, forgetDataAge } from './data-age.js';
import { noticeDownload } from './saved-notice.js';

export const MAX_PARALLEL = 4;

let sort = null;
let drawing = 0;

// Runs task(item) for every item with at most `limit` running at once.
export async function eachLimited(items, limit, task) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      await task(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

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

function todayIso() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

// A failed read leaves the row in error, with the last good figures when
// they are stored.
export async function readRow(site, row, range) {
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
    return;
  }
  const daily = Array.isArray(row.cur.daily) ? row.cur.daily : null;
  const win = currentWindow({
    labels: daily ? daily.map((e) => e.day) : null,
    period: range.period, dateFrom: range.from, dateTo: range.to, today: todayIso(),
  });
  if (!win) return;
  const prevWindow = previousWindow(win);
  try {
    const prev = await readSite(site, { period: 'custom', date_from: prevWindow.from, date_to: prevWindow.to });
    row.prev = prev.data;
    row.prevWindow = prevWindow;
  } catch {
    // The row stands without deltas.
  }
}

function openSite(id) {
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

// Draws the table from rows already known (the benchmark passes them in).
export function paintSites(container, rows) {
  const wrap = container.querySelector('.tgl-sites-wrap');
  if (wrap) wrap.innerHTML = sitesTableHtml(rows, sort);
}

export function renderSites(container) {
  const mine = ++drawing;
  const range = currentRange();
  const rows = state.sites.map((site) => ({
    id: site.id, label: siteLabel(site), status: 'loading', error: '', cached: false, cur: null, prev: null,
  }));
  container.innerHTML = '<div class="tgl-sites-bar"><button type="button" class="tgl-btn-ghost" ' +
    'id="tgl-sites-export">Export CSV</button></div><div class="tgl-table-wrap tgl-sites-wrap"></div>';
  paintSites(container, rows);
  setLoading(false);
  container.onclick = (ev) => {
    const target = ev.target;
    if (!(target instanceof Element)) return;
    if (target.closest('#tgl-sites-export')) {
      saveCsv(rows, range);
      return;
    }
    const retry = target.closest('.tgl-sites-retry');
    if (retry) {
      const row = rows.find((r) => r.id === retry.dataset.retryId);
      if (row && !row.retrying) retryRow(row);
      return;
    }
    const head = target.closest('.tgl-sites-sort');
    if (head) {
      sort = nextSort(sort, head.dataset.sort);
      paintSites(container, rows);
      return;
    }
    const tr = target.closest('tr[data-site-id]');
    if (tr) openSite(tr.dataset.siteId);
  };
  container.onkeydown = (ev) => {
    const tr = ev.target instanceof Element && ev.target.matches('tr[data-site-id]') ? ev.target : null;
    if (tr && (ev.key === 'Enter' || ev.key === ' ')) {
      ev.preventDefault();
      openSite(tr.dataset.siteId);
    }
  };
  const bySite = new Map(state.sites.map((s) => [s.id, s]));
  // Reads that one site again, and only it; the rest of the table stays.
  // Focus stays on the row whose button was pressed: each paint replaces the
  // button, and focus that fell to the page comes back to the row.
  const retryRow = async (row) => {
    const keepFocus = () => {
      if (document.activeElement && document.activeElement !== document.body) return;
      const tr = [...container.querySelectorAll('tr[data-site-id]')].find((el) => el.dataset.siteId === row.id);
      const button = tr && tr.querySelector('.tgl-sites-retry:not([disabled])');
      if (tr) (button || tr).focus();
    };
    row.retrying = true;
    paintSites(container, rows);
    keepFocus();
    try {
      await readRow(bySite.get(row.id), row, range);
    } finally {
      row.retrying = false;
    }
    if (mine !== drawing || !container.isConnected) return;
    paintSites(container, rows);
    keepFocus();
    noteAge(rows);
  };
  // Answers that arrive together (all of them, from the cache) are drawn
  // together: one paint in the next task, and a last one when all are in.
  let pending = null;
  const paintNow = () => {
    clearTimeout(pending);
    pending = null;
    if (mine === drawing && container.isConnected) paintSites(container, rows);
  };
  return eachLimited(rows, MAX_PARALLEL, async (row) => {
    if (mine !== drawing) return;
    await readRow(bySite.get(row.id), row, range);
    if (pending === null) pending = setTimeout(paintNow, 0);
  }).then(() => {
    paintNow();
    if (mine === drawing) noteAge(rows);
  });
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
