// The click heatmap view: page select, the painted canvas with its hotspot
// tooltip, and the table of the page's most clicked elements.
import { currentRange, rangeParams } from '../period.js';
import { apiGet, isStale } from '../api.js';
import { handleApiError } from '../read-errors.js';
import { noteDataAge, forgetDataAge } from './data-age.js';
import { isAuthError } from '../site-client.js';
import { setLoading } from '../screens.js';
import { refreshInPlace, drawingStarted } from '../view-requests.js';
import {
  paintBackground, hotspotPainter, paintInFrames, paintProgress, hitHotspot, tipPlacement,
  buildTip, pageChoices, pageOptionsHtml, heatmapCardHtml, noDataHtml, FAILED_HTML,
} from './heatmap-model.js';

const WAIT = '<p class="tgl-field-hint" style="padding:16px 0">Loading\u2026</p>';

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
  canvas.style.cursor = 'crosshair';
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
    tip.style.left = `${pos.left}px`;
    tip.style.top = `${pos.top}px`;
    tip.hidden = false;
  });
  canvas.addEventListener('pointerleave', hide);
}

export function renderHeatmap(container) {
  const range = currentRange();
  container.innerHTML = '<div class="tgl-chart-card"><h3>Click Heatmap</h3>'
    + '<div class="tgl-hm-picker"><label class="tgl-hm-picker-label" for="tgl-hm-page">Page:</label>'
    + '<select id="tgl-hm-page"><option value="/">Loading\u2026</option></select></div></div>'
    + '<div id="tgl-hm-results"></div>';
  const select = container.querySelector('#tgl-hm-page');
  const results = container.querySelector('#tgl-hm-results');
  // Only the newest page's answers paint: a slow answer for a page the user
  // has already left must not replace the current one.
  let seq = 0;
  // The answers on screen, so a refresh with the same figures paints nothing.
  let shown = null;

  // refresh: the refresh timer's update of the chosen page, which keeps the
  // picture until new figures arrive and repaints only when they changed.
  function loadHeatmap(refresh = false) {
    if (!results.isConnected) return Promise.resolve();
    const page = (select && select.value) || '/';
    if (!refresh) results.innerHTML = WAIT;
    const mine = ++seq;
    const current = () => mine === seq && results.isConnected;
    const params = rangeParams(range, { page });
    return Promise.all([
      apiGet('heatmap', params),
      apiGet('clicks', rangeParams(range, { page })),
    ]).then(([hm, ck]) => {
      if (!current()) return;
      noteDataAge('heatmap', params);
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
      const canvas = results.querySelector('#c-heatmap');
      const job = drawCanvas(canvas, hotspots);
      bindHotspotTooltip(canvas, hotspots);
      // The drawing ends with the canvas's last frame.
      return job.done;
    }, (err) => {
      if (isStale(err) || !current()) return;
      // A refused login goes to the welcome screen, as from every view.
      if (isAuthError(err)) handleApiError(err);
      // A refresh that fails otherwise keeps the picture the user is looking at.
      else if (!refresh) {
        results.innerHTML = FAILED_HTML;
        forgetDataAge();
      }
    });
  }

  function start(optionsHtml) {
    select.innerHTML = optionsHtml;
    select.addEventListener('change', () => {
      const settled = drawingStarted(container);
      loadHeatmap().then(settled);
    });
    refreshInPlace(container, () => loadHeatmap(true));
    setLoading(false);
    return loadHeatmap();
  }

  // Settles once the first page's picture (or its error) is placed.
  return apiGet('filter-options', rangeParams(range)).then(
    (opts) => start(pageOptionsHtml(pageChoices(opts))),
    (err) => {
      if (isStale(err)) return;
      if (isAuthError(err)) handleApiError(err);
      else return start('<option value="/">/</option>');
    },
  );
}
