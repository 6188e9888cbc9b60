// Summary views: one statistics request each, drawn as KPI tiles, charts and
// small tables.
import {
  fmt, fmtSecs, fmtPct, fmtShare, esc, truncate, tmplKpiGrid,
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
import { t } from '../i18n.js';

const loadingRow = (cols) => singleRow(cols, esc(t('summary.table.loading')), 'tgl-field-hint');
// A caption or a header as markup.
const tx = (key) => esc(t(key));
const heads = (...keys) => keys.map((key) => (key === '#' ? '#' : tx(key)));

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
        { label: tx('overview.tiles.pageviews'), value: fmt(d.pageviews) },
        { label: tx('overview.tiles.sessions'), value: fmt(d.sessions) },
        { label: tx('overview.tiles.avgTime'), value: fmtSecs(d.avg_time) },
        { label: tx('overview.tiles.bounceRate'), value: fmtPct(d.bounce_rate) },
      ]) +
      chartPanel('c-overview-daily') +
      notesCardHtml() +
      '<div class="tgl-grid-2 tgl-mt-20">' +
      tableCard(tx('overview.table.topPages'), heads('#', 'overview.table.page', 'overview.table.views'), loadingRow(3), 'tgl-ov-pages-body') +
      tableCard(tx('overview.table.topReferrers'), heads('#', 'overview.table.domain', 'overview.table.visits'), loadingRow(3),
        'tgl-ov-ref-body') +
      '</div>';
    const days = daily.map((e) => e.day);
    const notesCard = bindNotesCard(ctx, { labels: days, chartId: 'c-overview-daily' });
    const line = { drawn: false };
    const drawChart = (compared) => {
      line.drawn = true;
      if (!ctx.current()) return;
      drawLine('c-overview-daily', days, [{ label: t('overview.chart.pageviews'), data: daily.map((e) => e.views) }], notesCard.notes(), {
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
        (e) => [textCell(e.domain || t('overview.table.direct'), 'tgl-td-cut'), cell(fmt(e.pageviews))]),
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
      place(list.length ? rankedRows(list, cells) : singleRow(3, tx('summary.table.noData')));
    },
    () => place(singleRow(3, tx('summary.table.couldNotLoad'))));
}

export function renderAudience(container, ctx) {
  return mainRead(ctx, 'audience', (d) => {
    container.innerHTML =
      '<div class="tgl-grid-2">' +
      chartCard(tx('audience.chart.os'), 'c-aud-os') +
      chartCard(tx('audience.chart.browser'), 'c-aud-br') +
      chartCard(tx('audience.chart.viewport'), 'c-aud-vp') +
      chartCard(tx('audience.chart.language'), 'c-aud-lang') +
      '</div>' +
      chartCard(tx('audience.chart.timezone'), 'c-aud-tz');
    const pairs = (key) => {
      const list = optional(d, key);
      return [list.map((e) => e.label), list.map((e) => e.count)];
    };
    drawDoughnut('c-aud-os', ...pairs('by_os'));
    drawDoughnut('c-aud-br', ...pairs('by_browser'));
    drawDoughnut('c-aud-vp', ...pairs('by_viewport'));
    drawDoughnut('c-aud-lang', ...pairs('by_language'));
    const [tzLabels, tzValues] = pairs('by_timezone');
    drawBar('c-aud-tz', tzLabels, tzValues, t('audience.chart.sessions'), true);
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
      : singleRow(3, tx('summary.table.noDataYet'));
    container.innerHTML =
      '<div class="tgl-grid-2">' +
      chartCard(tx('behavior.chart.timeOnPage'), 'c-beh-time') +
      chartCard(tx('behavior.chart.sessionDepth'), 'c-beh-depth') +
      '</div><div class="tgl-grid-2">' +
      tableCard(tx('behavior.table.topEntry'), heads('#', 'behavior.table.page', 'behavior.table.sessions'), rows(entry)) +
      tableCard(tx('behavior.table.topExit'), heads('#', 'behavior.table.page', 'behavior.table.sessions'), rows(exit)) +
      '</div>';
    drawBar('c-beh-time', hist.map((e) => e.bucket), hist.map((e) => e.count), t('behavior.chart.sessions'), false);
    drawDoughnut('c-beh-depth', depth.map((e) => e.bucket), depth.map((e) => e.count));
  });
}

// Conversion of a funnel stage from the stage before it: one decimal, or a
// bare "0%" when the earlier stage is empty.
function funnelConversion(count, previous) {
  return fmtShare(count, previous);
}

export function funnelRows(funnel) {
  const f = funnel || {};
  const stages = [
    [t('woocommerce.funnel.productViews'), Number(f.views) || 0],
    [t('woocommerce.funnel.addToCart'), Number(f.cart) || 0],
    [t('woocommerce.funnel.orders'), Number(f.orders) || 0],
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
        tx('woocommerce.inactive') + '</p></div>';
        return;
    }
    const stages = funnelRows(d.funnel);
    const funnelHtml = stages.map((s) =>
      '<tr><td>' + esc(s.name) + '</td><td>' + fmt(s.count) + '</td><td>' + s.conversion +
      '</td></tr>').join('');
    const products = (list, field) => list.length
      ? rankedRows(list, (e) => [textCell(e.product_name, 'tgl-td-cut'), cell(fmt(e[field]))])
      : singleRow(3, tx('summary.table.noData'));
    container.innerHTML =
      tmplKpiGrid(stages.map((s) => ({ label: esc(s.name), value: fmt(s.count) }))) +
      '<div class="tgl-mt-20">' +
      tableCard(tx('woocommerce.table.funnel'), heads('woocommerce.table.stage', 'woocommerce.table.count', 'woocommerce.table.conversion'),
        funnelHtml) +
      '</div><div class="tgl-grid-2 tgl-mt-20">' +
      tableCard(tx('woocommerce.table.topViewed'), heads('#', 'woocommerce.table.product', 'woocommerce.table.views'),
        products(optional(d, 'top_products_viewed'), 'views')) +
      tableCard(tx('woocommerce.table.topCart'), heads('#', 'woocommerce.table.product', 'woocommerce.table.events'),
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
      singleRow(5, tx('summary.table.noData'));
    const head = ['clicks.table.protocol', 'clicks.table.destination', 'clicks.table.tag', 'clicks.table.text', 'clicks.table.clicks']
      .map((key) => '<th>' + tx(key) + '</th>').join('');
    container.innerHTML = chartPanel('c-click-bar') +
      '<div class="tgl-table-wrap"><table class="tgl-table"><thead><tr>' + head + '</tr></thead><tbody>' +
      rows + '</tbody></table></div>';
    const top = clicks.slice(0, 10);
    drawBar('c-click-bar', top.map(clickLabel), top.map((e) => e.count), t('clicks.chart.clicks'), true);
  });
}
