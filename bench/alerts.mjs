#!/usr/bin/env node
// Alert detection on a seeded synthetic suite, and the scan's cost in Chromium.
//
// Suite: 120 days per site at 20, 200 and 2,000 pageviews a day, with a
// weekly pattern (weekends at ~55 %), a slow drift of ±10 % over two months
// and overdispersed counts: Poisson around a gamma-distributed mean of shape
// 50 (negative binomial; the day-to-day spread beyond counting noise is
// ~14 %, as a real site's is). Clean sites give the false alarms per site per
// 90 days; injected sites carry one-day spikes and drops of ±50 % and ±80 %,
// zero days and a 7-day shift of −30 %, and give recall per change and
// precision per alert kind. Goals: recall ≥ 0.9 for ±80 % at 200 a day and
// above, ≥ 0.8 for the −30 % shift; stopped recall 1.0 at ≥ 20 a day with no
// false stop; ≤ 1 false alarm per site per 90 days; 200 sites × 120 days
// scanned ≤ 50 ms with no main-thread block over 50 ms. Figures, not
// pass/fail.
//
// Noisy suite: sites whose days vary by about ±30 % beyond counting noise
// (gamma shape 11, as the demo site's), at 80 and 200 a day, clean and with
// three −90 % days each. Goal (ours): recall ≥ 0.9 for those days, found as
// a drop or a stop, with the false drops on its clean sites ≤ 0.1 per site
// per 90 days; its other false alarms are reported, not a goal (such a site
// is noisier than the goal above is set for).
//
//   node bench/alerts.mjs [--runs N] [--sites N] [--seed N] [--sensitivity fewer|normal|more] [--smoke]
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { option, runs, stats, SMOKE, launchChromium, originPage } from './lib.mjs';
import { detectAlerts } from '../web/src/alerts/detect.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..');
const RUNS = runs(30);
const SITES = option("--sites", SMOKE ? 40 : 1000);
const SENSITIVITY = option('--sensitivity', 'normal');
const SEED = option('--seed', 20270103);
const LEVELS = [20, 200, 2000];
const DAYS = 120;
const SCAN_SITES = 200;
const GOAL_MS = 50;
// Day 0 is a Monday; "today" is the day after the last.
const START = Date.UTC(2026, 8, 7);
const DAY_MS = 86400000;
const TODAY = new Date(START + DAYS * DAY_MS).toISOString().slice(0, 10);
const day = (i) => new Date(START + i * DAY_MS).toISOString().slice(0, 10);
// The first day the rules can judge: three weeks of references and a week
// of residuals.
const FIRST_JUDGED = 21;
const SHAPE = option('--shape', 100);
const DRIFT = Number(option('--drift', '0.05'));
const DRIFT_DAYS = 91;
const WEEKDAY = [1.12, 1.15, 1.12, 1.1, 1.0, 0.62, 0.55]; // Mon … Sun, before normalising
const WEEKDAY_MEAN = WEEKDAY.reduce((a, b) => a + b) / 7;

// Injected sites: three one-day changes and a shift, on days 18 apart so no
// weekday shares two of them within the four weeks it is compared with.
const ONE_DAY = ['spike50', 'spike80', 'drop50', 'drop80', 'zero'];
const FACTOR = { spike50: 1.5, spike80: 1.8, drop50: 0.5, drop80: 0.2, drop90: 0.1, zero: 0, shift30: 0.7 };
const ONE_DAY_AT = [42, 60, 78];
const NOISY_LEVELS = [80, 200];
const NOISY_SHAPE = 11;
const SHIFT_FROM = 96;
const SHIFT_DAYS = 7;

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function normal(rand) {
  return Math.sqrt(-2 * Math.log(Math.max(rand(), 1e-12))) * Math.cos(2 * Math.PI * rand());
}

// Marsaglia and Tsang's gamma sampler (shape ≥ 1), scale 1.
function gamma(rand, shape) {
  const d = shape - 1 / 3;
  const c = 1 / Math.sqrt(9 * d);
  for (;;) {
    let x, v;
    do { x = normal(rand); v = 1 + c * x; } while (v <= 0);
    v = v * v * v;
    const u = rand();
    if (Math.log(u) < 0.5 * x * x + d - d * v + d * Math.log(v)) return d * v;
  }
}

// Knuth's product method below 50; above, the normal approximation, whose
// error is far below the gamma spread at those means.
function poisson(rand, mean) {
  if (mean < 50) {
    const limit = Math.exp(-mean);
    let k = 0, p = rand();
    while (p > limit) { k++; p *= rand(); }
    return k;
  }
  return Math.max(0, Math.round(mean + Math.sqrt(mean) * normal(rand)));
}

// One site: {series, events: [{type, from, days}]}; `noisy`: gamma shape
// NOISY_SHAPE and −90 % days as its only changes.
function site(rand, level, injected, noisy = false) {
  const events = [];
  const shape = noisy ? NOISY_SHAPE : SHAPE;
  if (injected && noisy) {
    for (const at of ONE_DAY_AT) events.push({ type: 'drop90', from: at, days: 1 });
  } else if (injected) {
    for (const at of ONE_DAY_AT) events.push({ type: ONE_DAY[Math.floor(rand() * ONE_DAY.length)], from: at, days: 1 });
    events.push({ type: 'shift30', from: SHIFT_FROM, days: SHIFT_DAYS });
  }
  const phase = rand() * 2 * Math.PI;
  const series = [];
  for (let i = 0; i < DAYS; i++) {
    let mean = (level * WEEKDAY[i % 7]) / WEEKDAY_MEAN * (1 + DRIFT * Math.sin((2 * Math.PI * i) / DRIFT_DAYS + phase));
    const ev = events.find((e) => i >= e.from && i < e.from + e.days);
    if (ev) mean *= FACTOR[ev.type];
    const views = ev && ev.type === 'zero' ? 0 : poisson(rand, (mean * gamma(rand, shape)) / shape);
    series.push({ day: day(i), views });
  }
  return { series, events };
}

function suite(seed, sites) {
  const rand = mulberry32(seed);
  const out = [];
  for (const level of LEVELS) {
    for (let s = 0; s < sites; s++) out.push({ level, clean: true, ...site(rand, level, false) });
    for (let s = 0; s < sites; s++) out.push({ level, clean: false, ...site(rand, level, true) });
  }
  for (const level of NOISY_LEVELS) {
    for (let s = 0; s < sites; s++) out.push({ level, noisy: true, clean: true, ...site(rand, level, false, true) });
    for (let s = 0; s < sites; s++) out.push({ level, noisy: true, clean: false, ...site(rand, level, true, true) });
  }
  return out;
}

const at = (date) => Math.round((Date.parse(date + 'T00:00:00Z') - START) / DAY_MS);
const DOWN = new Set(['drop50', 'drop80', 'zero', 'shift30']);

// Whether an alert answers an event: its kind, and the day (a shift: found
// between the shift's first day and the day after its last).
function answers(alert, ev) {
  const from = at(alert.date);
  const found = from + alert.days - 1;
  if (ev.type === 'shift30') {
    return alert.kind === 'shift' && alert.value < alert.expected && from <= ev.from + ev.days - 1 &&
      found >= ev.from && found <= ev.from + ev.days;
  }
  const kind = ev.type === 'zero' ? 'stopped' : ev.type.startsWith('spike') ? 'spike' : 'drop';
  // A −90 % day is found as a drop or, when it lands at 5 % or less, a stop.
  const kindOk = alert.kind === kind || (ev.type === 'drop90' && alert.kind === 'stopped');
  return kindOk && from <= ev.from && found >= ev.from;
}

// An alert is right when it lies on a change the same way (a drop during
// the shift is a true drop); a stop only on a zero day.
function isRight(alert, events) {
  const from = at(alert.date);
  const to = from + alert.days - 1;
  return events.some((ev) => {
    if (to < ev.from || from > ev.from + ev.days - 1) return false;
    // A stop on a −80 % day at 20 a day (1 pageview of 20) is that day as it was.
    if (alert.kind === 'stopped') return ev.type === 'zero' || ev.type.startsWith('drop');
    const down = alert.value < alert.expected;
    return down === DOWN.has(ev.type);
  });
}

function score(sites, sensitivity) {
  const recall = {}; // `${type}@${level}` → [found, of]
  const precision = {}; // `${kind}@${level}` → [right, alerts]
  const clean = {}; // level → {alerts, stops, siteDays}
  const bump = (m, k, hit) => { const v = (m[k] ||= [0, 0]); v[0] += hit ? 1 : 0; v[1]++; };
  let stopsWrong = 0;
  const noisy = { recall: {}, clean: {}, drop90As: { drop: 0, stopped: 0 } };
  for (const s of sites) {
    const alerts = detectAlerts({ series: s.series, today: TODAY, sensitivity });
    if (s.noisy) {
      if (s.clean) {
        const c = (noisy.clean[s.level] ||= { alerts: 0, siteDays: 0 });
        c.alerts += alerts.length;
        for (const a of alerts) c[a.kind] = (c[a.kind] || 0) + 1;
        c.siteDays += DAYS - FIRST_JUDGED;
        continue;
      }
      for (const ev of s.events) {
        const hit = alerts.find((a) => answers(a, ev));
        bump(noisy.recall, `${ev.type}@${s.level}`, hit);
        if (hit) noisy.drop90As[hit.kind]++;
      }
      continue;
    }
    if (s.clean) {
      const c = (clean[s.level] ||= { alerts: 0, stops: 0, siteDays: 0 });
      c.alerts += alerts.length;
      c.stops += alerts.filter((a) => a.kind === 'stopped').length;
      for (const a of alerts) c[a.kind] = (c[a.kind] || 0) + 1;
      c.siteDays += DAYS - FIRST_JUDGED;
      continue;
    }
    for (const ev of s.events) bump(recall, `${ev.type}@${s.level}`, alerts.some((a) => answers(a, ev)));
    for (const a of alerts) {
      const right = isRight(a, s.events);
      bump(precision, `${a.kind}@${s.level}`, right);
      if (a.kind === 'stopped' && !s.events.some((ev) => ev.type === 'zero' && ev.from === at(a.date))) stopsWrong++;
    }
  }
  return { recall, precision, clean, stopsWrong, noisy };
}

const ratio = ([hit, of]) => (of ? hit / of : NaN);
const fixed = (x, d = 2) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a');

function report({ recall, precision, clean, stopsWrong, noisy }) {
  console.log(`alert suite: ${SITES} clean and ${SITES} injected sites per level, ${DAYS} days, sensitivity ${SENSITIVITY}`);
  console.log('recall per change (found / injected):');
  for (const type of [...ONE_DAY, 'shift30']) {
    console.log(`  ${type.padEnd(8)} ` + LEVELS.map((l) => {
      const v = recall[`${type}@${l}`] || [0, 0];
      return `${String(l).padStart(5)}/day ${fixed(ratio(v))} (${v[0]}/${v[1]})`;
    }).join('  '));
  }
  console.log('precision per alert kind (right / alerts, injected sites):');
  for (const kind of ['spike', 'drop', 'stopped', 'shift']) {
    console.log(`  ${kind.padEnd(8)} ` + LEVELS.map((l) => {
      const v = precision[`${kind}@${l}`] || [0, 0];
      return `${String(l).padStart(5)}/day ${fixed(ratio(v))} (${v[0]}/${v[1]})`;
    }).join('  '));
  }
  console.log('false alarms per site per 90 days, clean sites:');
  let worst = 0;
  for (const l of LEVELS) {
    const c = clean[l];
    const rate = (c.alerts / c.siteDays) * 90;
    worst = Math.max(worst, rate);
    console.log(`  ${String(l).padStart(5)}/day ${fixed(rate, 3)} (${c.alerts} alerts: ${['spike', 'drop', 'shift', 'stopped'].map((k) => `${c[k] || 0} ${k}`).join(', ')}; in ${c.siteDays} site-days)`);
  }
  const stopClean = LEVELS.reduce((n, l) => n + clean[l].stops, 0);
  console.log(`false stops: ${stopClean} on clean sites; stops on injected sites' days that were not zero: ${stopsWrong}`);
  // For bench/run.mjs's table, where every figure is held against a ceiling.
  const at200 = ['spike80', 'drop80'].flatMap((t) => [200, 2000].map((l) => recall[`${t}@${l}`] || [0, 0]));
  const missed = 1 - ratio(at200.reduce((a, v) => [a[0] + v[0], a[1] + v[1]], [0, 0]));
  const shiftMissed = 1 - ratio([200, 2000].map((l) => recall[`shift30@${l}`]).reduce((a, v) => [a[0] + v[0], a[1] + v[1]], [0, 0]));
  console.log(`missed share, one-day ±80 % at 200/day and above: ${fixed(missed, 3)} (goal ≤ 0.1)`);
  console.log(`missed share, −30 % shifts at 200/day and above: ${fixed(shiftMissed, 3)} (goal ≤ 0.2)`);
  console.log(`false alarms per site per 90 days, worst level: ${fixed(worst, 3)} (goal ≤ 1)`);
  console.log(`noisy suite (±30 % day to day, gamma shape ${NOISY_SHAPE}), ${SITES} clean and ${SITES} injected sites per level:`);
  console.log('  drop90   ' + NOISY_LEVELS.map((l) => {
    const v = noisy.recall[`drop90@${l}`] || [0, 0];
    return `${String(l).padStart(5)}/day ${fixed(ratio(v))} (${v[0]}/${v[1]})`;
  }).join('  ') + ` (both levels: found as ${noisy.drop90As.drop} drop, ${noisy.drop90As.stopped} stopped)`);
  let noisyDrops = 0;
  for (const l of NOISY_LEVELS) {
    const c = noisy.clean[l];
    noisyDrops = Math.max(noisyDrops, ((c.drop || 0) / c.siteDays) * 90);
    console.log(`  clean ${String(l).padStart(5)}/day: ${fixed((c.alerts / c.siteDays) * 90, 3)} false alarms per site per 90 days ` +
      `(${['spike', 'drop', 'shift', 'stopped'].map((k) => `${c[k] || 0} ${k}`).join(', ')}; in ${c.siteDays} site-days)`);
  }
  const all90 = NOISY_LEVELS.map((l) => noisy.recall[`drop90@${l}`] || [0, 0]).reduce((a, v) => [a[0] + v[0], a[1] + v[1]], [0, 0]);
  console.log(`missed share, −90 % days on noisy sites: ${fixed(1 - ratio(all90), 3)} (goal ≤ 0.1)`);
  console.log(`false drops per site per 90 days, noisy clean sites, worst level: ${fixed(noisyDrops, 3)} (goal ≤ 0.1)`);
}

const ENTRY = `
import { detectAlerts } from './web/src/alerts/detect.js';
globalThis.__bench = { detectAlerts };
`;

async function bundle() {
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', write: false, logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// One scan of every site in one task, as a caller without a worker would.
function scan({ sites, today }) {
  const t0 = performance.now();
  let found = 0;
  for (const series of sites) found += __bench.detectAlerts({ series, today }).length;
  return { ms: performance.now() - t0, found };
}

async function timing() {
  const rand = mulberry32(99);
  const sites = Array.from({ length: SCAN_SITES }, (_, i) => site(rand, LEVELS[i % 3], i % 2 === 1).series);
  const browser = await launchChromium();
  try {
    const page = await originPage(browser, '<!doctype html><meta charset="utf-8"><title>alerts</title>');
    await page.evaluate(() => {
      globalThis.__blocks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) globalThis.__blocks.push(e.duration);
      }).observe({ type: 'longtask' });
    });
    await page.addScriptTag({ content: await bundle() });
    await page.evaluate(scan, { sites, today: TODAY }); // warm-up
    const xs = [];
    let found = 0;
    for (let i = 0; i < RUNS; i++) {
      const r = await page.evaluate(scan, { sites, today: TODAY });
      xs.push(r.ms);
      found = r.found;
    }
    // Long tasks are reported from 50 ms on; the scan is one task, so the
    // longest block is at least its own time.
    const blocks = await page.evaluate(() => globalThis.__blocks);
    const f = stats(xs);
    const longest = Math.max(f.p90, ...blocks);
    console.log(`scan: chromium ${browser.version()} headless, ${SCAN_SITES} sites × ${DAYS} days, ${found} alerts`);
    console.log(`alerts, ${SCAN_SITES} sites × ${DAYS} days: median ${fixed(f.median, 1)} ms (p10 ${fixed(f.p10, 1)}, ` +
      `p90 ${fixed(f.p90, 1)}; goal ≤ ${GOAL_MS} ms; ${f.runs} runs)`);
    console.log(`alerts, longest block: ${fixed(longest, 1)} ms (long tasks seen: ${blocks.length}; goal < 50 ms)`);
  } finally {
    await browser.close();
  }
}

async function main() {
  const t0 = performance.now();
  console.log(`seed ${SEED}`);
  report(score(suite(SEED, SITES), SENSITIVITY));
  console.log(`(suite scored in ${((performance.now() - t0) / 1000).toFixed(1)} s in Node)`);
  await timing();
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
