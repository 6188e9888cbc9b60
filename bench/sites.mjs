#!/usr/bin/env node
// Render cost of the All Sites view in Chromium with 25 connected sites whose
// answers (the period and the one before it) are all in the memory cache, as
// on a second opening. The real module is bundled with the real state and
// site client; nothing goes over the network. Goal: 25 sites ≤ 50 ms from
// the call to the table laid out. Figures, not pass/fail: medians and spread.
//
//   node bench/sites.mjs [--runs N] [--sites N] [--json]
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..');
const argv = process.argv.slice(2);
const arg = (name, def) => (argv.includes(name) ? Number(argv[argv.indexOf(name) + 1]) || def : def);
const RUNS = arg('--runs', 30);
const SITES = arg('--sites', 25);
const AS_JSON = argv.includes('--json');
const GOAL_MS = 50;

const ENTRY = `
import { state } from './web/src/state.js';
import { siteAddress } from './web/src/site-client.js';
import { renderSites } from './web/src/views/sites.js';
globalThis.__bench = { state, siteAddress, renderSites };
`;

async function bundle() {
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', write: false, logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// In the page: the sites and their cached answers, 30 days and the 30 before.
function pageData(count) {
  const { state, siteAddress } = __bench;
  let seed = 7;
  const n = (max) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return 1 + Math.floor((seed / 2147483648) * max);
  };
  const days = (from) => Array.from({ length: 30 }, (_, i) => {
    const d = new Date(Date.UTC(2025, 1, from + i));
    return { day: d.toISOString().slice(0, 10), views: n(900) };
  });
  const answer = (from) => ({
    pageviews: n(90000), sessions: n(30000), avg_time: n(400), bounce_rate: n(900) / 10, daily: days(from),
  });
  state.period = '30d';
  state.sites = Array.from({ length: count }, (_, i) => ({
    id: 'site-' + i, label: 'Site number ' + i, siteUrl: `https://site-${i}.example.com`,
    credentials: { user: 'u', password: 'p' },
  }));
  for (const site of state.sites) {
    const cur = answer(14); // 2025-02-14 … 2025-03-15
    state.cache[siteAddress(site, 'overview', { period: '30d' })] = cur;
    state.cache[siteAddress(site, 'overview', { period: 'custom', date_from: '2025-01-15', date_to: '2025-02-13' })] = answer(-16);
  }
}

async function measure(count) {
  const box = document.getElementById('tgl-view-sites');
  box.innerHTML = '';
  void box.offsetHeight;
  const t0 = performance.now();
  await __bench.renderSites(box);
  void box.offsetHeight;
  const ms = performance.now() - t0;
  const rows = box.querySelectorAll('tr[data-site-id][data-status="ok"] .tgl-kpi-delta').length;
  if (rows < count) throw new Error(`only ${rows} deltas drawn for ${count} sites`);
  return ms;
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
    await page.setContent('<!doctype html><meta charset="utf-8"><section id="tgl-view-sites"></section>');
    for (const sheet of ['00-base.css', '30-views.css', '70-compare.css']) {
      await page.addStyleTag({ path: path.join(root, 'web', 'styles', sheet) });
    }
    await page.addScriptTag({ content: code });
    await page.evaluate(pageData, SITES);
    await page.evaluate(measure, SITES); // warm-up
    const xs = [];
    for (let i = 0; i < RUNS; i++) xs.push(await page.evaluate(measure, SITES));
    const figures = stats(xs);
    const report = {
      bench: 'all sites',
      browser: `chromium ${browser.version()} headless, --disable-gpu`,
      data: `${SITES} sites from the memory cache (30 days and the 30 before)`,
      goal_ms: GOAL_MS,
      figures,
    };
    if (AS_JSON) {
      console.log(JSON.stringify(report, null, 2));
    } else {
      console.log(`${report.bench}: ${report.browser}\n  data: ${report.data}`);
      console.log(`  median ${figures.median.toFixed(1)} ms (p10 ${figures.p10.toFixed(1)}, p90 ` +
        `${figures.p90.toFixed(1)}; goal ≤ ${GOAL_MS} ms; ${figures.runs} runs)`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
