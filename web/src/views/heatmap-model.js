// Pure logic of the click heatmap: colours, geometry, hit testing, tooltip
// placement and markup. The painter takes a 2D context, so it runs on any
// canvas (page or benchmark) without touching the document.
import { esc, fmt } from '../format.js';

export const HM_W = 540;
export const HM_H = 756;
// Vertical distances are scaled by the bitmap's aspect so that a round glow
// on screen is also round for hit testing.
const ASPECT = HM_W / HM_H;
export const HIT_RADIUS = 5.5;
export const TIP_W = 224;
const LABEL_FONT = '10px -apple-system,BlinkMacSystemFont,sans-serif';

// Anchor colours of the four quarters of the scale, calm blue to red.
const ANCHORS = [[74, 144, 184], [74, 192, 255], [144, 220, 0], [245, 197, 24], [232, 83, 42]];

export function heatColour(t, alpha) {
  const v = Math.min(1, Math.max(0, Number(t) || 0));
  const q = Math.min(3, Math.floor(v / 0.25));
  const pos = (v - q * 0.25) / 0.25;
  const from = ANCHORS[q];
  const to = ANCHORS[q + 1];
  const ch = from.map((c, i) => Math.round(c + (to[i] - c) * pos));
  return `rgba(${ch[0]},${ch[1]},${ch[2]},${alpha})`;
}

export function hotspotRadius(t) {
  return Math.max(18, Math.round(t * 64));
}

// Coordinates must be real numbers (or numeric strings); anything else is
// not a position and the hotspot is neither drawn nor hit.
export function coord(v) {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

// Weight for scaling: missing, zero or unusable counts as 1.
export function scaleWeight(h) {
  const w = Number(h && h.weight);
  return Number.isFinite(w) && w > 0 ? w : 1;
}

// Weight for the total: missing counts as 0.
export function totalWeight(hotspots) {
  return hotspots.reduce((s, h) => {
    const w = Number(h && h.weight);
    return s + (Number.isFinite(w) ? w : 0);
  }, 0);
}

export function paintHeatmap(ctx, W, H, hotspots) {
  ctx.fillStyle = '#111c2b';
  ctx.fillRect(0, 0, W, H);

  const hline = (y) => {
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(W, y);
    ctx.stroke();
  };
  ctx.strokeStyle = 'rgba(255,255,255,0.06)';
  ctx.lineWidth = 1;
  for (const p of [0.25, 0.5, 0.75]) hline(Math.round(p * H) + 0.5);

  const foldY = Math.round(0.3 * H) + 0.5;
  ctx.strokeStyle = 'rgba(74,144,184,0.4)';
  ctx.setLineDash([6, 4]);
  hline(foldY);
  ctx.setLineDash([]);
  ctx.font = LABEL_FONT;
  ctx.fillStyle = 'rgba(74,144,184,0.65)';
  ctx.textAlign = 'left';
  ctx.fillText('above fold', 6, foldY - 4);

  ctx.textAlign = 'right';
  ctx.fillStyle = 'rgba(255,255,255,0.22)';
  for (const f of [0, 0.25, 0.5, 0.75, 1]) {
    const y = f === 1 ? Math.round(H) - 3 : Math.round(f * H) + 11;
    ctx.fillText(`${f * 100}%`, W - 4, Math.max(11, y));
  }
  ctx.textAlign = 'left';

  if (!hotspots.length) return;
  const maxW = hotspots.reduce((m, h) => Math.max(m, scaleWeight(h)), 0);
  for (const h of hotspots) {
    const px = (coord(h && h.x) / 100) * W;
    const py = (coord(h && h.y) / 100) * H;
    if (Number.isNaN(px) || Number.isNaN(py)) continue;
    const t = scaleWeight(h) / maxW;
    const r = hotspotRadius(t);
    const g = ctx.createRadialGradient(px, py, 0, px, py, r);
    g.addColorStop(0, heatColour(t, 0.92));
    g.addColorStop(0.5, heatColour(t, 0.45));
    g.addColorStop(1, heatColour(t, 0));
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(px, py, r, 0, Math.PI * 2);
    ctx.fill();
  }
}

// The hotspot nearest to (mx, my), both in percent of the canvas; the first
// listed wins a tie. Returns {hotspot, index, dist} or null.
export function nearestHotspot(hotspots, mx, my) {
  let best = null;
  hotspots.forEach((h, index) => {
    const dx = coord(h && h.x) - mx;
    const dy = (coord(h && h.y) - my) * ASPECT;
    const dist = Math.sqrt(dx * dx + dy * dy);
    if (Number.isNaN(dist)) return;
    if (!best || dist < best.dist) best = { hotspot: h, index, dist };
  });
  return best;
}

export function hitHotspot(hotspots, mx, my) {
  const n = nearestHotspot(hotspots, mx, my);
  return n && n.dist < HIT_RADIUS ? n : null;
}

// Tooltip position inside the canvas box for a pointer at (px, py) box
// pixels: right of and below the pointer, flipped left or up when it would
// come within 4 px of (or cross) the box's right or bottom edge.
export function tipPlacement(px, py, boxW, boxH, tipH) {
  const h = tipH || 100;
  let left = px + 6;
  let top = py + 6;
  if (left + TIP_W > boxW - 4) left = px - 6 - TIP_W;
  if (top + h > boxH - 4) top = py - 6 - h;
  return { left: Math.max(2, left), top: Math.max(2, top) };
}

const plural = (n, word) => `${word}${Number(n) === 1 ? '' : 's'}`;

const tagHtml = (tag) => (tag ? ` <span class="tgl-hm-tag">&lt;${esc(tag)}&gt;</span>` : '');

function cut(text, max) {
  return text.length > max ? `${text.slice(0, max)}\u2026` : text;
}

const trimmed = (v) => (v === null || v === undefined ? '' : String(v).trim());

export function buildTip(h) {
  const head = `<div class="tgl-hm-tip-head">${fmt(h.weight)} ${plural(h.weight, 'click')}`
    + ` \u00b7 (${Math.round(coord(h.x))}%, ${Math.round(coord(h.y))}%)</div>`;
  const elements = Array.isArray(h.elements) ? h.elements : [];
  if (!elements.length) return head;
  const rows = elements.map((e) => {
    const text = cut(trimmed(e && e.text) || '\u2014', 34);
    return `<tr><td>${esc(text)}${tagHtml(e && e.tag)}</td><td>${fmt(e && e.count)}</td></tr>`;
  }).join('');
  return `${head}<table class="tgl-hm-tip-tbl">${rows}</table>`;
}

export function clickTable(clicks) {
  if (!Array.isArray(clicks) || !clicks.length) {
    return '<p class="tgl-empty tgl-hm-none">No element click data for this page.</p>';
  }
  const ref = Number(clicks[0] && clicks[0].count) || 1;
  const rows = clicks.slice(0, 25).map((c) => {
    const label = cut(trimmed(c && c.element_text) || trimmed(c && c.href_value) || '\u2014', 42);
    const count = Number(c && c.count) || 0;
    const bar = Math.round((count / ref) * 100);
    return `<tr><td class="tgl-hm-label">${esc(label)}${tagHtml(c && c.element_tag)}</td>`
      + '<td class="tgl-hm-bar-cell"><div class="tgl-hm-bar-bg">'
      + `<div class="tgl-hm-bar-fill" style="width:${bar}%"></div></div></td>`
      + `<td class="tgl-hm-count">${fmt(count)}</td></tr>`;
  }).join('');
  return '<table class="tgl-hm-table"><thead><tr><th>Element</th><th></th><th>Clicks</th></tr></thead>'
    + `<tbody>${rows}</tbody></table>`;
}

export function pageChoices(opts) {
  const hm = opts && Array.isArray(opts.heatmap_pages) ? opts.heatmap_pages : [];
  const all = opts && Array.isArray(opts.pages) ? opts.pages : [];
  if (hm.length) return hm;
  if (all.length) return all;
  return ['/'];
}

export function pageOptionsHtml(pages) {
  return pages.map((p) => {
    const obj = p && typeof p === 'object';
    return `<option value="${esc(obj ? p.value : p)}">${esc(obj ? p.label : p)}</option>`;
  }).join('');
}

export function heatmapCardHtml(page, hotspots, clicks) {
  const total = totalWeight(hotspots);
  return '<div class="tgl-chart-card tgl-hm-card"><div class="tgl-hm-head">'
    + `<span class="tgl-hm-path">${esc(page)}</span>`
    + `<span class="tgl-hm-meta">${fmt(total)} ${plural(total, 'interaction')}</span></div>`
    + '<div class="tgl-hm-body"><div class="tgl-hm-canvas-wrap">'
    + `<canvas id="c-heatmap" width="${HM_W}" height="${HM_H}"></canvas>`
    + '<div id="tgl-hm-tip" class="tgl-hm-tip" hidden></div>'
    + '<div class="tgl-hm-legend"><span>Low</span><span class="tgl-hm-legend-bar"></span><span>High</span></div>'
    + '</div><div class="tgl-hm-table-wrap"><p class="tgl-hm-table-title">Top Clicked Elements</p>'
    + `${clickTable(clicks)}</div></div></div>`;
}

export function noDataHtml(page) {
  return '<div class="tgl-chart-card tgl-hm-msg">'
    + `<p class="tgl-empty">No click data for <code>${esc(page)}</code> in this period.</p></div>`;
}

export const FAILED_HTML = '<div class="tgl-chart-card tgl-hm-msg">'
  + '<p class="tgl-empty">Could not load heatmap data. Please try again.</p></div>';
