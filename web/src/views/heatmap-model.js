// Pure logic of the click heatmap: colours, geometry, hit testing, tooltip
// placement and markup. The painter takes a 2D context, a maker of blank
// canvases and, to spread its work over frames, a clock and a frame
// scheduler, so it runs on any canvas (page or benchmark) and under Node
// without touching the document.
import { esc, fmt } from '../format.js';
import { t, tHtml, plural } from '../i18n.js';

const HM_W = 540;
const HM_H = 756;
// Vertical distances are scaled by the bitmap's aspect so that a round glow
// on screen is also round for hit testing.
const ASPECT = HM_W / HM_H;
const HIT_RADIUS = 5.5;
const TIP_W = 224;
const LABEL_FONT = '10px -apple-system,BlinkMacSystemFont,sans-serif';

// Anchor colours of the four quarters of the scale, calm blue to red.
const ANCHORS = [[74, 144, 184], [74, 192, 255], [144, 220, 0], [245, 197, 24], [232, 83, 42]];

// The scale's colour at t as whole [r, g, b] channels.
function heatRgb(t) {
  const v = Math.min(1, Math.max(0, Number(t) || 0));
  const q = Math.min(3, Math.floor(v / 0.25));
  const pos = (v - q * 0.25) / 0.25;
  const from = ANCHORS[q];
  const to = ANCHORS[q + 1];
  return from.map((c, i) => Math.round(c + (to[i] - c) * pos));
}

export function heatColour(t, alpha) {
  const [r, g, b] = heatRgb(t);
  return `rgba(${r},${g},${b},${alpha})`;
}

export function hotspotRadius(t) {
  return Math.max(18, Math.round(t * 64));
}

// Coordinates must be real numbers (or numeric strings); anything else is
// not a position and the hotspot is neither drawn nor hit.
function coord(v) {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

// Weight for scaling: missing, zero or unusable counts as 1.
function scaleWeight(h) {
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

// The canvas without hotspots: background, depth guides, fold line, labels.
export function paintBackground(ctx, W, H) {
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
  ctx.fillText(t('heatmap.canvas.aboveFold'), 6, foldY - 4);

  ctx.textAlign = 'right';
  ctx.fillStyle = 'rgba(255,255,255,0.22)';
  for (const f of [0, 0.25, 0.5, 0.75, 1]) {
    const y = f === 1 ? Math.round(H) - 3 : Math.round(f * H) + 11;
    ctx.fillText(`${f * 100}%`, W - 4, Math.max(11, y));
  }
  ctx.textAlign = 'left';
}

// One glow: a circle of radius r around (cx, cy) filled with a radial
// gradient of the colour rgb, fading from 0.92 through 0.45 to nothing.
function paintGlow(ctx, cx, cy, r, rgb) {
  const [red, green, blue] = rgb;
  const colour = (a) => `rgba(${red},${green},${blue},${a})`;
  const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, r);
  g.addColorStop(0, colour(0.92));
  g.addColorStop(0.5, colour(0.45));
  g.addColorStop(1, colour(0));
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fill();
}

// A gradient per hotspot is several times dearer to fill than a flat circle,
// so each glow is painted once per colour and radius into a small image
// (makeCanvas(w, h) gives a blank canvas) and copied from there. The image is
// 2r + 2 pixels square with the glow centred on a pixel corner, and it is
// copied at whole pixels, which keeps the copy on the plain fast path: a
// hotspot's centre moves by at most half a pixel.
function createGlowSprites(makeCanvas) {
  const made = new Map();
  return function glowSprite(rgb, r) {
    const key = `${rgb}/${r}`;
    let sprite = made.get(key);
    if (!sprite) {
      sprite = makeCanvas(2 * r + 2, 2 * r + 2);
      paintGlow(sprite.getContext('2d'), r + 1, r + 1, r, rgb);
      made.set(key, sprite);
    }
    return sprite;
  };
}

// How many hotspots are painted between two checks of the time budget: the
// clock is read that rarely, and every slice paints at least this many.
const SLICE_STEP = 16;

// Paints the hotspots in list order (later ones over earlier ones), as many
// at a time as the caller lets it: paint(more) goes on while more() is true,
// asking every SLICE_STEP hotspots, and returns true once all are painted.
export function hotspotPainter(ctx, W, H, hotspots, makeCanvas) {
  const maxW = hotspots.reduce((m, h) => Math.max(m, scaleWeight(h)), 0);
  const glowSprite = createGlowSprites(makeCanvas);
  // Weights repeat a lot; colour and radius are worked out once per weight.
  const looks = new Map();
  const look = (w) => {
    let l = looks.get(w);
    if (!l) {
      const t = w / maxW;
      const r = hotspotRadius(t);
      l = { r, sprite: glowSprite(heatRgb(t), r) };
      looks.set(w, l);
    }
    return l;
  };
  let next = 0;
  const paintOne = (h) => {
    const px = (coord(h && h.x) / 100) * W;
    const py = (coord(h && h.y) / 100) * H;
    if (Number.isNaN(px) || Number.isNaN(py)) return;
    const { r, sprite } = look(scaleWeight(h));
    ctx.drawImage(sprite, Math.round(px) - r - 1, Math.round(py) - r - 1);
  };
  return {
    total: hotspots.length,
    get painted() { return next; },
    paint(more = () => true) {
      while (next < hotspots.length) {
        const end = Math.min(hotspots.length, next + SLICE_STEP);
        for (; next < end; next++) paintOne(hotspots[next]);
        if (next < hotspots.length && !more()) return false;
      }
      return true;
    },
  };
}

// The whole canvas at once.
export function paintHeatmap(ctx, W, H, hotspots, makeCanvas) {
  paintBackground(ctx, W, H);
  hotspotPainter(ctx, W, H, hotspots, makeCanvas).paint();
}

// Runs a painter one slice per frame so that a long hotspot list never holds
// the page: the first slice at once, each next one on nextFrame(fn), and each
// slice stops once budgetMs of now() have passed. onProgress(painted, total)
// follows every slice. Returns {done, cancel}: done resolves true when all
// is painted, false when cancel() stopped it first.
export function paintInFrames(painter, { now, nextFrame, budgetMs, onProgress }) {
  let stopped = false;
  let settle;
  const done = new Promise((resolve) => { settle = resolve; });
  const slice = () => {
    if (stopped) return;
    const until = now() + budgetMs;
    const complete = painter.paint(() => now() < until);
    onProgress(painter.painted, painter.total);
    if (complete) {
      stopped = true;
      settle(true);
    } else {
      nextFrame(slice);
    }
  };
  slice();
  return {
    done,
    cancel() {
      if (stopped) return;
      stopped = true;
      settle(false);
    },
  };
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

// A count shown as fmt writes it, in the plural form its number takes.
const counted = (key, n) => plural(key, Number(n) || 0, { count: fmt(n) });

const tagHtml = (tag) => (tag ? ` <span class="tgl-hm-tag">&lt;${esc(tag)}&gt;</span>` : '');

function cut(text, max) {
  return text.length > max ? `${text.slice(0, max)}\u2026` : text;
}

const trimmed = (v) => (v === null || v === undefined ? '' : String(v).trim());

export function buildTip(h) {
  const head = `<div class="tgl-hm-tip-head">${esc(t('heatmap.tip.head', {
    clicks: counted('heatmap.tip.clicks', h.weight), x: Math.round(coord(h.x)), y: Math.round(coord(h.y)),
  }))}</div>`;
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
    return `<p class="tgl-empty tgl-hm-none">${esc(t('heatmap.clicks.empty'))}</p>`;
  }
  const ref = Number(clicks[0] && clicks[0].count) || 1;
  const rows = clicks.slice(0, 25).map((c) => {
    const label = cut(trimmed(c && c.element_text) || trimmed(c && c.href_value) || '\u2014', 42);
    const count = Number(c && c.count) || 0;
    const bar = Math.round((count / ref) * 100);
    return `<tr><td class="tgl-hm-label">${esc(label)}${tagHtml(c && c.element_tag)}</td>`
      + '<td class="tgl-hm-bar-cell"><div class="tgl-hm-bar-bg">'
      + `<div class="tgl-hm-bar-fill" data-tgl-share="${bar}"></div></div></td>`
      + `<td class="tgl-hm-count">${fmt(count)}</td></tr>`;
  }).join('');
  return `<table class="tgl-hm-table"><thead><tr><th>${esc(t('heatmap.clicks.element'))}</th><th></th>`
    + `<th>${esc(t('heatmap.clicks.clicks'))}</th></tr></thead>`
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
  const interactions = counted('heatmap.card.interactions', total);
  const label = t('heatmap.card.canvasLabel', {
    page, interactions, spots: plural('heatmap.card.spots', hotspots.length),
  });
  return '<div class="tgl-chart-card tgl-hm-card"><div class="tgl-hm-head">'
    + `<span class="tgl-hm-path">${esc(page)}</span>`
    + `<span class="tgl-hm-meta">${esc(interactions)}</span></div>`
    + '<div class="tgl-hm-body"><div class="tgl-hm-canvas-wrap">'
    + `<canvas id="c-heatmap" width="${HM_W}" height="${HM_H}" role="img" aria-label="${esc(label)}"></canvas>`
    + '<div id="tgl-hm-tip" class="tgl-hm-tip" hidden></div>'
    + `<div id="tgl-hm-progress" class="tgl-hm-progress" role="progressbar" aria-label="${esc(t('heatmap.progress.label'))}"`
    + ' aria-valuemin="0" aria-valuemax="100" hidden></div>'
    + `<div class="tgl-hm-legend"><span>${esc(t('heatmap.legend.low'))}</span><span class="tgl-hm-legend-bar"></span>`
    + `<span>${esc(t('heatmap.legend.high'))}</span></div>`
    + `</div><div class="tgl-hm-table-wrap" tabindex="0" role="region" aria-label="${esc(t('heatmap.clicks.region'))}">`
    + `<p class="tgl-hm-table-title">${esc(t('heatmap.clicks.title'))}</p>`
    + `${clickTable(clicks)}</div></div></div>`;
}

// The progress line while a long hotspot list is being painted.
export function paintProgress(painted, total) {
  const pct = total > 0 ? Math.floor((painted / total) * 100) : 100;
  return { pct, text: t('heatmap.progress.text', { pct }) };
}

export function noDataHtml(page) {
  return '<div class="tgl-chart-card tgl-hm-msg">'
    + `<p class="tgl-empty">${tHtml('heatmap.noData', { page: `<code>${esc(page)}</code>` })}</p></div>`;
}

export function failedHtml() {
  return '<div class="tgl-chart-card tgl-hm-msg">'
    + `<p class="tgl-empty">${esc(t('heatmap.failed'))}</p></div>`;
}
