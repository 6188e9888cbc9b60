#!/usr/bin/env node
// All Sites as the number of sites grows: the built app in Chromium against
// demo sites that delay every answer by a fixed time, for 25, 100 and 200
// sites. Per count: time from the first read to the first row with figures and
// to every row with figures, to every read done (deltas too), the longest
// main-thread block while rows arrive (longtask entries), and the page's JS
// heap after a garbage collection before and after the table (CDP). Goals: the
// first row within one answer delay of the first read; every row within
// (sites / 4) delays + 10 %; the longest block under 50 ms; heap growing
// linearly by under 50 KB per site. Figures, not pass/fail.
//
//   node bench/many-sites.mjs [--delay MS] [--counts 25,100,200] [--web DIR] [--json]
import os from 'node:os';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { option, flag, SMOKE, launchChromium } from './lib.mjs';
import { startWebServer } from '../tools/serve-web.mjs';
import { startDemoSites } from '../tools/demo-site/server.mjs';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const DELAY = option('--delay', SMOKE ? 20 : 150);
const COUNTS = String(option('--counts', SMOKE ? '4,8' : '25,100,200')).split(',').map(Number);
const AS_JSON = flag('--json');
const PARALLEL = 4;

function webRoot() {
  const given = option('--web', path.join(root, 'build', 'web'));
  if (fs.existsSync(path.join(given, 'index.html'))) return given;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-bench-web-'));
  execFileSync(process.execPath, [path.join(root, 'tools', 'build-web.mjs'), dir], { stdio: 'ignore' });
  return dir;
}

// In the page before its scripts: longtask entries and room for every read's
// resource entry.
function watchPage() {
  window.__longtasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longtasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
  performance.setResourceTimingBufferSize(10000);
}

// In the page: times of the first row with figures, every row with figures and
// every read done, from DOM changes.
function watchRows() {
  const marks = { first: null, rows: null, done: null };
  window.__rowMarks = marks;
  const check = () => {
    const now = performance.now();
    const table = document.getElementById('tgl-sites-table');
    if (!table) return;
    // The active site's answers are in memory from its overview: the first
    // row that counts is one read over the network.
    if (marks.first === null &&
      table.querySelector('tbody tr[data-status]:not([data-status="loading"]):not([data-site-id="s1"])')) marks.first = now;
    if (marks.rows === null && table.querySelector('tbody tr[data-status]') &&
      !table.querySelector('tbody tr[data-status="loading"]')) marks.rows = now;
    const wrap = document.querySelector('.tgl-sites-wrap');
    if (marks.done === null && wrap && wrap.getAttribute('aria-busy') === 'false') {
      marks.done = now;
      observer.disconnect();
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.getElementById('tgl-view-sites') || document.body,
    { childList: true, subtree: true, attributes: true, attributeFilter: ['data-status', 'aria-busy'] });
  window.__clickAt = performance.now();
}

async function heap(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize;
}

async function measure(browser, appUrl, demos, count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.addInitScript(watchPage);
  await page.goto(appUrl);
  const sites = demos.slice(0, count).map((demo, i) => ({
    id: `s${i + 1}`, label: `Client ${i + 1}`, siteUrl: demo.url,
    credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
  }));
  await page.evaluate((list) => {
    localStorage.setItem('tgl_sites', JSON.stringify(list));
    localStorage.setItem('tgl_active', 's1');
  }, sites);
  page.on('dialog', (d) => d.accept());
  await page.reload();
  await page.click('#tgl-set-pass-skip-btn');
  await page.waitForSelector('#tgl-view-overview .tgl-kpi-delta', { timeout: 120000 });
  const cdp = await context.newCDPSession(page);
  const before = await heap(cdp);
  await page.evaluate(watchRows);
  await page.click('.tgl-nav-link[data-view="sites"]');
  await page.waitForFunction(() => window.__rowMarks.done !== null, null, { timeout: 600000, polling: 250 });
  const got = await page.evaluate(() => {
    const reads = performance.getEntriesByType('resource')
      .filter((e) => e.name.includes('/tgl/v1/overview') && e.startTime >= window.__clickAt);
    const firstRead = Math.min(...reads.map((e) => e.startTime));
    const m = window.__rowMarks;
    const blocks = window.__longtasks.filter(([start]) => start >= window.__clickAt && start <= m.done);
    return {
      reads: reads.length,
      first: m.first - firstRead,
      rows: m.rows - firstRead,
      done: m.done - firstRead,
      longest: blocks.reduce((a, [, d]) => Math.max(a, d), 0),
    };
  });
  const after = await heap(cdp);
  await context.close();
  return { count, ...got, heapBefore: before, heapAfter: after };
}

async function main() {
  const web = await startWebServer(webRoot());
  const max = Math.max(...COUNTS);
  const demos = await startDemoSites({ sites: max, sameLog: true, slow: DELAY, now: '2025-03-15T12:00:00Z' });
  const browser = await launchChromium();
  const results = [];
  try {
    for (const count of COUNTS) results.push(await measure(browser, `${web.url}/index.html`, demos, count));
  } finally {
    await browser.close();
    await Promise.all(demos.map((d) => d.close()));
    await web.close();
  }
  // Heap per site: the slope between the smallest and largest count.
  const lo = results[0];
  const hi = results[results.length - 1];
  const grown = (r) => r.heapAfter - r.heapBefore;
  const perSite = hi.count > lo.count ? (grown(hi) - grown(lo)) / (hi.count - lo.count) : null;
  const report = {
    bench: 'many sites',
    browser: `chromium ${browser.version()} headless, --disable-gpu`,
    delay_ms: DELAY,
    load: os.loadavg().map((x) => x.toFixed(2)).join(' '),
    results,
    heap_per_site_kb: perSite === null ? null : perSite / 1024,
  };
  if (AS_JSON) {
    console.log(JSON.stringify(report, null, 2));
    return;
  }
  console.log(`${report.bench}: ${report.browser}; answer delay ${DELAY} ms; load ${report.load}`);
  console.log('sites  reads  first row (goal)      every row (goal)        all reads  longest block  heap before → after');
  for (const r of results) {
    const rowsGoal = (r.count / PARALLEL) * DELAY * 1.1;
    console.log(`${String(r.count).padStart(5)}  ${String(r.reads).padStart(5)}  ` +
      `${r.first.toFixed(0).padStart(6)} ms (≤ ${DELAY})  ${r.rows.toFixed(0).padStart(7)} ms (≤ ${rowsGoal.toFixed(0)})  ` +
      `${r.done.toFixed(0).padStart(7)} ms  ${r.longest.toFixed(0).padStart(8)} ms     ` +
      `${(r.heapBefore / 1048576).toFixed(2)} → ${(r.heapAfter / 1048576).toFixed(2)} MB`);
  }
  if (perSite !== null) console.log(`heap per site: ${report.heap_per_site_kb.toFixed(1)} KB (goal < 50 KB)`);
  const worst = Math.max(...results.map((r) => r.longest));
  console.log(`longest block, any count: ${worst.toFixed(0)} ms (goal < 50 ms)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
