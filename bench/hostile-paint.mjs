#!/usr/bin/env node
// The pages view with a 100,000-row answer beside the same view with 100
// rows, in Chromium against the demo site (the `rows` switch): time from the
// click on the nav entry to the table on screen, read, checked and painted,
// and the longest main-thread block meanwhile (longtask entries). Goals:
// the big answer within 3x the small one, no block of 200 ms or more.
// Figures, not pass/fail: medians over the runs.
//
//   node bench/hostile-paint.mjs [--runs N] [--web DIR]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startWebServer } from '../tools/serve-web.mjs';
import { startDemoSite } from '../tools/demo-site/server.mjs';
import { newAppPage, DEMO_NOW } from '../tests/e2e/harness.mjs';
import { addDemoSite } from '../tests/e2e/flows.mjs';
import { option, runs, median, launchChromium } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = runs(5);
const WEB = option('--web', path.join(here, '..', 'build', 'web'));

const web = await startWebServer(WEB);
const demo = await startDemoSite({ seed: 42, now: DEMO_NOW });
const browser = await launchChromium();
try {
  const page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(120000);
  await page.waitForFunction(() => document.readyState === 'complete');
  await addDemoSite(page, demo);
  const periods = ['7d', '30d'];
  let turn = 0;
  const once = async (rows) => {
    demo.setSwitches({ rows, only: 'pages' });
    await page.click('.tgl-nav-link[data-view="overview"]');
    // A period change empties the answer cache, so every run reads afresh.
    await page.selectOption('#tgl-period-select', periods[turn++ % 2]);
    await page.waitForSelector('#tgl-view-overview .tgl-kpi-grid');
    await page.evaluate(() => {
      globalThis.__longest = 0;
      globalThis.__obs = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) globalThis.__longest = Math.max(globalThis.__longest, e.duration);
      });
      globalThis.__obs.observe({ type: 'longtask' });
      globalThis.__t0 = performance.now();
    });
    await page.click('.tgl-nav-link[data-view="pages"]');
    await page.waitForSelector('#tgl-pages-results tbody tr');
    return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
      const now = performance.now();
      const ms = now - globalThis.__t0;
      // The page's own share: from the pages answer's last byte to the paint.
      const read = performance.getEntriesByType('resource')
        .filter((e) => e.startTime >= globalThis.__t0 && /\/tgl\/v1\/pages\?/.test(e.name)).pop();
      const own = read ? now - read.responseEnd : NaN;
      globalThis.__obs.takeRecords().forEach((e) => { globalThis.__longest = Math.max(globalThis.__longest, e.duration); });
      globalThis.__obs.disconnect();
      resolve({ ms, own, longest: globalThis.__longest });
    })));
  };
  const figures = {};
  for (const rows of [100, 100000]) {
    const got = [];
    for (let i = 0; i < RUNS; i++) got.push(await once(rows));
    figures[rows] = {
      ms: median(got.map((g) => g.ms)), own: median(got.map((g) => g.own)), longest: Math.max(...got.map((g) => g.longest)),
    };
  }
  const ratio = figures[100000].ms / figures[100].ms;
  const line = (name, f) => `${name} median ${f.ms.toFixed(1)} ms (the page's own, from the answer's last byte: ` +
    `${f.own.toFixed(1)} ms), longest block ${f.longest.toFixed(0)} ms`;
  process.stdout.write([
    line('pages view, 100 rows:     ', figures[100]),
    line('pages view, 100,000 rows: ', figures[100000]),
    `ratio ${ratio.toFixed(2)}x (goal <= 3x); the page's own ${(figures[100000].own / figures[100].own).toFixed(2)}x; longest block goal < 200 ms`,
    '',
  ].join('\n'));
} finally {
  await browser.close().catch(() => {});
  await demo.close();
  await web.close();
}
