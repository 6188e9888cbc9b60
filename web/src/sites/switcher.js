// The site switcher in the top bar: the active site's label and the menu of
// sites with their compatibility marks, remove buttons and "+ Add site".
import { state } from '../state.js';
import { byId as $ } from '../dom.js';
import { esc, truncate } from '../format.js';
import { showLogin } from '../screens.js';
import { destroyCharts } from '../charts.js';
import { requestRedraw } from '../view-requests.js';
import { getCompatState } from '../versioning.js';
import { siteLabel, removeSite, setActiveSite } from './records.js';
import { showAddSiteOverlay } from './add-site.js';

// Labels come from the site or the account: a long one is cut here, whole in
// the title, so it cannot push the menu's buttons away.
const LABEL_MAX = 60;

function titleAttr(full, cut) {
  return cut === full ? '' : ' title="' + esc(full) + '"';
}

function menuRow(site) {
  const active = site.id === state.activeId;
  const compat = getCompatState(site.id);
  const warn = compat && compat.status !== 'ok'
    ? '<span class="tgl-site-compat-warn" title="Compatibility warning">\u26A0</span>'
    : '';
  const label = siteLabel(site);
  const cut = truncate(label, LABEL_MAX);
  return '<div class="tgl-site-menu-item' + (active ? ' tgl-active' : '') + '" data-id="' + esc(site.id) + '">' +
    '<span class="tgl-site-menu-label"' + titleAttr(label, cut) + '>' + esc(cut) + '</span>' + warn +
    '<button type="button" class="tgl-site-menu-remove" data-remove-id="' + esc(site.id) +
    '" title="Remove site" aria-label="' + esc('Remove ' + cut) + '">\u00D7</button></div>';
}

function closeMenu() {
  const menu = $('tgl-site-menu');
  if (menu) menu.hidden = true;
}

async function onRemoveClick(id) {
  closeMenu();
  if (!window.confirm('Remove this site from the app?')) return;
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
  menu.innerHTML = state.sites.map(menuRow).join('') +
    '<button type="button" id="tgl-site-menu-add-btn" class="tgl-site-menu-add">+ Add site</button>';
  if (menu.dataset.bound !== '1') {
    menu.dataset.bound = '1';
    menu.addEventListener('click', onMenuClick);
  }
}

export function bindSiteSwitcher() {
  const btn = $('tgl-switcher-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', (ev) => {
    ev.stopPropagation();
    const menu = $('tgl-site-menu');
    if (menu) menu.hidden = !menu.hidden;
  });
  document.addEventListener('click', closeMenu);
}
