#!/usr/bin/env node
// Render cost of the two heaviest views in Chromium, with large answers:
//   - the user flow's path explorer for 5 steps × 300 nodes (first display,
//     which cascades through every column, and a click that re-cascades);
//   - the click heatmap canvas painted with 10,000 hotspots.
// The real view modules are bundled with the REST client and app state
// swapped for in-page stand-ins that answer from generated data, so the
// figures are pure rendering (markup, DOM, layout, canvas), no network.
// Figures, not pass/fail: prints medians and the spread over the runs.
//
//   node bench/flow-heatmap.mjs [--runs N] [--json]
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import os from 'node:os';

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const RUNS = Number(argv[argv.indexOf('--runs') + 1]) || 15;
const AS_JSON = argv.includes('--json');

const STEPS = 5;
const NODES = 300;
const FANOUT = 12;
const HOTSPOTS = 10000;

// The stand-ins: the view modules import these by their relative names.
const STUB_STATE = 'export const state = { period: "30d" };';
const STUB_API = `
export function apiGet(endpoint, params) {
  return Promise.resolve(globalThis.__benchAnswer(endpoint, params));
}
export function handleApiError(err) { globalThis.__benchError = String(err); }
export function setLoading() {}
export function isStale() { return false; }
`;

const ENTRY = `
import { renderUserFlow } from './web/src/views/userflow.js';
import { renderHeatmap, drawCanvas } from './web/src/views/heatmap.js';
globalThis.__bench = { renderUserFlow, renderHeatmap, drawCanvas };
`;

async function bundle() {
  const stubs = {
    name: 'bench-stubs',
    setup(b) {
      b.onResolve({ filter: /(^|\/)(state|api)\.js$/ }, (args) => ({
        path: path.basename(args.path), namespace: 'bench-stub',
      }));
      b.onLoad({ filter: /.*/, namespace: 'bench-stub' }, (args) => ({
        contents: args.path === 'state.js' ? STUB_STATE : STUB_API, loader: 'js',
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
function pageData({ STEPS, NODES, FANOUT, HOTSPOTS }) {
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
  const heatmap = Array.from({ length: HOTSPOTS }, (_, i) => ({
    x: rand() * 100, y: rand() * 100, weight: 1 + Math.floor(rand() * 300),
    elements: i % 50 === 0 ? [{ text: 'Add to cart', tag: 'button', count: 3 }] : [],
  }));
  const clicks = pages.slice(0, 40).map((p, i) => ({ element_text: `Link ${i}`, href_value: p, element_tag: 'a', count: 400 - i }));
  const answers = {
    'user-flow/sources': { sources: ['direct', 'google', 'newsletter'] },
    'filter-options': { pages, heatmap_pages: pages.slice(0, 20) },
    'user-flow': flow,
    heatmap,
    clicks: { clicks },
  };
  globalThis.__benchAnswer = (endpoint) => answers[endpoint];
  globalThis.__benchHotspots = heatmap;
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

function measureHeatmapPaint() {
  const canvas = document.createElement('canvas');
  canvas.width = 540;
  canvas.height = 756;
  document.body.appendChild(canvas);
  const t0 = performance.now();
  __bench.drawCanvas(canvas, __benchHotspots);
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

async function measureHeatmapView() {
  const box = document.getElementById('box');
  box.textContent = '';
  const t0 = performance.now();
  __bench.renderHeatmap(box);
  for (let i = 0; i < 50 && !box.querySelector('#c-heatmap'); i++) await Promise.resolve();
  box.querySelector('#c-heatmap').getContext('2d').getImageData(0, 0, 1, 1);
  void box.offsetHeight;
  return performance.now() - t0;
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p10: q(0.1), p90: q(0.9), runs: s.length };
};

async function main() {
  const code = await bundle();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await page.setContent('<!doctype html><meta charset="utf-8"><div id="box"></div>');
    await page.addStyleTag({ path: path.join(here, '..', 'web', 'styles', '35-userflow.css') });
    await page.addStyleTag({ path: path.join(here, '..', 'web', 'styles', '36-heatmap.css') });
    await page.addScriptTag({ content: code });
    const size = await page.evaluate(pageData, { STEPS, NODES, FANOUT, HOTSPOTS });

    // The measures take turns run by run, so a burst of load elsewhere on
    // the machine spreads over all of them instead of skewing one.
    const measures = {
      'user-flow explorer, first display': measureFlowFirst,
      '  floor: its final markup set at once': measureFlowMarkupOnly,
      'user-flow explorer, click re-cascade': measureFlowClick,
      'heatmap canvas paint (10,000 hotspots)': measureHeatmapPaint,
      '  floor: same circles, flat colour': measureFlatCircles,
      'heatmap view, whole render': measureHeatmapView,
    };
    const samples = Object.fromEntries(Object.keys(measures).map((k) => [k, []]));
    for (let i = -1; i < RUNS; i++) {
      for (const [name, fn] of Object.entries(measures)) {
        if (name.includes('floor: its') || name.includes('click')) await page.evaluate(measureFlowFirst);
        const ms = await page.evaluate(fn);
        if (i >= 0) samples[name].push(ms); // run -1 warms up
      }
    }
    const figures = Object.fromEntries(Object.entries(samples).map(([k, xs]) => [k, stats(xs)]));
    const ratio = (a, b) => figures[a].median / figures[b].median;
    const ratios = {
      'explorer first display / its markup alone': ratio('user-flow explorer, first display', '  floor: its final markup set at once'),
      'gradient hotspots / flat circles': ratio('heatmap canvas paint (10,000 hotspots)', '  floor: same circles, flat colour'),
    };
    const report = {
      bench: 'flow-heatmap',
      browser: `chromium ${browser.version()} headless, --disable-gpu`,
      data: `${STEPS} steps × ${NODES} nodes (+ exit), ${size.links} links; ${HOTSPOTS} hotspots`,
      load: os.loadavg()[0].toFixed(1),
      figures,
      ratios,
    };
    if (AS_JSON) {
      console.log(JSON.stringify(report, null, 2));
    } else {
      console.log(`${report.bench}: ${report.browser}\n  data: ${report.data}`);
      for (const [name, s] of Object.entries(figures)) {
        console.log(`  ${name.padEnd(42)} median ${s.median.toFixed(1)} ms  (p10 ${s.p10.toFixed(1)}, p90 ${s.p90.toFixed(1)}, ${s.runs} runs)`);
      }
      for (const [name, r] of Object.entries(ratios)) console.log(`  ratio ${name}: ${r.toFixed(2)}`);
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
