#!/usr/bin/env node
// Shell cold start and memory beside Chromium in app mode and beside the floor
// (bench/webkit_floor.cpp: the least WebKitGTK needs to show the same page from
// the same bundle), on the same web build and the same Xvfb screen. Figures,
// not pass/fail.
//   node bench/shell_startup.mjs <build>/tallyglass [runs]
// Cold start: a fresh data folder (so the welcome screen shows) and a warm file
// cache. "Painted" is the first moment the welcome card is on the screen: the
// column x = 440 holds the "Add Your Site" button's colour (#3f7da0) in a run
// of 30+ pixels with the white card right above and below it. The background
// gradient alone never matches. The column is read over the X11 protocol
// every ~5 ms (one GetImage, ~0.1 ms).
// Memory is read 2 s after painting, summed over the process and every
// descendant (the shell's WebKit web and network processes; Chromium's
// renderer, GPU and utility processes), as RSS and as PSS (shared pages split
// between processes).
// Rendering: "tallyglass" runs as users get it; without a GPU render node the
// shell chooses software rendering by itself (Chromium runs with --disable-gpu
// here). "tallyglass, WebKit GL" forces WebKit's default policy
// (TALLYGLASS_RENDERING=default), GL compositing on Mesa's software rasteriser,
// to show what that choice saves. The floor makes the same choice as the shell.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  CHROMIUM, CHROMIUM_FLAGS, buttonInCard, freshHome, mb, measure, median, needsXvfb, openScreen,
  serveWeb,
} from './screen.mjs';

const [binArg, runsArg] = process.argv.slice(2);
if (!binArg) {
  console.error('usage: node bench/shell_startup.mjs <path to tallyglass> [runs]');
  process.exit(2);
}
const xvfb = needsXvfb();
if (xvfb !== null) process.exit(xvfb);

const bin = path.resolve(binArg);
const runs = Number(runsArg || 5);
const webDir = path.join(path.dirname(bin), 'web');
const floorBin = path.join(path.dirname(bin), 'bench', 'tg_webkit_floor');
const ACCENT = [0x3f, 0x7d, 0xa0];

const screen = await openScreen();
const cardShown = async (s) => buttonInCard(await s.column(440, 0, 900), ACCENT) !== null;
const steps = [{ until: cardShown }];
const cleared = async (s) => !(await cardShown(s));

const server = await serveWeb(webDir);
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const targets = [
  { name: 'tallyglass', run: (env) => [bin, [], env] },
  { name: 'tallyglass, WebKit GL', run: (env) => [bin, [], { ...env, TALLYGLASS_RENDERING: 'default' }] },
  ...(fs.existsSync(floorBin) ? [{ name: 'webkit floor', run: (env) => [floorBin, [], env] }] : []),
  {
    name: 'chromium --app',
    run: (env, home) => [CHROMIUM, [`--app=${url}`, `--user-data-dir=${home}/profile`, ...CHROMIUM_FLAGS], env],
  },
];
const results = Object.fromEntries(targets.map((t) => [t.name, []]));
for (let i = 0; i < runs; i++) {
  for (const t of targets) {
    const user = freshHome('tg-bench-start-');
    const [cmd, args, env] = t.run({ ...process.env, ...user.env }, user.home);
    results[t.name].push(await measure(screen, cmd, args, env, steps, { cleared }));
    user.remove();
  }
}
server.close();
screen.close();

const summary = (name, rows) => {
  const painted = rows.filter((r) => r.times).map((r) => r.times[0]);
  const s = {
    painted: painted.length ? median(painted) : null,
    rss: median(rows.map((r) => r.rss)),
    pss: median(rows.map((r) => r.pss)),
    processes: median(rows.map((r) => r.processes)),
  };
  console.log(
    `${name.padEnd(22)} painted ${s.painted === null ? 'never' : `${s.painted.toFixed(0)} ms`}` +
      `   RSS ${mb(s.rss)} MB   PSS ${mb(s.pss)} MB   over ${s.processes} processes` +
      `   (runs: ${rows.map((r) => (r.times ? r.times[0].toFixed(0) : '-')).join(', ')} ms)`,
  );
  return s;
};
console.log(`cold start to the welcome card, median of ${runs} runs (Xvfb 1280x900, load ${os.loadavg()[0].toFixed(1)})`);
const s = Object.fromEntries(targets.map((t) => [t.name, summary(t.name, results[t.name])]));
const ratio = (a, b, key) => (s[a]?.[key] && s[b]?.[key] ? (s[a][key] / s[b][key]).toFixed(2) : 'n/a');
const shell = 'tallyglass';
const chrome = 'chromium --app';
const floor = 'webkit floor';
console.log(`  ratio first screen shell/chromium: ${ratio(shell, chrome, 'painted')}`);
console.log(`  ratio first screen PSS shell/chromium: ${ratio(shell, chrome, 'pss')}`);
console.log(`  ratio first screen shell/floor: ${ratio(shell, floor, 'painted')}`);
console.log(`  ratio first screen floor/chromium: ${ratio(floor, chrome, 'painted')}`);
console.log(`  ratio first screen WebKit GL/chromium: ${ratio('tallyglass, WebKit GL', chrome, 'painted')}`);

const size = fs.statSync(bin).size;
const stripped = path.join(os.tmpdir(), `tg-bench-stripped-${process.pid}`);
const strip = spawnSync('strip', ['-o', stripped, bin]);
const strippedSize = strip.status === 0 ? fs.statSync(stripped).size : null;
if (strippedSize !== null) fs.rmSync(stripped);
console.log(
  `binary size: ${(size / 1048576).toFixed(2)} MiB` +
    (strippedSize !== null ? `, stripped ${(strippedSize / 1048576).toFixed(2)} MiB` : ''),
);
