// Summary views: one statistics request each, drawn as KPI tiles, charts and
// small tables.
import {
  fmt, fmtSecs, fmtPct, esc, truncate, tmplKpiGrid, shareText,
  tableCard, chartCard, chartPanel, singleRow, textCell,
} from '../format.js';
import { drawLine, drawBar, drawDoughnut } from '../charts.js';
import { fillDeltas, addPreviousLine, earlyComparison } from './compare.js';
import { fillProjection } from './projection.js';
import { OVERVIEW_TILES, WOO_TILES } from '../figures.js';
import { localToday } from '../period.js';
import { syncSitesNav } from './sites.js';
import { notesCardHtml, bindNotesCard } from './notes-ui.js';
import { markAlertDay } from './alerts.js';

const loadingRow = (cols) => singleRow(cols, 'Loading\u2026', 'tgl-field-hint');

// A list the view cannot do without; its absence fails the rendering with
// a readable reason instead of a property-access error.
function required(answer, key) {
  const list = answer ? answer[key] : undefined;
  if (!Array.isArray(list)) throw new Error('answer has no ' + key);
  return list;
}

function optional(answer, key) {
  const list = answer ? answer[key] : undefined;
  return Array.isArray(list) ? list : [];
}

function rankedRows(list, cells) {
  return list.map((item, i) =>
    '<tr><td>' + (i + 1) + '</td>' + cells(item).join('') + '</tr>').join('');
}

const pathCell = (text) => textCell(text);
const cell = (html) => '<td>' + html + '</td>';

// Runs one main request and its drawing; any failure, including a malformed
// answer, goes to the drawing's error display. A paint may return the
// promise of what it reads after the main figures (top lists, deltas): the
// drawing has settled once those are placed too.
async function mainRead(ctx, endpoint, paint) {
  let more;
  try {
    const answer = await ctx.read(endpoint);
    more = paint(answer);
    ctx.painted(endpoint);
    syncSitesNav();
  } catch (err) {
    ctx.failed(err);
  }
  await more;
}

// How long the daily chart waits for the compared window's line after the
// main figures are in, at the least: its reads started beside the main one,
// so they are in about as soon, and the chart is built once with both. A
// comparison that takes longer (a slow or failing read) is added to the
// drawn chart when it comes.
const COMPARED_WAIT_MIN_MS = 250;

export function renderOverview(container, ctx) {
  const began = performance.now();
  let early = null;
  const drawing = mainRead(ctx, 'overview', (d) => {
    const daily = required(d, 'daily');
    container.innerHTML =
      tmplKpiGrid([
        { label: 'Pageviews', value: fmt(d.pageviews) },
        { label: 'Sessions', value: fmt(d.sessions) },
        { label: 'Avg. Time', value: fmtSecs(d.avg_time) },
        { label: 'Bounce Rate', value: fmtPct(d.bounce_rate) },
      ]) +
      chartPanel('c-overview-daily') +
      notesCardHtml() +
      '<div class="tgl-grid-2 tgl-mt-20">' +
      tableCard('Top Pages', ['#', 'Page', 'Views'], loadingRow(3), 'tgl-ov-pages-body') +
      tableCard('Top Referrers', ['#', 'Domain', 'Visits'], loadingRow(3), 'tgl-ov-ref-body') +
      '</div>';
    const days = daily.map((e) => e.day);
    const notesCard = bindNotesCard(ctx, { labels: days, chartId: 'c-overview-daily' });
    const line = { drawn: false };
    const drawChart = (compared) => {
      line.drawn = true;
      if (!ctx.current()) return;
      drawLine('c-overview-daily', days, [{ label: 'Pageviews', data: daily.map((e) => e.views) }], notesCard.notes(), {
        partialToday: days.at(-1) === localToday(),
        previous: compared ? { daily: compared.previous.daily, label: compared.label } : null,
      });
      notesCard.chartDrawn();
      markAlertDay(ctx, days, 'c-overview-daily');
    };
    const deltas = fillDeltas(ctx, 'overview', d, OVERVIEW_TILES, early);
    const waited = setTimeout(() => { if (!line.drawn) drawChart(null); },
      Math.max(COMPARED_WAIT_MIN_MS, performance.now() - began));
    return Promise.all([
      loadTopList(ctx, 'pages', 'pages', 'tgl-ov-pages-body',
        (e) => [pathCell(e.page), cell(fmt(e.views))]),
      loadTopList(ctx, 'referrers', 'referrers', 'tgl-ov-ref-body',
        (e) => [textCell(e.domain || '(direct)', 'tgl-td-cut'), cell(fmt(e.pageviews))]),
      deltas.then((compared) => {
        clearTimeout(waited);
        if (!line.drawn) drawChart(compared);
        else if (compared && ctx.current()) addPreviousLine('c-overview-daily', compared.previous.daily, daily.length, compared.label);
      }),
      fillProjection(ctx, d),
    ]);
  });
  // After the main read has gone out, so the site hears of it first.
  early = earlyComparison(ctx, 'overview');
  return drawing;
}

// A top list of the overview arrives on its own and is placed only while
// its drawing is current; a failure touches only that table.
function loadTopList(ctx, endpoint, key, bodyId, cells) {
  const place = (html) => {
    const body = ctx.current() && ctx.container.querySelector('#' + bodyId);
    if (body) body.innerHTML = html;
  };
  return ctx.read(endpoint, { limit: 5 }).then(
    (answer) => {
      const list = optional(answer, key);
      place(list.length ? rankedRows(list, cells) : singleRow(3, 'No data.'));
    },
    () => place(singleRow(3, 'Could not load.')));
}

export function renderAudience(container, ctx) {
  return mainRead(ctx, 'audience', (d) => {
    container.innerHTML =
      '<div class="tgl-grid-2">' +
      chartCard('Operating System', 'c-aud-os') +
      chartCard('Browser', 'c-aud-br') +
      chartCard('Viewport', 'c-aud-vp') +
      chartCard('Language', 'c-aud-lang') +
      '</div>' +
      chartCard('Timezone', 'c-aud-tz');
    const pairs = (key) => {
      const list = optional(d, key);
      return [list.map((e) => e.label), list.map((e) => e.count)];
    };
    drawDoughnut('c-aud-os', ...pairs('by_os'));
    drawDoughnut('c-aud-br', ...pairs('by_browser'));
    drawDoughnut('c-aud-vp', ...pairs('by_viewport'));
    drawDoughnut('c-aud-lang', ...pairs('by_language'));
    const [tzLabels, tzValues] = pairs('by_timezone');
    drawBar('c-aud-tz', tzLabels, tzValues, 'Sessions', true);
  });
}

export function renderBehavior(container, ctx) {
  return mainRead(ctx, 'behavior', (d) => {
    const entry = required(d, 'entry_pages');
    const exit = optional(d, 'exit_pages');
    const hist = required(d, 'time_histogram');
    const depth = required(d, 'session_depth');
    const rows = (list) => list.length
      ? rankedRows(list, (e) => [pathCell(e.page), cell(fmt(e.count))])
      : singleRow(3, 'No data yet.');
    container.innerHTML =
      '<div class="tgl-grid-2">' +
      chartCard('Time on Page', 'c-beh-time') +
      chartCard('Session Depth (Pages Viewed)', 'c-beh-depth') +
      '</div><div class="tgl-grid-2">' +
      tableCard('Top Entry Pages', ['#', 'Page', 'Sessions'], rows(entry)) +
      tableCard('Top Exit Pages', ['#', 'Page', 'Sessions'], rows(exit)) +
      '</div>';
    drawBar('c-beh-time', hist.map((e) => e.bucket), hist.map((e) => e.count), 'Sessions', false);
    drawDoughnut('c-beh-depth', depth.map((e) => e.bucket), depth.map((e) => e.count));
  });
}

// Conversion of a funnel stage from the stage before it: one decimal, or a
// bare "0%" when the earlier stage is empty.
function funnelConversion(count, previous) {
  return shareText(count, previous) + '%';
}

export function funnelRows(funnel) {
  const f = funnel || {};
  const stages = [
    ['Product Views', Number(f.views) || 0],
    ['Add to Cart', Number(f.cart) || 0],
    ['Orders', Number(f.orders) || 0],
  ];
  return stages.map(([name, count], i) => ({
    name,
    count,
    conversion: i === 0 ? '\u2014' : funnelConversion(count, stages[i - 1][1]),
  }));
}

export function renderWoocommerce(container, ctx) {
  return mainRead(ctx, 'woocommerce', (d) => {
    if (!d || !d.woocommerce_active) {
      container.innerHTML = '<div class="tgl-chart-card"><p class="tgl-field-hint tgl-center">' +
        'WooCommerce is not active on this site.</p></div>';
        return;
    }
    const stages = funnelRows(d.funnel);
    const funnelHtml = stages.map((s) =>
      '<tr><td>' + s.name + '</td><td>' + fmt(s.count) + '</td><td>' + s.conversion +
      '</td></tr>').join('');
    const products = (list, field) => list.length
      ? rankedRows(list, (e) => [textCell(e.product_name, 'tgl-td-cut'), cell(fmt(e[field]))])
      : singleRow(3, 'No data.');
    container.innerHTML =
      tmplKpiGrid(stages.map((s) => ({ label: s.name, value: fmt(s.count) }))) +
      '<div class="tgl-mt-20">' +
      tableCard('Conversion Funnel', ['Stage', 'Count', 'Conversion'], funnelHtml) +
      '</div><div class="tgl-grid-2 tgl-mt-20">' +
      tableCard('Top Products \u2014 Views', ['#', 'Product', 'Views'],
        products(optional(d, 'top_products_viewed'), 'views')) +
      tableCard('Top Products \u2014 Add to Cart', ['#', 'Product', 'Events'],
        products(optional(d, 'top_products_cart'), 'events')) +
      '</div>';
    return fillDeltas(ctx, 'woocommerce', d, WOO_TILES);
  });
}

export function clickLabel(entry) {
  return truncate(entry.href_value || entry.element_text || entry.href_protocol, 30);
}

export function renderClicks(container, ctx) {
  return mainRead(ctx, 'clicks', (d) => {
    const clicks = required(d, 'clicks');
    const rows = clicks.map((e) =>
      '<tr><td>' + esc(e.href_protocol) + '</td><td class="tgl-td-text">' +
      (e.href_value ? esc(e.href_value) : '\u2014') + '</td><td>' + esc(e.element_tag) +
      '</td><td>' + esc(e.element_text) + '</td><td>' + fmt(e.count) + '</td></tr>').join('') ||
      singleRow(5, 'No data.');
    container.innerHTML = chartPanel('c-click-bar') +
      '<div class="tgl-table-wrap"><table class="tgl-table"><thead><tr><th>Protocol</th>' +
      '<th>Destination</th><th>Tag</th><th>Text</th><th>Clicks</th></tr></thead><tbody>' +
      rows + '</tbody></table></div>';
    const top = clicks.slice(0, 10);
    drawBar('c-click-bar', top.map(clickLabel), top.map((e) => e.count), 'Clicks', true);
  });
}
