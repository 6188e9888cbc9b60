// What the benchmarks share: their options, the spread of a sample, and
// Debian's Chromium launched the same way in each. Figures, never pass/fail.
import { chromium } from 'playwright-core';

const argv = process.argv.slice(2);

// `--name value` from the command line, else `def` (a number when `def` is).
export function option(name, def) {
  const at = argv.indexOf(name);
  if (at < 0 || at + 1 >= argv.length) return def;
  const raw = argv[at + 1];
  if (typeof def !== 'number') return raw;
  const n = Number(raw);
  return Number.isFinite(n) && n > 0 ? n : def;
}

export const flag = (name) => argv.includes(name);

// The smallest setting (one run, small data): the test command's smoke step
// runs every benchmark so, to see that it still runs and prints its figures.
export const SMOKE = flag('--smoke') || process.env.TGL_BENCH_SMOKE === '1';

// Runs asked for, or one in a smoke run, or the benchmark's own default.
export const runs = (def) => option('--runs', SMOKE ? 1 : def);

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p10: q(0.1), p90: q(0.9), runs: s.length };
}

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Without the background flags Chromium's own connections are refused by a
// closed network, many at a time.
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

export function launchChromium(options = {}) {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, ...options });
}

// A page on an origin of its own (answered inside the browser, nothing
// listens), holding `html`: the page scripts need storage, which a blank
// page is refused.
export async function originPage(browser, html, { viewport = { width: 1280, height: 860 } } = {}) {
  const page = await browser.newPage({ viewport });
  await page.route('http://bench.localhost/', (route) => route.fulfill({ contentType: 'text/html', body: html }));
  await page.goto('http://bench.localhost/');
  return page;
}
