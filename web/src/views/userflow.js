// The user-flow view: filter bar, KPI row, and either the path explorer or
// the journey table. The working data and all markup come from
// userflow-model.js; this module owns the DOM and the requests.
import { tmplKpiGrid, esc } from '../format.js';
import { t, plural } from '../i18n.js';
import { paintShares } from '../dom.js';
import {
  UF_DEFAULT_FILTERS, flowParams, parseMinSessions, parseSteps, stepList, stepTotals, funnel,
  funnelHtml, ufKpis, createExplorer, cascade, select, columnHtml, columnHeader,
  sourceOptionsHtml, pageOptionsHtml, journeyHtml,
} from './userflow-model.js';

const waiting = () => `<p class="tgl-field-hint tgl-waiting">${esc(t('common.loading'))}</p>`;
const empty = (key) => `<p class="tgl-empty">${esc(t(key))}</p>`;

function filterBarHtml(sources, pages, filters) {
  let html = '<div class="tgl-filter-bar">';
  if (sources.length) {
    html += `<select id="tgl-uf-source" aria-label="${esc(t('userFlow.filter.source'))}">${sourceOptionsHtml(sources, filters.entry_source)}</select>`;
  }
  if (pages.length) {
    html += `<select id="tgl-uf-focus" aria-label="${esc(t('userFlow.filter.focus'))}">${pageOptionsHtml(pages, filters.focus_page)}</select>`;
  }
  const steps = [2, 3, 4, 5].map((n) =>
    `<option value="${n}"${n === 4 ? ' selected' : ''}>${esc(plural('userFlow.filter.stepCount', n))}</option>`).join('');
  html += `<label class="tgl-uf-min-label">${esc(t('userFlow.filter.minSessions'))}`
    + '<input type="number" id="tgl-uf-min" value="1" min="1" max="999"></label>'
    + `<select id="tgl-uf-steps" aria-label="${esc(t('userFlow.filter.steps'))}">${steps}</select>`
    + `<button type="button" id="tgl-uf-filter-btn" class="tgl-btn tgl-btn-primary">${esc(t('userFlow.filter.apply'))}</button>`
    + '</div>';
  return html;
}

// Per rendering: the filters and the active display (it survives reloads of
// the flow). Each read belongs to the drawing that asked for it (the first,
// a Filter, a display switch or a refresh tick); only a current one paints.
function createFlow(container) {
  return { container, filters: { ...UF_DEFAULT_FILTERS }, display: 'explorer', content: null, shown: null };
}

const pathExtra = (ctx, flow) => flowParams(ctx.range.period, flow.filters);

function loadPathFlow(ctx, flow) {
  const content = flow.content;
  content.innerHTML = waiting();
  return ctx.read('user-flow', pathExtra(ctx, flow)).then((data) => {
    flow.shown = JSON.stringify(data ?? null);
    const journey = renderUFContent(ctx, flow, data);
    ctx.painted('user-flow', pathExtra(ctx, flow));
    return journey;
  }, (err) => ctx.failed(err, { into: content }));
}

// The refresh timer's update: the flow read again with the filters in use and
// drawn again only when its figures changed, so the filter bar, the display
// and the explorer's selections stay.
function refreshFlow(ctx, flow) {
  const extra = pathExtra(ctx, flow);
  return ctx.read('user-flow', extra).then((data) => {
    const shown = JSON.stringify(data ?? null);
    ctx.painted('user-flow', extra);
    if (shown === flow.shown) return;
    flow.shown = shown;
    return renderUFContent(ctx, flow, data);
  }, (err) => ctx.failed(err, { keepPicture: true }));
}

function renderUFContent(ctx, flow, data) {
  const content = flow.content;
  if (!stepList(data && data.steps).length) {
    content.innerHTML = empty('userFlow.empty');
    return;
  }
  content.innerHTML = tmplKpiGrid(ufKpis(data))
    + '<div class="tgl-view-toggle">'
    + `<button type="button" id="tgl-uf-btn-explorer" class="tgl-btn tgl-btn-primary">${esc(t('userFlow.display.explorer'))}</button>`
    + `<button type="button" id="tgl-uf-btn-journey" class="tgl-btn tgl-btn-ghost">${esc(t('userFlow.display.journey'))}</button>`
    + '</div><div id="tgl-uf-view"></div>';
  for (const display of ['explorer', 'journey']) {
    content.querySelector(`#tgl-uf-btn-${display}`).addEventListener('click', () => {
      flow.display = display;
      ctx.again((fresh) => showView(fresh, flow, data));
    });
  }
  return showView(ctx, flow, data);
}

function showView(ctx, flow, data) {
  const content = flow.content;
  const view = content.querySelector('#tgl-uf-view');
  if (!view) return;
  for (const display of ['explorer', 'journey']) {
    const btn = content.querySelector(`#tgl-uf-btn-${display}`);
    if (btn) btn.className = `tgl-btn ${display === flow.display ? 'tgl-btn-primary' : 'tgl-btn-ghost'}`;
  }
  if (flow.display === 'explorer') {
    view.innerHTML = '<div id="tgl-flow-chart"></div>';
    initPathExplorer(view, data);
    return;
  }
  view.innerHTML = waiting();
  // A journey answer that arrives after the user went back to the explorer
  // belongs to a drawing no longer current, and is dropped.
  return ctx.read('user-flow/journey', { limit: 100 }).then((d) => {
    view.innerHTML = journeyHtml(d && d.rows);
  }, () => {
    if (ctx.current()) view.innerHTML = empty('userFlow.journey.failed');
  });
}

function initPathExplorer(view, data) {
  const chart = view.querySelector('#tgl-flow-chart');
  if (!chart) return;
  const model = createExplorer(data);
  let html = funnelHtml(funnel(stepTotals(data.steps, model.steps)));
  html += '<div class="tgl-explorer">';
  for (let c = 0; c < model.steps.length; c++) {
    html += `<div class="tgl-explorer-col"><div class="tgl-explorer-col-hdr">${esc(columnHeader(c))}</div>`
      + `<div class="tgl-explorer-col-list" tabindex="0" role="region" aria-label="${esc(t('userFlow.step', { step: c + 1 }))}"></div></div>`;
  }
  chart.innerHTML = html + '</div>';
  paintShares(chart);
  const lists = Array.from(chart.querySelectorAll('.tgl-explorer-col-list'));
  const renderCol = (c) => {
    lists[c].innerHTML = columnHtml(model, c);
    paintShares(lists[c]);
  };
  // One delegated listener per column: lists are redrawn on every cascade.
  lists.forEach((list, c) => list.addEventListener('click', (ev) => {
    const item = ev.target.closest('.tgl-explorer-item.is-clickable');
    if (!item || !list.contains(item)) return;
    for (const k of select(model, c, Number(item.dataset.i))) renderCol(k);
  }));
  renderCol(0);
  for (const k of cascade(model, 0)) renderCol(k);
}

function applyFilter(ctx, flow) {
  const value = (id) => {
    const el = flow.container.querySelector(`#${id}`);
    return el ? el.value : '';
  };
  flow.filters.entry_source = value('tgl-uf-source');
  flow.filters.focus_page = value('tgl-uf-focus');
  flow.filters.min_sessions = parseMinSessions(value('tgl-uf-min'));
  flow.filters.steps = parseSteps(value('tgl-uf-steps'));
  ctx.again((fresh) => loadPathFlow(fresh, flow));
}

function start(ctx, flow, barHtml) {
  const container = flow.container;
  container.innerHTML = barHtml + '<div id="tgl-uf-content"></div>';
  flow.content = container.querySelector('#tgl-uf-content');
  const btn = container.querySelector('#tgl-uf-filter-btn');
  if (btn) btn.addEventListener('click', () => applyFilter(ctx, flow));
  ctx.refreshWith((fresh) => refreshFlow(fresh, flow));
  ctx.painted();
  return loadPathFlow(ctx, flow);
}

// Settles once the flow itself is drawn.
export function renderUserFlow(container, ctx) {
  const flow = createFlow(container);
  return Promise.all([ctx.read('user-flow/sources'), ctx.read('filter-options')]).then(([src, opts]) => {
    const sources = Array.isArray(src && src.sources) ? src.sources : [];
    const pages = Array.isArray(opts && opts.pages) ? opts.pages : [];
    return start(ctx, flow, filterBarHtml(sources, pages, flow.filters));
  }, () => {
    // Without the choices the flow still loads, with the default filters.
    if (ctx.current()) return start(ctx, flow, '');
  });
}
