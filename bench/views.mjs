#!/usr/bin/env node
// Render cost of the summary and table views in Chromium with large answers
// (100-row tables and top-10 charts), beside the same views with 10-row
// answers, so the per-row cost shows as a ratio measured in the same run.
// The real view modules, app state and Chart.js are bundled with the reads
// swapped for in-page stand-ins that answer from generated data: the views'
// own reads answer at once without caches, the previous-period reads of the
// KPI deltas go through their usual memory cache. The figures are rendering
// only (markup, DOM, layout, chart build), no network. Figures, not
// pass/fail: medians and spread over the runs.
//
//   node bench/views.mjs [--runs N] [--json]
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { flag, runs, stats, launchChromium } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..');
const RUNS = runs(15);
const AS_JSON = flag('--json');
const SIZES = [10, 100];

// Each stand-in keeps the real module's other exports, so the views can
// import whatever they need from it.
const real = (file) => JSON.stringify(path.join(root, 'web', 'src', file));
const STUBS = {
  'api.js': `
export * from ${real('api.js')};
export function readReported(site, endpoint, params) {
  return Promise.resolve(globalThis.__benchAnswer(endpoint, params));
}
`,
  'site-client.js': `
export * from ${real('site-client.js')};
export async function siteRequest(site, endpoint, opts) {
  return globalThis.__benchAnswer(endpoint, opts && opts.params);
}
`,
};

const ENTRY = `
import * as summary from './web/src/views/summary.js';
import * as tables from './web/src/views/tables.js';
import { openContext, runDrawing } from './web/src/view-context.js';
globalThis.__bench = { ...summary, ...tables, openContext, runDrawing };
`;

async function bundle() {
  const stubs = {
    name: 'bench-stubs',
    setup(b) {
      // The stand-ins' own imports of the real modules resolve as usual.
      b.onResolve({ filter: /(^|\/)(api|site-client)\.js$/ }, (args) => (
        args.namespace === 'bench-stub' ? undefined : { path: path.basename(args.path), namespace: 'bench-stub' }));
      b.onLoad({ filter: /.*/, namespace: 'bench-stub' }, (args) => ({
        contents: STUBS[args.path], loader: 'js', resolveDir: root,
      }));
    },
  };
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', write: false, plugins: [stubs], logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// Generated in the page so the answers never cross the protocol as JSON.
function pageData(rows) {
  let seed = 11;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const n = (max) => 1 + Math.floor(rand() * max);
  const pages = Array.from({ length: rows }, (_, i) => `/blog/${2020 + (i % 5)}/a-longer-article-slug-number-${i}/`);
  const counted = (list, key) => list.map((label) => ({ [key]: label, count: n(5000) }));
  const answers = {
    overview: {
      pageviews: 1234567, sessions: 456789, avg_time: 143, bounce_rate: 41.7,
      daily: Array.from({ length: 90 }, (_, i) => ({ day: `2024-01-${i}`, views: n(9000) })),
    },
    pages: { pages: pages.map((page) => ({ page, views: n(20000), avg_time: n(400) })) },
    referrers: {
      referrers: pages.map((p, i) => ({ domain: i % 9 ? `ref-${i}.example.com` : '', top_page: p, pageviews: n(3000) })),
    },
    campaigns: {
      campaigns: pages.map((p, i) => ({
        campaign: i % 7 ? `campaign-${i}` : '', source: `source-${i % 13}`, medium: ['email', 'cpc', 'social', ''][i % 4],
        sessions: n(2000), pageviews: n(6000),
      })),
    },
    'filter-options': { pages, browsers: ['Chrome', 'Firefox', 'Safari'], os: ['Linux', 'Windows', 'macOS'] },
    clicks: {
      clicks: pages.map((p, i) => ({
        href_protocol: 'https', href_value: i % 5 ? 'https://example.com' + p : '', element_tag: 'a',
        element_text: `Read more ${i}`, count: n(800),
      })),
    },
    audience: {
      by_os: counted(['Linux', 'Windows', 'macOS', 'Android', 'iOS'], 'label'),
      by_browser: counted(['Chrome', 'Firefox', 'Safari', 'Edge'], 'label'),
      by_viewport: counted(['mobile', 'tablet', 'desktop'], 'label'),
      by_language: counted(['en', 'de', 'fr', 'es', 'ja'], 'label'),
      by_timezone: counted(Array.from({ length: Math.min(rows, 40) }, (_, i) => `Zone/${i}`), 'label'),
    },
    behavior: {
      entry_pages: counted(pages, 'page'), exit_pages: counted(pages, 'page'),
      time_histogram: counted(['0–10s', '10–30s', '30–60s', '1–3m', '3m+'], 'bucket'),
      session_depth: counted(['1 page', '2 pages', '3–4 pages', '5–9 pages', '10+ pages'], 'bucket'),
    },
    woocommerce: {
      woocommerce_active: true, funnel: { views: 9000, cart: 1200, orders: 300 },
      top_products_viewed: pages.map((p, i) => ({ product_name: `Product with a long name ${i}`, views: n(900) })),
      top_products_cart: pages.map((p, i) => ({ product_name: `Product ${i}`, events: n(90) })),
    },
  };
  globalThis.__benchAnswer = (endpoint) => answers[endpoint];
}

// Draws one view into the box as the router does, until its drawing has
// settled (the stand-in answers at once), then forces layout. Milliseconds.
async function measure([renderer, doneSelector]) {
  const box = document.getElementById('box');
  box.innerHTML = '';
  void box.offsetHeight;
  const t0 = performance.now();
  const ctx = __bench.openContext({
    container: box, view: renderer, site: { id: 'bench', siteUrl: 'https://bench.example', credentials: 'dTpw' },
    range: { period: '30d' },
  });
  await __bench.runDrawing(ctx, (c) => __bench[renderer](box, c));
  void box.offsetHeight;
  const ms = performance.now() - t0;
  if (!box.querySelector(doneSelector)) throw new Error(`${renderer} did not render: ${box.textContent.slice(0, 200)}`);
  return ms;
}

const VIEWS = [
  ['pages', 'renderPages', '#tgl-pages-results tbody tr'],
  ['referrers', 'renderReferrers', '#tgl-ref-results tbody tr'],
  ['campaigns', 'renderCampaigns', '#tgl-camp-results tbody tr'],
  ['clicks', 'renderClicks', 'tbody tr'],
  ['behavior', 'renderBehavior', 'tbody tr'],
  ['woocommerce', 'renderWoocommerce', '.tgl-grid-2 tbody tr'],
  ['overview', 'renderOverview', '#tgl-ov-ref-body tr:not(:has(.tgl-field-hint))'],
  ['audience', 'renderAudience', '#c-aud-tz'],
];

async function main() {
  const code = await bundle();
  const browser = await launchChromium();
  const figures = {};
  try {
    // One page per answer size; runs alternate between them so that load on
    // a shared machine hits both sizes alike.
    const pages = {};
    for (const rows of SIZES) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
      await page.setContent('<!doctype html><meta charset="utf-8"><div id="box"></div>');
      await page.addStyleTag({ path: path.join(root, 'web', 'styles', '30-views.css') });
      await page.addScriptTag({ path: path.join(root, 'node_modules', 'chart.js', 'dist', 'chart.umd.js') });
      await page.addScriptTag({ content: code });
      await page.evaluate(pageData, rows);
      pages[rows] = page;
    }
    for (const [name, renderer, done] of VIEWS) {
      const xs = Object.fromEntries(SIZES.map((n) => [n, []]));
      for (const rows of SIZES) await pages[rows].evaluate(measure, [renderer, done]); // warm-up
      for (let i = 0; i < RUNS; i++) {
        for (const rows of SIZES) xs[rows].push(await pages[rows].evaluate(measure, [renderer, done]));
      }
      figures[name] = Object.fromEntries(SIZES.map((n) => [n, stats(xs[n])]));
    }
    const report = {
      bench: 'views',
      browser: `chromium ${browser.version()} headless, --disable-gpu`,
      data: `answers of ${SIZES.join(' and ')} rows (overview: 90 days, top lists of the same size)`,
      figures,
    };
    if (AS_JSON) {
      console.log(JSON.stringify(report, null, 2));
    } else {
      console.log(`${report.bench}: ${report.browser}\n  data: ${report.data}`);
      for (const [name, by] of Object.entries(figures)) {
        const [small, large] = SIZES.map((n) => by[n]);
        console.log(`  ${name.padEnd(12)} ${SIZES[1]} rows median ${large.median.toFixed(1)} ms ` +
          `(p10 ${large.p10.toFixed(1)}, p90 ${large.p90.toFixed(1)}); ${SIZES[0]} rows median ` +
          `${small.median.toFixed(1)} ms (p10 ${small.p10.toFixed(1)}); ratio of medians ` +
          `${(large.median / small.median).toFixed(2)} (${large.runs} runs each)`);
      }
    }
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
