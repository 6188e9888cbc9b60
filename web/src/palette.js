// The command palette (Ctrl+K or Cmd+K) and the shortcut list ("?"): every
// view, every connected site, every period, export, theme and sign-out by
// keyboard. Matching and the command list are pure; the binding runs them.
import { state } from './state.js';
import { byId } from './dom.js';
import { esc, truncate } from './format.js';
import { openDialog, closeDialog, dialogShown } from './screens.js';
import { isTextTarget, arrowTarget } from './a11y.js';
import { setTheme } from './theme.js';
import { requestView, requestNoteForm } from './view-requests.js';
import { siteLabel } from './sites/records.js';
import { t, onLanguageChange } from './i18n.js';

const WORD_BREAK = /[\s:/.-]/;

function wordStart(s, i) {
  return i === 0 || WORD_BREAK.test(s[i - 1]);
}

// One walk over the text; `preferWords` jumps ahead to a character that starts
// a word when the next one does not follow on.
function walk(q, s, preferWords) {
  let score = 0;
  let last = -1;
  for (const ch of q) {
    let at = -1;
    if (last !== -1 && s[last + 1] === ch) {
      at = last + 1;
    } else {
      const first = s.indexOf(ch, last + 1);
      at = first;
      if (preferWords && first !== -1) {
        for (let i = first; i < s.length; i++) {
          if (s[i] === ch && wordStart(s, i)) { at = i; break; }
        }
      }
    }
    if (at === -1) return null;
    const follows = last !== -1 && at === last + 1;
    score += follows ? 0 : wordStart(s, at) ? (last === -1 ? 0 : 1) : (last === -1 ? 2 : 3);
    last = at;
  }
  return score;
}

// Forgiving match: the query's characters appear in order in the text, case
// and spaces ignored. Lower scores rank higher: starting a word and following
// on cost little, gaps cost more. null: no match.
export function matchScore(query, text) {
  const q = String(query || '').toLowerCase().replace(/\s+/g, '');
  const s = String(text || '').toLowerCase();
  if (!q) return 0;
  const preferred = walk(q, s, true);
  return preferred !== null ? preferred : walk(q, s, false);
}

// Commands in offer order: views, sites, periods, export, add note, report,
// theme, sign out. `views` and `periods` are [key, text] pairs as the page
// lists them; `report` when the view on screen has a report to save.
export function paletteCommands({ views = [], sites = [], activeId = null, periods = [], report = false } = {}) {
  const list = [];
  for (const [key, text] of views) list.push({ id: 'view:' + key, label: t('palette.command.goTo', { view: text }), kind: 'view', value: key });
  for (const site of sites) {
    if (site.id === activeId) continue;
    list.push({
      id: 'site:' + site.id, label: t('palette.command.switchTo', { site: siteLabel(site) }), kind: 'site', value: site.id, name: siteLabel(site),
    });
  }
  for (const [key, text] of periods) list.push({ id: 'period:' + key, label: t('palette.command.period', { period: text }), kind: 'period', value: key });
  list.push({ id: 'export', label: t('palette.command.export'), kind: 'view', value: 'export' });
  list.push({ id: 'note', label: t('palette.command.addNote'), kind: 'note', value: null });
  if (report) list.push({ id: 'report', label: t('palette.command.saveReport'), kind: 'report', value: null });
  for (const [key, name] of [['dark', 'nav.themeDark'], ['light', 'nav.themeLight'], ['system', 'nav.themeSystem']]) {
    list.push({ id: 'theme:' + key, label: t('palette.command.theme', { theme: t(name) }), kind: 'theme', value: key });
  }
  list.push({ id: 'signout', label: t('nav.signOut'), kind: 'signout', value: null });
  return list;
}

const plain = (text) => String(text || '').toLowerCase().replace(/\s+/g, ' ').trim();

// Matching commands, best first; ties keep the offer order. A site whose
// whole name was typed comes first, ahead of the longer names holding it
// ("Shop" before "Shop 2" and "Shop 12").
export function filterCommands(commands, query) {
  const typed = plain(query);
  const exact = (cmd) => (typed && cmd.name !== undefined && plain(cmd.name) === typed ? 0 : 1);
  return commands
    .map((cmd, i) => ({ cmd, i, exact: exact(cmd), score: matchScore(query, cmd.label) }))
    .filter((e) => e.score !== null)
    .sort((a, b) => a.exact - b.exact || a.score - b.score || a.i - b.i)
    .map((e) => e.cmd);
}

function pageCommands() {
  // The views the side navigation offers now (a link can be hidden, as All Sites is with one site).
  const views = [...document.querySelectorAll('.tgl-nav-link')]
    .filter((a) => !a.hidden)
    .map((a) => [a.dataset.view, a.textContent.trim()]);
  const select = byId('tgl-period-select');
  const periods = select ? [...select.options].map((o) => [o.value, o.textContent.trim()]) : [];
  const report = byId('tgl-report-btn');
  return paletteCommands({ views, sites: state.sites || [], activeId: state.activeId, periods, report: Boolean(report && !report.hidden) });
}

function run(cmd) {
  if (cmd.kind === 'view') {
    requestView(cmd.value);
  } else if (cmd.kind === 'site') {
    // The switcher's own row does the switch, so both ways behave alike.
    const row = [...document.querySelectorAll('.tgl-site-menu-item')].find((r) => r.dataset.id === cmd.value);
    if (row) row.click();
  } else if (cmd.kind === 'period') {
    const select = byId('tgl-period-select');
    if (!select) return;
    select.value = cmd.value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    if (cmd.value === 'custom') {
      const from = byId('tgl-date-from');
      if (from) from.focus();
    }
  } else if (cmd.kind === 'note') {
    requestNoteForm();
  } else if (cmd.kind === 'theme') {
    setTheme(cmd.value);
  } else if (cmd.kind === 'report') {
    const button = byId('tgl-report-btn');
    if (button) button.click();
  } else if (cmd.kind === 'signout') {
    const button = byId('tgl-signout');
    if (button) button.click();
  }
}

// ---- The dialog ----

// A site's label comes from the site or the account: a long one is cut in
// the list, whole in the title.
const LABEL_MAX = 80;

export function optionHtml(cmd, index, selected) {
  const cut = truncate(cmd.label, LABEL_MAX);
  return '<li id="tgl-palette-opt-' + index + '" role="option" class="tgl-palette-option"' +
    ' aria-selected="' + selected + '" data-index="' + index + '"' +
    (cut === cmd.label ? '' : ' title="' + esc(cmd.label) + '"') + '>' + esc(cut) + '</li>';
}

let shown = [];
let active = 0;

function paint() {
  const list = byId('tgl-palette-list');
  const input = byId('tgl-palette-input');
  if (!list || !input) return;
  list.innerHTML = shown.length
    ? shown.map((cmd, i) => optionHtml(cmd, i, i === active)).join('')
    : '<li class="tgl-palette-empty" role="presentation">' + esc(t('palette.noMatch')) + '</li>';
  if (shown.length) {
    input.setAttribute('aria-activedescendant', 'tgl-palette-opt-' + active);
    const current = byId('tgl-palette-opt-' + active);
    if (current && typeof current.scrollIntoView === 'function') current.scrollIntoView({ block: 'nearest' });
  } else {
    input.removeAttribute('aria-activedescendant');
  }
}

function refilter() {
  const input = byId('tgl-palette-input');
  shown = filterCommands(pageCommands(), input ? input.value : '');
  active = 0;
  paint();
}

// The palette serves the dashboard: not over the welcome screen or a modal overlay.
function canOpenPalette() {
  const app = byId('tgl-app');
  if (!app || app.hidden) return false;
  return !['tgl-add-site', 'tgl-unlock', 'tgl-set-pass'].some((id) => {
    const el = byId(id);
    return el && !el.hidden;
  });
}

function openPalette() {
  const input = byId('tgl-palette-input');
  if (!input || !canOpenPalette()) return false;
  closeDialog('tgl-shortcuts');
  input.value = '';
  refilter();
  openDialog('tgl-palette', 'tgl-palette-input');
  return true;
}

function runActive() {
  const cmd = shown[active];
  if (!cmd) return;
  closeDialog('tgl-palette');
  run(cmd);
}

function onInputKey(ev) {
  if (ev.key === 'Enter') {
    ev.preventDefault();
    runActive();
    return;
  }
  const next = arrowTarget(ev.key === 'ArrowDown' || ev.key === 'ArrowUp' ? ev.key : '', active, shown.length);
  if (next === null) return;
  ev.preventDefault();
  active = next;
  paint();
}

let bound = false;

export function bindPalette() {
  if (bound) return;
  bound = true;
  const input = byId('tgl-palette-input');
  const list = byId('tgl-palette-list');
  const palette = byId('tgl-palette');
  // A language chosen while the palette is open (in another tab) writes its
  // commands again for the query typed.
  onLanguageChange(() => { if (dialogShown('tgl-palette')) refilter(); });
  if (input) {
    input.addEventListener('input', refilter);
    input.addEventListener('keydown', onInputKey);
  }
  if (list) {
    list.addEventListener('click', (ev) => {
      const option = ev.target instanceof Element && ev.target.closest('.tgl-palette-option');
      if (!option) return;
      active = Number(option.dataset.index);
      runActive();
    });
  }
  // A click on the dimmed backdrop closes, as Escape does.
  if (palette) palette.addEventListener('click', (ev) => { if (ev.target === palette) closeDialog('tgl-palette'); });
  const shortcuts = byId('tgl-shortcuts');
  if (shortcuts) shortcuts.addEventListener('click', (ev) => { if (ev.target === shortcuts) closeDialog('tgl-shortcuts'); });
  const close = byId('tgl-shortcuts-close');
  if (close) close.addEventListener('click', () => closeDialog('tgl-shortcuts'));

  document.addEventListener('keydown', (ev) => {
    if (ev.defaultPrevented || ev.isComposing) return;
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && ev.key.toLowerCase() === 'k') {
      if (dialogShown('tgl-palette')) {
        ev.preventDefault();
        closeDialog('tgl-palette');
      } else if (openPalette()) {
        ev.preventDefault();
      }
      return;
    }
    if (ev.key === '?' && !ev.ctrlKey && !ev.metaKey && !ev.altKey && !isTextTarget(ev.target)) {
      if (dialogShown('tgl-palette')) return;
      ev.preventDefault();
      openDialog('tgl-shortcuts', 'tgl-shortcuts-close');
    }
  });
}
