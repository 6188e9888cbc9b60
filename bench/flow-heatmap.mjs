#!/usr/bin/env node
// Render cost of the two heaviest views in Chromium, with large answers:
//   - the user flow's path explorer for 5 steps × 300 nodes (first display,
//     which cascades through every column, and a click that re-cascades);
//   - the click heatmap canvas painted with 10,000 hotspots, beside the same
//     circles in a flat colour (the floor) and the drawing the view used
//     before, one radial gradient per hotspot, whose pixels it must match;
//   - the whole heatmap view with 10,000 and 100,000 hotspots until painted,
//     and the longest frame while it paints (the page must not freeze).
// The real view modules are bundled with the REST client and app state
// swapped for in-page stand-ins that answer from generated data, so the
// figures are pure rendering (markup, DOM, layout, canvas), no network.
// Figures, not pass/fail: prints medians and the spread over the runs.
//
//   node bench/flow-heatmap.mjs [--runs N] [--json]
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { flag, runs, stats, launchChromium, originPage, SMOKE } from './lib.mjs';
import os from 'node:os';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = runs(15);
const AS_JSON = flag('--json');

const STEPS = 5;
const NODES = 300;
const FANOUT = 12;
const HOTSPOTS = 10000;
const MANY = 100000;
const MANY_RUNS = SMOKE ? 1 : 5;

// The one stand-in: the read the views make answers from generated data in
// the page. Everything else the client module exports stays the real thing,
// so the stand-in cannot fall behind the module it replaces.
const STUB_API = `
export * from 'bench-real-api';
export function readReported(site, endpoint, params) {
  return Promise.resolve(globalThis.__benchAnswer(endpoint, params));
}
`;

const ENTRY = `
import { renderUserFlow } from './web/src/views/userflow.js';
import { renderHeatmap } from './web/src/views/heatmap.js';
import { paintHeatmap } from './web/src/views/heatmap-model.js';
import { openContext, runDrawing } from './web/src/view-context.js';
import { chartLibrary } from './web/src/charts.js';
// A drawing of the view in the box, as the router hands it in.
const draw = (render, box, view) => runDrawing(openContext({
  container: box, view, site: { id: 'bench', siteUrl: 'https://bench.example', credentials: 'dTpw' },
  range: { period: '30d' },
}), (ctx) => render(box, ctx));
globalThis.__bench = {
  renderUserFlow: (box) => draw(renderUserFlow, box, 'user-flow'),
  renderHeatmap: (box) => draw(renderHeatmap, box, 'heatmap'),
  paintHeatmap,
  // A drawing's reads wait for the charts library: it is asked for once,
  // before any figure (neither view draws a chart, so none is served here).
  chartsAsked: chartLibrary(),
};
`;

async function bundle() {
  const realApi = path.join(here, '..', 'web', 'src', 'api.js');
  const stubs = {
    name: 'bench-stubs',
    setup(b) {
      b.onResolve({ filter: /^bench-real-api$/ }, () => ({ path: realApi }));
      b.onResolve({ filter: /(^|\/)api\.js$/ }, () => ({ path: 'api.js', namespace: 'bench-stub' }));
      b.onLoad({ filter: /.*/, namespace: 'bench-stub' }, () => ({
        contents: STUB_API, loader: 'js', resolveDir: path.dirname(realApi),
      }));
    },
  };
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: path.join(here, '..'), loader: 'js' },
    bundle: true, format: 'iife', write: false, plugins: [stubs], logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// Generated in the page so the answers never cross the protocol as JSON.
function pageData({ STEPS, NODES, FANOUT, HOTSPOTS, MANY }) {
  let seed = 7;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pages = Array.from({ length: NODES }, (_, i) => `/section-${i % 17}/page-${i}/`);
  const steps = {};
  const links = [];
  for (let s = 1; s <= STEPS; s++) {
    steps[s] = pages.map((page) => ({ page, sessions: 1 + Math.floor(rand() * 5000 / s) }));
    steps[s].push({ page: '(exit)', sessions: Math.floor(rand() * 900) });
    if (s === STEPS) continue;
    for (const from of pages) {
      for (let k = 0; k < FANOUT; k++) {
        const to = k === 0 ? '(exit)' : pages[Math.floor(rand() * NODES)];
        links.push({ step: s, from, to, count: 1 + Math.floor(rand() * 400) });
      }
    }
  }
  const flow = { steps, links, total_sessions: 250000 };
  const hotspots = (n) => Array.from({ length: n }, (_, i) => ({
    x: rand() * 100, y: rand() * 100, weight: 1 + Math.floor(rand() * 300),
    elements: i % 50 === 0 ? [{ text: 'Add to cart', tag: 'button', count: 3 }] : [],
  }));
  const heatmap = hotspots(HOTSPOTS);
  const clicks = pages.slice(0, 40).map((p, i) => ({ element_text: `Link ${i}`, href_value: p, element_tag: 'a', count: 400 - i }));
  const answers = {
    'user-flow/sources': { sources: ['direct', 'google', 'newsletter'] },
    'filter-options': { pages, heatmap_pages: pages.slice(0, 20) },
    'user-flow': flow,
    clicks: { clicks },
  };
  globalThis.__benchAnswer = (endpoint) => (endpoint === 'heatmap' ? globalThis.__benchHeatmap : answers[endpoint]);
  globalThis.__benchHotspots = heatmap;
  globalThis.__benchMany = hotspots(MANY);
  return { links: links.length, nodes: STEPS * (NODES + 1) };
}

// Each measure runs inside the page and returns milliseconds.
async function measureFlowFirst() {
  const box = document.getElementById('box');
  box.textContent = '';
  const t0 = performance.now();
  __bench.renderUserFlow(box);
  for (let i = 0; i < 50 && !box.querySelector('.tgl-explorer-col:last-child .tgl-explorer-item'); i++) {
    await Promise.resolve();
  }
  void box.offsetHeight;
  const ms = performance.now() - t0;
  if (box.querySelectorAll('.tgl-explorer-col').length !== 5) throw new Error('explorer did not render');
  return ms;
}

function measureFlowClick() {
  const items = document.querySelectorAll('.tgl-explorer-col:first-child .tgl-explorer-item.is-clickable');
  const item = items[items.length - 1];
  const t0 = performance.now();
  item.click();
  void document.body.offsetHeight;
  return performance.now() - t0;
}

// The view's painter on the whole list at once, its glow images made afresh.
function measureHeatmapPaint() {
  const canvas = document.createElement('canvas');
  canvas.width = 540;
  canvas.height = 756;
  document.body.appendChild(canvas);
  const blank = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
  const t0 = performance.now();
  __bench.paintHeatmap(canvas.getContext('2d'), 540, 756, __benchHotspots, blank);
  canvas.getContext('2d').getImageData(270, 378, 1, 1); // wait for the raster work
  const ms = performance.now() - t0;
  canvas.remove();
  return ms;
}

// Floors measured in the same run, for ratios that survive a busy machine:
// the explorer's final markup set in one go, and the same circles in one
// flat colour instead of a radial gradient each.
function measureFlowMarkupOnly() {
  const box = document.getElementById('box');
  const html = box.innerHTML;
  box.textContent = '';
  const t0 = performance.now();
  box.innerHTML = html;
  void box.offsetHeight;
  return performance.now() - t0;
}

function measureFlatCircles() {
  const canvas = document.createElement('canvas');
  canvas.width = 540;
  canvas.height = 756;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  const hs = __benchHotspots;
  const maxW = hs.reduce((m, h) => Math.max(m, h.weight), 0);
  const t0 = performance.now();
  ctx.fillStyle = '#111c2b';
  ctx.fillRect(0, 0, 540, 756);
  ctx.fillStyle = 'rgba(232,83,42,0.5)';
  for (const h of hs) {
    ctx.beginPath();
    ctx.arc(h.x / 100 * 540, h.y / 100 * 756, Math.max(18, Math.round(h.weight / maxW * 64)), 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.getImageData(270, 378, 1, 1);
  const ms = performance.now() - t0;
  canvas.remove();
  return ms;
}

// The drawing the view used before: one radial gradient per hotspot.
function gradientDrawing(ctx, hs) {
  const anchors = [[74, 144, 184], [74, 192, 255], [144, 220, 0], [245, 197, 24], [232, 83, 42]];
  const colour = (t, a) => {
    const q = Math.min(3, Math.floor(t / 0.25));
    const f = (t - q * 0.25) / 0.25;
    return `rgba(${anchors[q].map((v, i) => Math.round(v + (anchors[q + 1][i] - v) * f)).join(',')},${a})`;
  };
  const maxW = hs.reduce((m, h) => Math.max(m, h.weight), 0);
  for (const h of hs) {
    const t = h.weight / maxW;
    const px = (h.x / 100) * 540;
    const py = (h.y / 100) * 756;
    const r = Math.max(18, Math.round(t * 64));
    const g = ctx.createRadialGradient(px, py, 0, px, py, r);
    g.addColorStop(0, colour(t, 0.92));
    g.addColorStop(0.5, colour(t, 0.45));
    g.addColorStop(1, colour(t, 0));
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(px, py, r, 0, Math.PI * 2);
    ctx.fill();
  }
}

function measureGradients() {
  const canvas = document.createElement('canvas');
  canvas.width = 540;
  canvas.height = 756;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  const t0 = performance.now();
  ctx.fillStyle = '#111c2b';
  ctx.fillRect(0, 0, 540, 756);
  gradientDrawing(ctx, __benchHotspots);
  ctx.getImageData(270, 378, 1, 1);
  const ms = performance.now() - t0;
  canvas.remove();
  return ms;
}

// The view's pixels against one gradient per hotspot (background, guides and
// labels drawn by the view's own painter under both).
function comparePixels() {
  const blank = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
  const view = blank(540, 756).getContext('2d');
  const before = blank(540, 756).getContext('2d');
  __bench.paintHeatmap(view, 540, 756, __benchHotspots, blank);
  __bench.paintHeatmap(before, 540, 756, [], blank);
  gradientDrawing(before, __benchHotspots);
  const a = view.getImageData(0, 0, 540, 756).data;
  const b = before.getImageData(0, 0, 540, 756).data;
  let max = 0;
  let over5 = 0;
  let sum = 0;
  let signed = 0;
  for (let i = 0; i < a.length; i++) {
    if (i % 4 === 3) continue;
    const d = a[i] - b[i];
    max = Math.max(max, Math.abs(d));
    if (Math.abs(d) > 5) over5++;
    sum += Math.abs(d);
    signed += d;
  }
  const n = (a.length / 4) * 3;
  return { max, over5Share: over5 / n, mean: sum / n, meanSigned: signed / n };
}

// The whole view until its canvas is painted (no aria-busy left on it), and
// the longest gap between two frames meanwhile: what a user feels as a freeze.
async function viewUntilPainted(hotspots) {
  const box = document.getElementById('box');
  box.textContent = '';
  globalThis.__benchHeatmap = hotspots;
  const frames = [];
  let watching = true;
  const tick = () => {
    frames.push(performance.now());
    if (watching) requestAnimationFrame(tick);
  };
  const t0 = performance.now();
  requestAnimationFrame(tick);
  __bench.renderHeatmap(box);
  for (let i = 0; i < 50 && !box.querySelector('#c-heatmap'); i++) await Promise.resolve();
  const canvas = box.querySelector('#c-heatmap');
  if (!canvas) throw new Error('heatmap did not render');
  if (canvas.hasAttribute('aria-busy')) {
    await new Promise((resolve) => {
      const mo = new MutationObserver(() => {
        if (!canvas.hasAttribute('aria-busy')) {
          mo.disconnect();
          resolve();
        }
      });
      mo.observe(canvas, { attributes: true, attributeFilter: ['aria-busy'] });
    });
  }
  canvas.getContext('2d').getImageData(0, 0, 1, 1);
  void box.offsetHeight;
  const ms = performance.now() - t0;
  // One more frame, so that the last slice's own frame is counted too.
  await new Promise((r) => requestAnimationFrame(r));
  watching = false;
  let gap = frames.length ? frames[0] - t0 : performance.now() - t0;
  for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
  return { ms, gap };
}

async function measureHeatmapView() {
  const { ms, gap } = await viewUntilPainted(__benchHotspots);
  return { 'heatmap view, until painted': ms, '  longest frame while painting 10,000': gap };
}

async function measureManyView() {
  const { ms, gap } = await viewUntilPainted(__benchMany);
  return { 'heatmap view, 100,000 hotspots, until painted': ms, '  longest frame while painting 100,000': gap };
}

async function main() {
  const code = await bundle();
  const browser = await launchChromium();
  try {
    // A page of its own origin: the real state module reads storage.
    const page = await originPage(browser, '<!doctype html><meta charset="utf-8"><div id="box"></div>');
    await page.addStyleTag({ path: path.join(here, '..', 'web', 'styles', '35-userflow.css') });
    await page.addStyleTag({ path: path.join(here, '..', 'web', 'styles', '36-heatmap.css') });
    await page.addScriptTag({ content: code });
    // Helpers the measures share, as page globals.
    await page.addScriptTag({ content: `${gradientDrawing}\n${viewUntilPainted}` });
    const size = await page.evaluate(pageData, { STEPS, NODES, FANOUT, HOTSPOTS, MANY });

    // The measures take turns run by run, so a burst of load elsewhere on
    // the machine spreads over all of them instead of skewing one.
    // A measure returns its milliseconds, or an object of named figures.
    // The 100,000-hotspot view takes about a second a run, so it runs fewer.
    const measures = [
      ['user-flow explorer, first display', measureFlowFirst],
      ['  floor: its final markup set at once', measureFlowMarkupOnly],
      ['user-flow explorer, click re-cascade', measureFlowClick],
      ['heatmap canvas paint (10,000 hotspots)', measureHeatmapPaint],
      ['  floor: same circles, flat colour', measureFlatCircles],
      ['  before: one radial gradient each', measureGradients],
      ['heatmap view', measureHeatmapView],
      ['heatmap view, 100,000', measureManyView, MANY_RUNS],
    ];
    const samples = {};
    await page.evaluate(() => __bench.chartsAsked);
    for (let i = -1; i < RUNS; i++) {
      for (const [name, fn, runs = RUNS] of measures) {
        if (i >= runs) continue;
        if (name.includes('floor: its') || name.includes('click')) await page.evaluate(measureFlowFirst);
        const got = await page.evaluate(fn);
        if (i < 0) continue; // run -1 warms up
        for (const [k, ms] of Object.entries(typeof got === 'number' ? { [name]: got } : got)) {
          (samples[k] ||= []).push(ms);
        }
      }
    }
    const figures = Object.fromEntries(Object.entries(samples).map(([k, xs]) => [k, stats(xs)]));
    const pixels = await page.evaluate(comparePixels);
    const ratio = (a, b) => figures[a].median / figures[b].median;
    const ratios = {
      'explorer first display / its markup alone': ratio('user-flow explorer, first display', '  floor: its final markup set at once'),
      'heatmap paint / flat circles (goal 1.5)': ratio('heatmap canvas paint (10,000 hotspots)', '  floor: same circles, flat colour'),
      'one gradient per hotspot (before) / flat circles': ratio('  before: one radial gradient each', '  floor: same circles, flat colour'),
    };
    const report = {
      bench: 'flow-heatmap',
      browser: `chromium ${browser.version()} headless, --disable-gpu`,
      data: `${STEPS} steps × ${NODES} nodes (+ exit), ${size.links} links; ${HOTSPOTS} and ${MANY} hotspots`,
      load: os.loadavg()[0].toFixed(1),
      figures,
      ratios,
      pixels,
    };
    if (AS_JSON) {
      console.log(JSON.stringify(report, null, 2));
    } else {
      console.log(`${report.bench}: ${report.browser}\n  data: ${report.data}`);
      for (const [name, s] of Object.entries(figures)) {
        console.log(`  ${name.padEnd(42)} median ${s.median.toFixed(1)} ms  (p10 ${s.p10.toFixed(1)}, p90 ${s.p90.toFixed(1)}, ${s.runs} runs)`);
      }
      for (const [name, r] of Object.entries(ratios)) console.log(`  ratio ${name}: ${r.toFixed(2)}`);
      console.log(`  heatmap pixels against one gradient per hotspot: largest channel difference ${pixels.max}, `
        + `${(pixels.over5Share * 100).toFixed(2)} % of channel values more than 5 off, `
        + `mean difference ${pixels.mean.toFixed(2)} (signed ${pixels.meanSigned.toFixed(2)}) of 255`);
      console.log(`  machine load average (1 min) at the end: ${report.load}`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
