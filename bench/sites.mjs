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
import { option, flag, runs, stats, launchChromium, originPage } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..');
const RUNS = runs(30);
const SITES = option('--sites', 25);
const AS_JSON = flag('--json');
const GOAL_MS = 50;

const ENTRY = `
import { state } from './web/src/state.js';
import { renderSites } from './web/src/views/sites.js';
import { openContext, runDrawing } from './web/src/view-context.js';
globalThis.__bench = { state, renderSites, openContext, runDrawing };
`;

async function bundle() {
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', write: false, logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// In the page: the sites, and a fetch that answers every overview read at
// once (30 days, or the 30 before for the previous window). The warm-up run
// fills the memory cache through the real read path, so the measured runs
// draw from memory, as on a second opening.
function pageData(count) {
  const { state } = __bench;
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
    credentials: btoa('u:p'),
  }));
  const answers = new Map();
  for (const site of state.sites) {
    answers.set(site.siteUrl + '|cur', answer(14)); // 2025-02-14 … 2025-03-15
    answers.set(site.siteUrl + '|prev', answer(-16));
  }
  globalThis.fetch = async (url) => {
    const u = new URL(String(url));
    const data = answers.get(u.origin + (u.searchParams.get('date_from') ? '|prev' : '|cur'));
    if (!data) throw new TypeError('Failed to fetch');
    return new Response(JSON.stringify({ ok: true, data }), { headers: { 'Content-Type': 'application/json' } });
  };
}

async function measure(count) {
  const box = document.getElementById('tgl-view-sites');
  box.innerHTML = '';
  void box.offsetHeight;
  const t0 = performance.now();
  const site = __bench.state.sites[0];
  const ctx = __bench.openContext({ container: box, view: 'sites', site, range: { period: '30d' } });
  await __bench.runDrawing(ctx, (c) => __bench.renderSites(box, c));
  void box.offsetHeight;
  const ms = performance.now() - t0;
  const rows = box.querySelectorAll('tr[data-site-id][data-status="ok"] .tgl-kpi-delta').length;
  if (rows < count) throw new Error(`only ${rows} deltas drawn for ${count} sites: ` + box.innerText.slice(0, 400));
  return ms;
}

async function main() {
  const code = await bundle();
  const browser = await launchChromium();
  try {
    const page = await originPage(browser, '<!doctype html><meta charset="utf-8"><section id="tgl-view-sites"></section>');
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
