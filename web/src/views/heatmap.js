// The click heatmap view: page select, the painted canvas with its hotspot
// tooltip, and the table of the page's most clicked elements.
import { isAuthError } from '../site-client.js';
import { paintShares, setCssVar } from '../dom.js';
import { esc } from '../format.js';
import { t } from '../i18n.js';
import {
  paintBackground, hotspotPainter, paintInFrames, paintProgress, hitHotspot, tipPlacement,
  buildTip, pageChoices, pageOptionsHtml, heatmapCardHtml, noDataHtml, failedHtml,
} from './heatmap-model.js';

const waiting = () => `<p class="tgl-field-hint tgl-waiting">${esc(t('common.loading'))}</p>`;

// Script time per frame for hotspots; the canvas work those calls queue
// costs about twice as much again when the frame is drawn.
const SLICE_BUDGET_MS = 6;

function blankCanvas(w, h) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

// The drawing in progress. Only one heatmap shows at a time, so a newer
// drawing cancels the older one instead of both painting on.
let painting = null;

// Paints the canvas: everything at once when it fits in a frame, else the
// hotspots go on over the next frames with a progress line over the canvas
// and aria-busy on it until done. Returns {done, cancel}.
function drawCanvas(canvas, hotspots) {
  if (painting) painting.cancel();
  painting = null;
  const ctx = canvas.getContext('2d');
  if (!ctx) return { done: Promise.resolve(false), cancel() {} };
  paintBackground(ctx, canvas.width, canvas.height);
  const progress = canvas.parentElement && canvas.parentElement.querySelector('#tgl-hm-progress');
  const painter = hotspotPainter(ctx, canvas.width, canvas.height, hotspots, blankCanvas);
  const job = paintInFrames(painter, {
    now: () => performance.now(),
    // A canvas taken off the page (another page or period chosen) stops.
    nextFrame: (slice) => requestAnimationFrame(() => (canvas.isConnected ? slice() : job.cancel())),
    budgetMs: SLICE_BUDGET_MS,
    onProgress(painted, total) {
      const busy = painted < total;
      if (busy) canvas.setAttribute('aria-busy', 'true');
      else canvas.removeAttribute('aria-busy');
      if (!progress) return;
      progress.hidden = !busy;
      if (!busy) return;
      const { pct, text } = paintProgress(painted, total);
      progress.setAttribute('aria-valuenow', String(pct));
      progress.textContent = text;
    },
  });
  painting = job;
  job.done.then(() => { if (painting === job) painting = null; });
  return job;
}

function bindHotspotTooltip(canvas, hotspots) {
  const box = canvas.parentElement;
  const tip = box && box.querySelector('#tgl-hm-tip');
  if (!tip) return;
  const hide = () => { tip.hidden = true; };
  canvas.addEventListener('pointermove', (ev) => {
    const r = canvas.getBoundingClientRect();
    if (!r.width || !r.height) return hide();
    const hit = hitHotspot(hotspots,
      ((ev.clientX - r.left) / r.width) * 100,
      ((ev.clientY - r.top) / r.height) * 100);
    if (!hit) return hide();
    tip.innerHTML = buildTip(hit.hotspot);
    const b = box.getBoundingClientRect();
    const pos = tipPlacement(ev.clientX - b.left, ev.clientY - b.top, b.width, b.height,
      tip.offsetHeight);
    setCssVar(tip, '--tgl-tip-left', `${pos.left}px`);
    setCssVar(tip, '--tgl-tip-top', `${pos.top}px`);
    tip.hidden = false;
  });
  canvas.addEventListener('pointerleave', hide);
}

export function renderHeatmap(container, first) {
  container.innerHTML = `<div class="tgl-chart-card"><h3>${esc(t('heatmap.title'))}</h3>`
    + `<div class="tgl-hm-picker"><label class="tgl-hm-picker-label" for="tgl-hm-page">${esc(t('heatmap.pageLabel'))}</label>`
    + `<select id="tgl-hm-page"><option value="/">${esc(t('common.loading'))}</option></select></div></div>`
    + '<div id="tgl-hm-results"></div>';
  const select = container.querySelector('#tgl-hm-page');
  const results = container.querySelector('#tgl-hm-results');
  // The answers on screen, so a refresh with the same figures paints nothing.
  let shown = null;

  // The chosen page's picture in the drawing `ctx` (the first, another page
  // chosen, or a refresh); only a current drawing paints, so a slow answer
  // for a page the user has already left never replaces the current one.
  // refresh: the refresh timer's update, which keeps the picture until new
  // figures arrive and repaints only when they changed.
  function loadHeatmap(ctx, refresh = false) {
    const page = (select && select.value) || '/';
    if (!refresh) results.innerHTML = waiting();
    return Promise.all([ctx.read('heatmap', { page }), ctx.read('clicks', { page })]).then(([hm, ck]) => {
      ctx.painted('heatmap', { page });
      const answers = JSON.stringify([page, hm ?? null, ck ?? null]);
      if (refresh && answers === shown) return;
      shown = answers;
      const hotspots = Array.isArray(hm) ? hm : [];
      const clicks = Array.isArray(ck && ck.clicks) ? ck.clicks : [];
      if (!hotspots.length && !clicks.length) {
        results.innerHTML = noDataHtml(page);
        return;
      }
      results.innerHTML = heatmapCardHtml(page, hotspots, clicks);
      paintShares(results);
      const canvas = results.querySelector('#c-heatmap');
      const job = drawCanvas(canvas, hotspots);
      bindHotspotTooltip(canvas, hotspots);
      // The drawing ends with the canvas's last frame.
      return job.done;
    }, (err) => ctx.failed(err, { keepPicture: refresh, into: results, html: failedHtml() }));
  }

  function start(optionsHtml) {
    select.innerHTML = optionsHtml;
    select.addEventListener('change', () => first.again((ctx) => loadHeatmap(ctx)));
    first.refreshWith((ctx) => loadHeatmap(ctx, true));
    first.painted();
    return loadHeatmap(first);
  }

  // Settles once the first page's picture (or its error) is placed.
  return first.read('filter-options').then(
    (opts) => start(pageOptionsHtml(pageChoices(opts))),
    (err) => {
      // A refused login goes to the welcome screen, as from every view.
      if (isAuthError(err)) first.failed(err);
      else if (first.current()) return start('<option value="/">/</option>');
    },
  );
}
