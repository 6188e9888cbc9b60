// The report a site owner can send: the top bar's "Report" button builds a
// print layout of the site and period on screen (or of every site, from All
// Sites) from the same cached reads the views use, draws its chart as a
// picture, and prints it: through the browser's dialog, or in the desktop
// program straight to a PDF in the Downloads folder.
import { state } from './state.js';
import { byId } from './dom.js';
import { rangeParams, localToday, rangeWindow } from './period.js';
import { readCached } from './api.js';
import { lineConfig, withNotes, withPartialToday, withLocale, previousLineDataset, chartLibrary, axisDay } from './charts.js';
import { isDesktopShell, shellInvoke, SHELL_COMMANDS } from './platform.js';
import { fmt, fmtSecs, fmtPct, truncate, ageText } from './format.js';
import {
  OVERVIEW_TILES, readWindow, answerWindow, comparisonOf, siteErrorText, readRow, tableParams, readProjection,
} from './figures.js';
import { comparedLabel } from './compare-model.js';
import { projectionText, projectionTitle } from './projection.js';
import { periodNotes } from './notes.js';
import { siteLabel } from './sites/records.js';
import { showNotice } from './saved-notice.js';
import {
  siteReportHtml, sitesReportHtml, periodText, generatedText, reportTitle, reportNotice, asOfText, staleSentence,
} from './report-model.js';
import { t, plural } from './i18n.js';

// The picture's size in CSS pixels, drawn at twice the density for paper.
const CHART_W = 720;
const CHART_H = 260;
const PRINT_COLOURS = { text: '#475569', grid: 'rgba(0, 0, 0, 0.1)' };

/* global __TGL_APP_VERSION__ */
const APP_VERSION = typeof __TGL_APP_VERSION__ === 'string' ? __TGL_APP_VERSION__ : '';

// What the overview's tiles show, beside the comparisons they make.
const TILE_FACES = [['overview.tiles.pageviews', fmt], ['overview.tiles.sessions', fmt], ['overview.tiles.avgTime', fmtSecs],
  ['overview.tiles.bounceRate', fmtPct]];
const reportTiles = () => OVERVIEW_TILES.map((tile, i) => ({ ...tile, label: t(TILE_FACES[i][0]), show: TILE_FACES[i][1] }));

// One read of the report: its answer, when a stored answer stood in for a
// failed read the time it was fetched, and the failure; a read that gave
// nothing has data null, so its section is left out saying why.
const partFrom = (got) => ({ data: got.data, storedAt: got.fromStorage ? got.fetchedAt : null, error: got.error });
const partOf = (read) => read.then(partFrom, (error) => ({ data: null, storedAt: null, error }));

// What of a site report is not the site's answer of now (as report-model's
// stale takes it), or null: the age of each part printed from a stored
// answer, the sections left out, and the failure in words.
function staleParts(parts, now) {
  const ages = {};
  const missing = [];
  let oldest = null;
  let error = null;
  for (const [key, caption, part] of parts) {
    if (!part) continue;
    if (part.data === null) {
      if (caption) missing.push(t(caption));
      error = error || part.error;
    } else if (part.storedAt !== null) {
      ages[key] = t('report.age.asOf', { age: ageText(now - part.storedAt, true), time: asOfText(part.storedAt, now) });
      if (oldest === null || part.storedAt < oldest) oldest = part.storedAt;
      error = error || part.error;
    }
  }
  if (oldest === null && !missing.length) return null;
  return { ages, missing, why: siteErrorText(error), oldest: oldest === null ? '' : ageText(now - oldest, true) };
}


// The chart of the report: the view's daily line and the compared window's
// (named with its days, as paper has no tooltip), today's partial day dashed
// as on screen, in the light theme's colours whatever the screen shows, at a
// fixed size.
function reportChartConfig(daily, previous, notes = [], today = localToday()) {
  const days = daily.map((e) => e.day);
  const config = withLocale(lineConfig(days, [{ label: t('overview.chart.pageviews'), data: daily.map((e) => e.views) }]));
  if (previous) config.data.datasets.push(previousLineDataset(previous.daily, daily.length, previous.label));
  const axis = { ticks: { color: PRINT_COLOURS.text }, grid: { color: PRINT_COLOURS.grid }, border: { color: PRINT_COLOURS.grid } };
  Object.assign(config.options, {
    responsive: false,
    devicePixelRatio: 2,
    color: PRINT_COLOURS.text,
    events: [],
  });
  config.options.plugins.legend = { display: true, labels: { color: PRINT_COLOURS.text } };
  config.options.plugins.tooltip = { enabled: false };
  config.options.scales = {
    // Day labels; anything longer a site sent is cut, so the plot keeps its width.
    x: {
      ...axis,
      ticks: {
        ...axis.ticks, maxTicksLimit: 8, maxRotation: 0,
        callback(value) { return truncate(axisDay(this.getLabelForValue(value)), 12); },
      },
    },
    y: { ...axis, beginAtZero: true, ticks: { ...axis.ticks, precision: 0 } },
  };
  if (days.at(-1) === today) withPartialToday(config);
  // The notes' markers, as on screen.
  return withNotes(config, notes);
}

// Draws the chart on a canvas of its own and resolves with its picture once
// Chart.js has finished drawing it (its animation's end, not a timer).
async function chartPicture(config) {
  const ChartCtor = await chartLibrary();
  return new Promise((resolve, reject) => {
    if (typeof ChartCtor !== 'function') {
      reject(new Error('the charts library is missing'));
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = CHART_W;
    canvas.height = CHART_H;
    let done = false;
    config.options.animation = {
      onComplete: ({ chart }) => {
        if (done) return;
        done = true;
        const picture = chart.toBase64Image('image/png', 1);
        chart.destroy();
        resolve(picture);
      },
    };
    try {
      new ChartCtor(canvas, config);
    } catch (err) {
      reject(err);
    }
  });
}

async function siteReport(site, range) {
  // The stored record names the site (its label) and holds its notes.
  const record = state.sites.find((s) => s && s.id === site.id);
  if (!site.siteUrl || !record) throw new Error('no site is connected');
  // Without the overview's figures, live or stored, there is no report: its
  // failure refuses the save, in words.
  const overview = partFrom(await readCached(site, 'overview', rangeParams(range)));
  const cur = overview.data;
  const daily = Array.isArray(cur.daily) ? cur.daily.filter((e) => e && typeof e === 'object') : [];
  const win = answerWindow(cur, range);
  const plan = win ? comparisonOf(range, win) : null;
  // The same addresses as the views' own reads, so what they read is not read again.
  const windows = plan && plan.compared
    ? Promise.all([readWindow(site, 'overview', plan.compared), plan.partial ? readWindow(site, 'overview', plan.basis) : null])
    : null;
  const [prevData, projection, pages, referrers, campaigns] = await Promise.all([
    windows ? windows.then(([data, base]) => ({ data, base }), (error) => ({ data: null, error })) : null,
    readProjection(site, range, cur),
    ...['pages', 'referrers', 'campaigns'].map((table) =>
      partOf(readCached(site, table, rangeParams(range, tableParams(table))))),
  ]);
  const prev = prevData ? prevData.data : null;
  const stale = staleParts([
    ['overview', '', overview], ['pages', 'report.table.topPages', pages],
    ['referrers', 'report.table.topReferrers', referrers], ['campaigns', 'report.table.topCampaigns', campaigns],
  ], Date.now());
  const why = (part) => (part && part.data === null ? siteErrorText(part.error) : '');
  const label = siteLabel(record);
  const notes = periodNotes(record.id, daily.map((e) => e.day), range, localToday());
  const html = siteReportHtml({
    title: label,
    address: site.siteUrl,
    period: periodText(range.period, win),
    generated: generatedText(new Date(), APP_VERSION),
    tiles: reportTiles(),
    cur, compared: { prev, base: prevData ? prevData.base : null, plan, win },
    projection: projection ? { text: projectionText(projection), title: projectionTitle(projection) } : null,
    chartCaption: t('report.chart.caption'),
    notes,
    pages: pages.data, referrers: referrers.data, campaigns: campaigns.data,
    stale,
    why: { prev: why(prevData), pages: why(pages), referrers: why(referrers), campaigns: why(campaigns) },
  });
  const chart = reportChartConfig(daily,
    prev && Array.isArray(prev.daily) ? { daily: prev.daily, label: comparedLabel(range.compare, plan, win) } : null, notes);
  return { html, chart, stale, site: label, title: reportTitle(label, range.period) };
}

async function sitesReport(range) {
  // Sites without credentials here are never read, so the report leaves them out.
  const sites = state.sites.filter((site) => site && site.credentials);
  const rows = sites.map((site) => ({
    id: site.id, label: siteLabel(site), status: 'loading', error: '', cached: false, cur: null, prev: null,
  }));
  await Promise.all(rows.map((row, i) => readRow(sites[i], row, range)));
  // Each row says its own failure and age; the notice names the oldest.
  const stored = rows.filter((r) => r.cached && Number.isFinite(r.ts));
  const oldest = stored.length ? Math.min(...stored.map((r) => r.ts)) : null;
  const stale = oldest === null ? null
    : { oldest: ageText(Date.now() - oldest, true), missing: [], why: t('report.stale.notEverySite') };
  const win = rangeWindow(range, null, localToday());
  const shown = rows.find((r) => r.cur && Array.isArray(r.cur.daily) && r.cur.daily.length);
  const html = sitesReportHtml({
    title: t('report.sites.title'),
    address: plural('report.sites.count', rows.length),
    period: periodText(range.period, shown ? answerWindow(shown.cur, range) : win),
    generated: generatedText(new Date(), APP_VERSION),
    rows,
  });
  return { html, chart: null, stale, site: 'all-sites', title: reportTitle('all-sites', range.period) };
}

function reportBox() {
  let box = byId('tgl-report');
  if (!box) {
    box = document.createElement('div');
    box.id = 'tgl-report';
    box.className = 'tgl-report';
    box.hidden = true;
    document.body.appendChild(box);
  }
  return box;
}

function clearReport(box) {
  box.hidden = true;
  box.innerHTML = '';
}

// The browser's own dialog prints the report; the title is the file name it
// offers. Whether the file is saved the page never learns, so what the report
// holds besides the site's answer of now is said as it prints.
function printInBrowser(box, made) {
  const before = document.title;
  document.title = made.title;
  const held = staleSentence(made.stale, 'This report');
  if (held) showNotice({ text: held, openFolder: false, failed: false });
  window.addEventListener('afterprint', () => {
    document.title = before;
    clearReport(box);
  }, { once: true });
  window.print();
}

async function saveInShell(box, made, range) {
  let notice;
  try {
    const answer = await shellInvoke(SHELL_COMMANDS.saveReport, { site: made.site, period: range.period });
    notice = reportNotice(answer, undefined, made.stale) || reportNotice(undefined, t('report.notice.noPath'));
  } catch (reason) {
    notice = reportNotice(undefined, reason);
  }
  clearReport(box);
  showNotice(notice);
}

let busy = false;

// The drawing on screen ({site, range, view}), or null: handed in at start.
let onScreen = () => null;

// Builds the report of what is on screen and prints it. Resolves once the
// browser's dialog is open or the desktop program has saved the file. The
// print waits for the chart's picture to be decoded: printed before, it can
// come out blank.
export async function saveReport() {
  if (busy) return;
  busy = true;
  const button = byId('tgl-report-btn');
  if (button) button.disabled = true;
  const box = reportBox();
  try {
    const shown = onScreen();
    const range = shown ? shown.range : null;
    let made;
    let step = 'read';
    try {
      if (!shown) throw new Error('no site is connected');
      made = shown.view === 'sites' ? await sitesReport(range) : await siteReport(shown.site, range);
      box.innerHTML = made.html;
      step = 'chart';
      if (made.chart) {
        const img = box.querySelector('.tgl-report-chart-img');
        img.src = await chartPicture(made.chart);
        await img.decode();
      }
    } catch (err) {
      clearReport(box);
      showNotice(reportNotice(undefined, step === 'read' ? siteErrorText(err) : t('report.notice.noChart')));
      return;
    }
    box.hidden = false;
    if (isDesktopShell()) await saveInShell(box, made, range);
    else printInBrowser(box, made);
  } finally {
    busy = false;
    if (button) button.disabled = false;
  }
}

let bound = false;

// shownDrawing: () => the drawing on screen, or null.
export function bindReport(shownDrawing) {
  if (bound) return;
  bound = true;
  onScreen = shownDrawing;
  const button = byId('tgl-report-btn');
  if (button) button.addEventListener('click', () => { saveReport(); });
}
