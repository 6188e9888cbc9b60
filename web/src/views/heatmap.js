// The click heatmap view: page select, the painted canvas with its hotspot
// tooltip, and the table of the page's most clicked elements.
import { state } from '../state.js';
import { apiGet, isStale } from '../api.js';
import { setLoading } from '../screens.js';
import {
  paintHeatmap, hitHotspot, tipPlacement, buildTip, pageChoices, pageOptionsHtml,
  heatmapCardHtml, noDataHtml, FAILED_HTML,
} from './heatmap-model.js';

const WAIT = '<p class="tgl-field-hint" style="padding:16px 0">Loading\u2026</p>';

export function drawCanvas(canvas, hotspots) {
  const ctx = canvas.getContext('2d');
  if (ctx) paintHeatmap(ctx, canvas.width, canvas.height, hotspots);
}

export function bindHotspotTooltip(canvas, hotspots) {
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
  container.innerHTML = '<div class="tgl-chart-card"><h3>Click Heatmap</h3>'
    + '<div class="tgl-hm-picker"><label class="tgl-hm-picker-label" for="tgl-hm-page">Page:</label>'
    + '<select id="tgl-hm-page"><option value="/">Loading\u2026</option></select></div></div>'
    + '<div id="tgl-hm-results"></div>';
  const select = container.querySelector('#tgl-hm-page');
  const results = container.querySelector('#tgl-hm-results');
  // Only the newest page's answers paint: a slow answer for a page the user
  // has already left must not replace the current one.
  let seq = 0;

  function loadHeatmap() {
    if (!results.isConnected) return;
    const page = (select && select.value) || '/';
    results.innerHTML = WAIT;
    const mine = ++seq;
    const current = () => mine === seq && results.isConnected;
    Promise.all([
      apiGet('heatmap', { period: state.period, page }),
      apiGet('clicks', { period: state.period, page }),
    ]).then(([hm, ck]) => {
      if (!current()) return;
      const hotspots = Array.isArray(hm) ? hm : [];
      const clicks = Array.isArray(ck && ck.clicks) ? ck.clicks : [];
      if (!hotspots.length && !clicks.length) {
        results.innerHTML = noDataHtml(page);
        return;
      }
      results.innerHTML = heatmapCardHtml(page, hotspots, clicks);
      const canvas = results.querySelector('#c-heatmap');
      drawCanvas(canvas, hotspots);
      bindHotspotTooltip(canvas, hotspots);
    }, (err) => {
      if (!isStale(err) && current()) results.innerHTML = FAILED_HTML;
    });
  }

  function start(optionsHtml) {
    select.innerHTML = optionsHtml;
    select.addEventListener('change', loadHeatmap);
    setLoading(false);
    loadHeatmap();
  }

  apiGet('filter-options', { period: state.period }).then(
    (opts) => start(pageOptionsHtml(pageChoices(opts))),
    (err) => { if (!isStale(err)) start('<option value="/">/</option>'); },
  );
}
