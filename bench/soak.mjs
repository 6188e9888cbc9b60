#!/usr/bin/env node
// Soak: the built app in Chromium against the demo site, its views switched
// round after round as a dashboard left open all day is, and what the page
// holds after a forced garbage collection at the end of each round (CDP):
// DOM nodes, event listeners, Chart.js charts and the JS heap. Two runs: the
// overview and AI Settings in turn, then every view in the nav in turn.
// A view that leaks shows as nodes or listeners growing with the rounds; the
// figures to read are the first round beside the last and the growth a round.
// Figures, not pass/fail.
//
//   node bench/soak.mjs [--rounds N] [--web DIR] [--only pair|all] [--views a,b,...] [--smoke]
//
// --views: those views in turn instead (to find which one grows); --smoke:
// two rounds (the first fills what then stays, the second shows growth).
import os from 'node:os';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { startWebServer } from '../tools/serve-web.mjs';
import { startDemoSite } from '../tools/demo-site/server.mjs';
import { newAppPage, DEMO_NOW } from '../tests/e2e/harness.mjs';
import { addDemoSite, viewSettled } from '../tests/e2e/flows.mjs';
import { option, SMOKE, launchChromium } from './lib.mjs';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const ROUNDS = option('--rounds', SMOKE ? 2 : 20);
const ONLY = option('--only', '');
const VIEWS = option('--views', '');

function webRoot() {
  const given = option('--web', process.env.TGL_WEB_ROOT || path.join(root, 'build', 'web'));
  if (fs.existsSync(path.join(given, 'index.html'))) return given;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-bench-web-'));
  execFileSync(process.execPath, [path.join(root, 'tools', 'build-web.mjs'), dir], { stdio: 'ignore' });
  return dir;
}

// Opens a view and resolves once its drawing has settled (what it read is
// painted); the AI settings' model discovery has begun by then too.
async function openView(page, view) {
  await viewSettled(page, view, { by: () => page.click(`.tgl-nav-link[data-view="${view}"]`) });
  if (view === 'ai-settings') {
    await page.waitForFunction(() => /Fetching|found|No models/.test(document.getElementById('tgl-ai-model-status')?.textContent || ''));
  }
}

// What the page holds once the collector has run.
async function measure(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  const charts = await page.evaluate(() => Object.keys(window.Chart?.instances || {}).length);
  return { nodes: m.Nodes, listeners: m.JSEventListeners, charts, heapMB: m.JSHeapUsedSize / 1048576 };
}

async function soak(page, cdp, name, views) {
  const rows = [await measure(page, cdp)];
  for (let r = 0; r < ROUNDS; r++) {
    for (const v of views) await openView(page, v);
    rows.push(await measure(page, cdp));
  }
  const first = rows[0];
  const last = rows.at(-1);
  const perRound = (k) => (last[k] - rows[1][k]) / Math.max(1, rows.length - 2);
  const fmt = (x) => `nodes ${x.nodes}, listeners ${x.listeners}, charts ${x.charts}, heap ${x.heapMB.toFixed(2)} MB`;
  const lines = [`${name} (${views.length} views a round, ${ROUNDS} rounds):`];
  rows.forEach((x, i) => lines.push(`  round ${String(i).padStart(3)}: ${fmt(x)}`));
  lines.push(`  start -> end: nodes ${first.nodes} -> ${last.nodes}, listeners ${first.listeners} -> ${last.listeners}, `
    + `charts ${first.charts} -> ${last.charts}, heap ${first.heapMB.toFixed(2)} -> ${last.heapMB.toFixed(2)} MB`);
  // From round 1 on: the first round fills caches that then stay.
  lines.push(`  ${name} growth a round after the first: nodes ${perRound('nodes').toFixed(1)}, `
    + `listeners ${perRound('listeners').toFixed(1)}, heap ${(perRound('heapMB') * 1024).toFixed(1)} KB`);
  process.stdout.write(lines.join('\n') + '\n');
}

const web = await startWebServer(webRoot());
const demo = await startDemoSite({ seed: 42, now: DEMO_NOW });
const browser = await launchChromium();
try {
  const page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(120000);
  // Nothing leaves the machine. The OpenAI preset's model list is asked for
  // and never answered, as on a machine whose connection hangs: the worst
  // case for a drawing that waits on it.
  const held = [];
  await page.route('https://api.openai.com/**', (route) => { held.push(route); });
  await page.waitForFunction(() => document.readyState === 'complete');
  await addDemoSite(page, demo);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const views = await page.$$eval('.tgl-nav-link[data-view]', (links) => [...new Set(links.filter((a) => !a.hidden).map((a) => a.dataset.view))]);
  process.stdout.write(`load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}, ${os.cpus().length} cores\n`);
  if (VIEWS) {
    await soak(page, cdp, VIEWS, VIEWS.split(','));
  } else {
    if (ONLY !== 'all') await soak(page, cdp, 'overview and AI Settings', ['overview', 'ai-settings']);
    if (ONLY !== 'pair') await soak(page, cdp, 'every view', views);
  }
} finally {
  await browser.close().catch(() => {});
  await demo.close();
  await web.close();
}
