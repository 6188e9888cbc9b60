// Pure logic of the user-flow view: no DOM, so it runs under node --test and
// in the benchmarks unchanged. The view module (userflow.js) only turns the
// results into markup and binds events.
import { esc, fmt, fmtPct, textCell, groupedCount } from '../format.js';
import { t } from '../i18n.js';

export const EXIT = '(exit)';

export const UF_DEFAULT_FILTERS = Object.freeze({
  entry_source: '', focus_page: '', min_sessions: 1, steps: 4,
});

const str = (v) => (v === null || v === undefined ? '' : String(v));

const num = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

// Whole-number percentage a / b × 100, halves upward. Integer inputs are
// rounded exactly (no binary-fraction drift turning 56.5 into 56.4999…).
export function pctRound(a, b) {
  if (!(b > 0)) return 0;
  if (Number.isSafeInteger(a) && Number.isSafeInteger(b) && a >= 0 && a * 200 <= Number.MAX_SAFE_INTEGER) {
    return Math.floor((a * 200 + b) / (2 * b));
  }
  return Math.round((a / b) * 100);
}

// a / b × 100 with one decimal, a tie going away from zero, as the count
// formatter rounds its abbreviations.
export function rateOneDecimal(a, b) {
  if (Number.isSafeInteger(a) && Number.isSafeInteger(b) && a >= 0 && b > 0 && a * 2000 <= Number.MAX_SAFE_INTEGER) {
    const tenths = Math.floor((a * 2000 + b) / (2 * b));
    return `${Math.floor(tenths / 10)}.${tenths % 10}`;
  }
  const x = (a / b) * 100;
  return (Math.sign(x) * Math.round(Math.abs(x) * 10) / 10).toFixed(1);
}

function groupDigits(n) {
  return groupedCount(num(n));
}

// "Min sessions": a base-10 integer, 1 when it is not a non-zero number, never below 1.
export function parseMinSessions(value) {
  const n = parseInt(value, 10);
  return n ? Math.max(1, n) : 1;
}

export function parseSteps(value) {
  return parseInt(value, 10) || 4;
}

// Query parameters of the path request, in the order the plugin expects them.
export function flowParams(period, filters) {
  const p = { period, steps: filters.steps, min_sessions: filters.min_sessions };
  if (filters.entry_source) p.entry_source = filters.entry_source;
  if (filters.focus_page) p.focus_page = filters.focus_page;
  return p;
}

// Step keys in ascending numeric order, whatever order the answer lists them in.
export function stepList(steps) {
  if (!steps || typeof steps !== 'object') return [];
  return Object.keys(steps).sort((a, b) => Number(a) - Number(b));
}

const stepKey = (step) => String(Number(step));

// step → from page → [{page, count}], count descending; Array#sort is stable,
// so links of equal count keep the answer's order.
export function transitionMap(links) {
  const map = new Map();
  for (const l of Array.isArray(links) ? links : []) {
    if (!l) continue;
    const sk = stepKey(l.step);
    let byFrom = map.get(sk);
    if (!byFrom) map.set(sk, (byFrom = new Map()));
    const from = str(l.from);
    let out = byFrom.get(from);
    if (!out) byFrom.set(from, (out = []));
    out.push({ page: str(l.to), count: num(l.count) });
  }
  for (const byFrom of map.values()) {
    for (const out of byFrom.values()) out.sort((a, b) => b.count - a.count);
  }
  return map;
}

export function outgoing(map, step, page) {
  const byFrom = map.get(stepKey(step));
  return (byFrom && byFrom.get(str(page))) || [];
}

const nodesOf = (steps, key) => (Array.isArray(steps[key]) ? steps[key] : []);

// Sessions still on the site at each step. An exit node at step k holds the
// sessions that left after step k - 1; counting it would carry them on as if
// they had gone on, so a step could read 100% of entry beside its own exits.
export function stepTotals(steps, list) {
  return list.map((k) => nodesOf(steps, k)
    .reduce((s, n) => (n && n.page !== EXIT ? s + num(n.sessions) : s), 0));
}

// The funnel summary bar: one record per step; null with fewer than two steps.
// A share is of the entry step and never above 100%: a later step can hold
// more than the entry only when the answer disagrees with itself (an entry
// step of exit nodes alone, a step cut by min_sessions), and more than all
// who entered is no share. With no sessions at entry there is nothing to
// take a share of: a later step with sessions reads a dash over an empty
// block, unmarked; one without reads 0% of entry, a drop, as when every
// step is empty.
export function funnel(totals) {
  if (totals.length < 2) return null;
  const entry = totals[0];
  return totals.map((total, i) => {
    const unknown = i > 0 && !(entry > 0) && total > 0;
    const share = unknown ? 0 : Math.min(100, pctRound(total, entry || 1));
    let pct = t('userFlow.funnel.ofEntry', { share });
    if (i === 0) pct = t('userFlow.funnel.whole');
    else if (unknown) pct = '\u2014';
    return {
      label: i === 0 ? t('userFlow.funnel.entry') : t('userFlow.step', { step: i + 1 }),
      count: groupDigits(total),
      height: share,
      pct,
      drop: i > 0 && !unknown && share < 50,
    };
  });
}

export function ufKpis(data) {
  const list = stepList(data && data.steps);
  const total = num(data && data.total_sessions);
  let exits = 0;
  for (const l of Array.isArray(data && data.links) ? data.links : []) {
    if (l && l.to === EXIT) exits += num(l.count);
  }
  const first = list.length ? nodesOf(data.steps, list[0]) : [];
  const entryPages = first.filter((n) => n && n.page !== EXIT).length;
  return [
    { value: fmt(total), label: esc(t('userFlow.kpi.sessions')) },
    { value: fmt(entryPages), label: esc(t('userFlow.kpi.entryPages')) },
    { value: String(list.length), label: esc(t('userFlow.kpi.steps')) },
    { value: total > 0 ? fmtPct(rateOneDecimal(exits, total)) : '—%', label: esc(t('userFlow.kpi.exitRate')) },
  ];
}

const firstNonExit = (entries) => {
  const e = entries.find((x) => x.page !== EXIT);
  return e ? e.page : null;
};

// The explorer's working data: one column per step, each with its entries,
// total and selection. `cascade` and `select` mutate it and report which
// columns need drawing again.
export function createExplorer(data) {
  const steps = (data && data.steps) || {};
  const list = stepList(steps);
  const map = transitionMap(data && data.links);
  const cols = list.map(() => ({ entries: [], total: 0, selected: null }));
  if (cols.length) {
    const entries = nodesOf(steps, list[0]).map((n) => ({
      page: str(n && n.page), count: num(n && n.sessions),
    }));
    cols[0].entries = entries;
    cols[0].total = entries.reduce((s, e) => s + e.count, 0);
    cols[0].selected = firstNonExit(entries);
  }
  return { steps: list, map, cols };
}

function clearFrom(model, c) {
  for (let k = c + 1; k < model.cols.length; k++) {
    model.cols[k] = { entries: [], total: 0, selected: null };
  }
}

// Recompute every column right of `from`, following the busiest non-exit
// link out of each selection. Returns the indices of the columns it changed.
export function cascade(model, from) {
  const changed = [];
  for (let k = from + 1; k < model.cols.length; k++) changed.push(k);
  for (let c = from; c < model.cols.length - 1; c++) {
    const sel = model.cols[c].selected;
    const links = sel === null ? [] : outgoing(model.map, model.steps[c], sel);
    if (!links.length) {
      clearFrom(model, c);
      break;
    }
    const entries = links.map((l) => ({ page: l.page, count: l.count }));
    model.cols[c + 1] = {
      entries,
      total: entries.reduce((s, e) => s + e.count, 0),
      selected: firstNonExit(entries),
    };
  }
  return changed;
}

// A click on an item: only entries that lead on can be chosen.
export function select(model, c, index) {
  const col = model.cols[c];
  const e = col && col.entries[index];
  if (!e || e.page === EXIT || c >= model.cols.length - 1) return [];
  col.selected = e.page;
  return [c, ...cascade(model, c)];
}

// Display records of one column's items.
export function columnItems(model, c) {
  const col = model.cols[c];
  const last = c === model.cols.length - 1;
  return col.entries.map((e) => {
    const exit = e.page === EXIT;
    const share = col.total ? pctRound(e.count, col.total) : 0;
    return {
      page: e.page,
      exit,
      active: e.page === col.selected,
      leadsOn: !exit && !last,
      share,
      meta: t('userFlow.explorer.itemMeta', { count: groupDigits(e.count), share }),
    };
  });
}

export function columnHeader(c) {
  return c === 0 ? t('userFlow.explorer.entryPage') : t('userFlow.step', { step: c + 1 });
}

// A page as shown: the plugin's exit marker in the user's language.
const shownPage = (page) => (page === EXIT ? t('userFlow.exit') : page);

export function columnHtml(model, c) {
  let html = '';
  const items = columnItems(model, c);
  for (let i = 0; i < items.length; i++) {
    const it = items[i];
    let cls = 'tgl-explorer-item';
    if (it.active) cls += ' is-selected';
    if (it.exit) cls += ' is-exit';
    if (it.leadsOn) cls += ' is-clickable';
    html += `<div class="${cls}" data-i="${i}">`
      + `<div class="tgl-explorer-item-bar" data-tgl-share="${it.share}"></div>`
      + `<span class="tgl-explorer-item-label" title="${esc(shownPage(it.page))}">${esc(shownPage(it.page))}</span>`
      + `<span class="tgl-explorer-item-meta">${esc(it.meta)}</span>`
      + (it.leadsOn ? '<span class="tgl-explorer-item-arrow">\u203a</span>' : '')
      + '</div>';
  }
  return html;
}

export function funnelHtml(steps) {
  if (!steps) return '';
  return '<div class="tgl-funnel">' + steps.map((s) => '<div class="tgl-funnel-step">'
    + `<div class="tgl-funnel-step-bg" data-tgl-share="${s.height}"></div>`
    + `<div class="tgl-funnel-step-label">${esc(s.label)}</div>`
    + `<div class="tgl-funnel-step-count">${s.count}</div>`
    + `<div class="tgl-funnel-step-pct${s.drop ? ' is-drop' : ''}">${esc(s.pct)}</div>`
    + '</div>').join('') + '</div>';
}

const entryValue = (p) => (p && typeof p === 'object' ? p.value : p);
const entryLabel = (p) => (p && typeof p === 'object' ? p.label : p);

export function sourceOptionsHtml(sources, current) {
  return `<option value="">${esc(t('userFlow.filter.allSources'))}</option>` + sources.map((s) => {
    const sel = s === current ? ' selected' : '';
    return `<option value="${esc(s)}"${sel}>${esc(s)}</option>`;
  }).join('');
}

export function pageOptionsHtml(pages, current) {
  return `<option value="">${esc(t('userFlow.filter.allPages'))}</option>` + pages.map((p) => {
    const v = entryValue(p);
    const sel = v === current ? ' selected' : '';
    return `<option value="${esc(v)}"${sel}>${esc(entryLabel(p))}</option>`;
  }).join('');
}

export function journeyHtml(rows) {
  if (!Array.isArray(rows) || !rows.length) {
    return `<p class="tgl-empty">${esc(t('userFlow.journey.empty'))}</p>`;
  }
  const body = rows.map((r) => `<tr>${textCell(r && r.from_page)}${textCell(r && shownPage(r.to_page))}`
    + `<td>${fmt(r && r.count)}</td></tr>`).join('');
  return '<div class="tgl-table-wrap"><table class="tgl-table"><thead><tr>'
    + `<th>${esc(t('userFlow.journey.from'))}</th><th>${esc(t('userFlow.journey.to'))}</th>`
    + `<th>${esc(t('userFlow.journey.transitions'))}</th></tr></thead>`
    + `<tbody>${body}</tbody></table></div>`;
}
