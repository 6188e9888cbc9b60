// The site switcher in the top bar: the active site's label and the menu of
// sites with their compatibility marks, remove buttons and "+ Add site". The
// menu opens on its search field: typing narrows the sites, the arrow keys
// move the highlight, Enter opens the highlighted site, Escape closes.
import { state } from '../state.js';
import { onStoreChange, STORES } from '../store-events.js';
import { byId as $ } from '../dom.js';
import { esc, truncate, siteAddress } from '../format.js';
import { showLogin } from '../screens.js';
import { destroyCharts } from '../charts.js';
import { requestRedraw } from '../view-requests.js';
import { getCompatState } from '../versioning.js';
import { siteLabel, removeSite, setActiveSite } from './records.js';
import { showAddSiteOverlay } from './add-site.js';
import { searchSites, recentSites, noteSiteUsed } from './site-search.js';
import { arrowTarget } from '../a11y.js';
import { t } from '../i18n.js';

// Labels come from the site or the account: a long one is cut here, whole in
// the title, so it cannot push the menu's buttons away.
const LABEL_MAX = 60;

function titleAttr(full, cut) {
  return cut === full ? '' : ' title="' + esc(full) + '"';
}

// The menu's query and the highlighted match (an index into `shown`).
let query = '';
let highlight = 0;
let shown = [];

// One row of the menu (pure): the label with the site's address under it, so
// sites of one name are told apart; the current site carries a check mark and
// aria-current, the keyboard's highlight only its class, so the two differ.
export function menuRowHtml(site, { index, active, lit, warn }) {
  const mark = warn
    ? '<span class="tgl-site-compat-warn" title="' + esc(t('sites.menu.compatWarning')) + '">\u26A0</span>'
    : '';
  const label = siteLabel(site);
  const cut = truncate(label, LABEL_MAX);
  const address = siteAddress(site.siteUrl);
  const addressCut = truncate(address, LABEL_MAX);
  const current = active
    ? '<span class="tgl-site-menu-current" aria-hidden="true">\u2713</span>'
    : '<span class="tgl-site-menu-current" aria-hidden="true"></span>';
  return '<div id="tgl-site-opt-' + index + '" role="option" aria-selected="' + lit + '"' +
    (active ? ' aria-current="true"' : '') + ' class="tgl-site-menu-item' +
    (active ? ' tgl-active' : '') + (lit ? ' tgl-highlight' : '') + '" data-id="' + esc(site.id) + '">' + current +
    '<span class="tgl-site-menu-text"><span class="tgl-site-menu-label"' + titleAttr(label, cut) + '>' + esc(cut) + '</span>' +
    '<span class="tgl-site-menu-host"' + titleAttr(address, addressCut) + '>' + esc(addressCut) + '</span></span>' + mark +
    '<button type="button" class="tgl-site-menu-remove" data-remove-id="' + esc(site.id) +
    '" title="' + esc(t('sites.menu.remove')) + '" aria-label="' + esc(t('sites.menu.removeNamed', { label: cut })) +
    '">\u00D7</button></div>';
}

function menuRow(site, index) {
  const compat = getCompatState(site.id);
  return menuRowHtml(site, {
    index, active: site.id === state.activeId, lit: index === highlight, warn: Boolean(compat && compat.status !== 'ok'),
  });
}

function listHtml() {
  shown = searchSites(state.sites, query, recentSites());
  if (highlight >= shown.length) highlight = 0;
  return shown.length ? shown.map(menuRow).join('') : '<div class="tgl-site-menu-none">' + esc(t('sites.menu.noMatch')) + '</div>';
}

function searchHtml() {
  const search = esc(t('sites.menu.search'));
  return '<input type="search" id="tgl-site-search" class="tgl-site-search" placeholder="' + search + '" ' +
    'aria-label="' + search + '" autocomplete="off" spellcheck="false" role="combobox" aria-expanded="true" ' +
    'aria-controls="tgl-site-menu-list" value="' + esc(query) + '">';
}

// Only the list is drawn again while typing, so the field keeps its caret.
function paintList() {
  const list = $('tgl-site-menu-list');
  if (list) list.innerHTML = listHtml();
  const input = $('tgl-site-search');
  if (!input) return;
  if (shown.length) {
    input.setAttribute('aria-activedescendant', 'tgl-site-opt-' + highlight);
    const row = $('tgl-site-opt-' + highlight);
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest' });
  } else {
    input.removeAttribute('aria-activedescendant');
  }
}

// A closed menu holds every site (the palette switches through its rows), so
// a query is dropped with it.
function closeMenu() {
  const menu = $('tgl-site-menu');
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  if (query || highlight) {
    query = '';
    highlight = 0;
    const input = $('tgl-site-search');
    if (input) input.value = '';
    paintList();
  }
}

function openMenu() {
  const menu = $('tgl-site-menu');
  if (!menu) return;
  query = '';
  highlight = 0;
  renderSiteSwitcher();
  menu.hidden = false;
  const input = $('tgl-site-search');
  if (input) input.focus();
}

async function onRemoveClick(id) {
  closeMenu();
  if (!window.confirm(t('sites.menu.removeQuestion'))) return;
  const wasActive = id === state.activeId;
  await removeSite(id);
  renderSiteSwitcher();
  if (wasActive) {
    destroyCharts();
    if (state.sites.length) requestRedraw(state.view);
    else showLogin();
  }
}

function onRowClick(id) {
  noteSiteUsed(id);
  if (id !== state.activeId) {
    if (setActiveSite(id)) renderSiteSwitcher();
    destroyCharts();
    requestRedraw(state.view);
  }
  closeMenu();
}

async function onMenuClick(ev) {
  const target = ev.target;
  if (!(target instanceof Element)) return;
  if (target.closest('#tgl-site-menu-add-btn')) {
    closeMenu();
    showAddSiteOverlay(null);
    return;
  }
  const remove = target.closest('.tgl-site-menu-remove');
  if (remove) {
    ev.stopPropagation();
    await onRemoveClick(remove.getAttribute('data-remove-id'));
    return;
  }
  const row = target.closest('.tgl-site-menu-item');
  if (row) onRowClick(row.getAttribute('data-id'));
}

function onSearchKey(ev) {
  if (ev.isComposing) return;
  if (ev.key === 'Escape') {
    ev.preventDefault();
    closeMenu();
    const btn = $('tgl-switcher-btn');
    if (btn) btn.focus();
    return;
  }
  if (ev.key === 'Enter') {
    ev.preventDefault();
    const site = shown[highlight];
    if (site) onRowClick(site.id);
    return;
  }
  const next = arrowTarget(ev.key === 'ArrowDown' || ev.key === 'ArrowUp' ? ev.key : '', highlight, shown.length);
  if (next === null) return;
  ev.preventDefault();
  highlight = next;
  paintList();
}

function onSearchInput(ev) {
  query = ev.target.value;
  highlight = 0;
  paintList();
}

export function renderSiteSwitcher() {
  const active = state.sites.find((s) => s.id === state.activeId);
  const label = $('tgl-active-label');
  if (label) {
    const full = active ? siteLabel(active) : '\u2014';
    label.textContent = truncate(full, LABEL_MAX);
    label.title = label.textContent === full ? '' : full;
  }
  const menu = $('tgl-site-menu');
  if (!menu) return;
  // The list can change while the menu is open (account sync): the query and
  // the field's focus stay.
  const typing = document.activeElement && document.activeElement.id === 'tgl-site-search';
  menu.innerHTML = searchHtml() + '<div id="tgl-site-menu-list" class="tgl-site-menu-list" role="listbox" ' +
    'aria-label="' + esc(t('sites.menu.list')) + '">' + listHtml() + '</div>' +
    '<button type="button" id="tgl-site-menu-add-btn" class="tgl-site-menu-add">' + esc(t('sites.menu.add')) + '</button>';
  if (menu.dataset.bound !== '1') {
    menu.dataset.bound = '1';
    menu.addEventListener('click', onMenuClick);
    menu.addEventListener('keydown', (ev) => {
      if (ev.target instanceof Element && ev.target.id === 'tgl-site-search') onSearchKey(ev);
    });
    menu.addEventListener('input', (ev) => {
      if (ev.target instanceof Element && ev.target.id === 'tgl-site-search') onSearchInput(ev);
    });
  }
  if (typing && !menu.hidden) {
    const input = $('tgl-site-search');
    if (input) input.focus();
  }
}

export function bindSiteSwitcher() {
  const btn = $('tgl-switcher-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  onStoreChange(STORES.sites, renderSiteSwitcher);
  btn.addEventListener('click', (ev) => {
    ev.stopPropagation();
    const menu = $('tgl-site-menu');
    if (!menu) return;
    if (menu.hidden) openMenu();
    else closeMenu();
  });
  // A click inside the menu (the search field) leaves it open.
  document.addEventListener('click', (ev) => {
    const menu = $('tgl-site-menu');
    if (menu && ev.target instanceof Node && menu.contains(ev.target)) return;
    closeMenu();
  });
}
