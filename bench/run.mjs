#!/usr/bin/env node
// Runs every benchmark one after the other, shows their output, and ends with
// one table of every ratio beside its goal. Nothing here passes or fails on a
// figure: the ratios are measured side by side in the same run. Run it on a
// quiet machine.
//   node bench/run.mjs [build-dir]
//   node bench/run.mjs --smoke [build-dir]   every benchmark in its smallest
//     setting (one run, small data); exits non-zero when one cannot run or
//     prints no figure, so that none of them rots. It never judges a time.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SMOKE = process.argv.includes('--smoke');
const given = process.argv.slice(2).filter((a) => a !== '--smoke');
const build = path.resolve(given[0] || path.join(repo, 'build'));
const webDir = path.join(build, 'web');
const bin = path.join(build, 'tallyglass');

// Each figure: the line of its benchmark's output that holds it, and the goal.
const num = (re) => (out) => {
  const m = re.exec(out);
  return m ? Number(m[1]) : null;
};
const jobs = [
  {
    name: 'web app core (unlock, cached read)', cmd: 'node', args: ['bench/core.bench.mjs'],
    figures: [['unlock, two encrypted keys (ms)', num(/unlock, two encrypted keys:\s+([\d.]+) ms/), 150]],
  },
  {
    name: 'AI answer check', cmd: 'node', args: ['bench/ai-check.bench.mjs'],
    figures: [['answer check, 5,000 fields (ms)', num(/answer check, 5,000 fields:\s+([\d.]+) ms/), 50]],
  },
  {
    name: 'summary and table views', cmd: 'node', args: ['bench/views.mjs'],
    figures: [[
      'slowest view, 100-row answer (ms)',
      (out) => {
        const xs = [...out.matchAll(/100 rows median ([\d.]+) ms/g)].map((m) => Number(m[1]));
        return xs.length ? Math.max(...xs) : null;
      },
      50,
    ]],
  },
  {
    name: 'pages view, 100,000-row answer', cmd: 'node', args: ['bench/hostile-paint.mjs', '--web', webDir],
    figures: [
      ['100,000 rows / 100 rows (ratio)', num(/^ratio ([\d.]+)x/m), 3],
      ['longest block, 100,000 rows (ms)', num(/100,000 rows:.*longest block ([\d.]+) ms/), 200],
    ],
  },
  {
    name: 'All Sites view', cmd: 'node', args: ['bench/sites.mjs'],
    figures: [['All Sites, 25 sites from cache (ms)', num(/^\s+median ([\d.]+) ms/m), 50]],
  },
  {
    name: 'All Sites, 25 to 200 sites', cmd: 'node', args: ['bench/many-sites.mjs', '--web', webDir],
    figures: [
      ['All Sites, longest block up to 200 sites (ms)', num(/longest block, any count: ([\d.]+) ms/), 50],
      ['All Sites, heap per site (KB)', num(/heap per site: (-?[\d.]+) KB/), 50],
    ],
  },
  {
    // Recall is held as the share missed, since every figure here has a ceiling.
    name: 'alert detection', cmd: 'node', args: ['bench/alerts.mjs'],
    figures: [
      ['alerts, 200 sites × 120 days (ms)', num(/^alerts, 200 sites × 120 days: median ([\d.]+) ms/m), 50],
      ['alerts, ±80 % days missed at ≥ 200/day', num(/^missed share, one-day ±80 % at 200\/day and above: ([\d.]+)/m), 0.1],
    ],
  },
  {
    // The range is about two standard deviations: about 5 % of months outside it.
    name: 'month projection', cmd: 'node', args: ['bench/projection.mjs'],
    figures: [['projection, share of months outside the range, worst cell', num(/^share outside the range, worst cell: ([\d.]+)/m), 0.1]],
  },
  {
    name: 'soak: views switched round after round', cmd: 'node', args: ['bench/soak.mjs', '--web', webDir],
    figures: [
      ['soak, overview + AI Settings, nodes/round', num(/overview and AI Settings growth a round after the first: nodes (-?[\d.]+)/), 0],
      ['soak, every view, nodes/round', num(/every view growth a round after the first: nodes (-?[\d.]+)/), 0],
    ],
  },
  {
    name: 'path explorer and heatmap', cmd: 'node', args: ['bench/flow-heatmap.mjs'],
    figures: [['heatmap 10,000 hotspots / flat circles', num(/ratio (?:heatmap paint|gradient hotspots) \/ flat circles[^:]*: ([\d.]+)/), 1.5]],
  },
  {
    name: 'asset serving', cmd: path.join(build, 'bench', 'tg_asset_bench'), args: [],
    smokeArgs: ['--benchmark_min_time=0.01'],
    figures: [
      [
        'serving / bare decode, worst file',
        (out) => {
          const xs = [...out.matchAll(/^\/\S+\s+\d+\s+[\d.]+us\s+[\d.]+us\s+([\d.]+)$/gm)].map((m) => Number(m[1]));
          return xs.length ? Math.max(...xs) : null;
        },
        1.1,
      ],
      ['serving / bare decode, /index.html', num(/^\/index\.html\s+\d+\s+[\d.]+us\s+[\d.]+us\s+([\d.]+)$/m), 1.1],
      ['bundle stored (MB)', (out) => { const m = /(\d+) bytes stored/.exec(out); return m ? Number(m[1]) / 1e6 : null; }, 3],
    ],
  },
  {
    name: 'shell first screen', cmd: 'node', args: ['bench/shell_startup.mjs', bin], smokeArgs: ['1'],
    figures: [
      ['first screen, shell / chromium', num(/ratio first screen shell\/chromium: ([\d.]+)/), 0.8],
      ['first screen, shell / WebKit floor', num(/ratio first screen shell\/floor: ([\d.]+)/), null],
      ['first screen, WebKit floor / chromium', num(/ratio first screen floor\/chromium: ([\d.]+)/), null],
    ],
  },
  {
    name: 'shell dashboard start', cmd: 'node', args: ['bench/shell_dashboard.mjs', bin], smokeArgs: ['1'],
    figures: [
      ['dashboard start, shell / chromium', num(/ratio dashboard shell\/chromium: ([\d.]+)/), 0.8],
      ['dashboard PSS, shell / chromium', num(/ratio dashboard PSS shell\/chromium: ([\d.]+)/), 0.6],
      ['dashboard start, shell / WebKit floor', num(/ratio dashboard shell\/floor: ([\d.]+)/), null],
      ['dashboard start, WebKit floor / chromium', num(/ratio dashboard floor\/chromium: ([\d.]+)/), null],
    ],
  },
];

// Runs one job with its output shown as it comes and kept for the table.
function run(cmd, args) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { cwd: repo, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      process.stdout.write(d);
    });
    child.on('error', (err) => resolve({ out, status: String(err.message) }));
    child.on('close', (status) => resolve({ out, status }));
  });
}

// In a smoke run node benchmarks take --smoke, the others their own small
// setting.
const argsOf = (job) => {
  if (!SMOKE) return job.args;
  if (job.smokeArgs) return [...job.args, ...job.smokeArgs];
  return job.cmd === 'node' ? [...job.args, '--smoke'] : job.args;
};

const rows = [];
const broken = [];
for (const job of jobs) {
  console.log(`\n=== ${job.name}`);
  if (path.isAbsolute(job.cmd) && !fs.existsSync(job.cmd)) {
    console.log(`(skipped: ${job.cmd} not built)`);
    broken.push(`${job.name}: ${job.cmd} not built`);
    for (const [label, , goal] of job.figures) rows.push([label, null, goal]);
    continue;
  }
  const { out, status } = await run(job.cmd, argsOf(job));
  if (status !== 0) {
    console.log(`(${job.name} exited with ${status})`);
    broken.push(`${job.name}: exited with ${status}`);
  }
  for (const [label, read, goal] of job.figures) {
    const value = read(out);
    if (value === null || !Number.isFinite(value)) broken.push(`${job.name}: no figure for "${label}"`);
    rows.push([label, value, goal]);
  }
}

console.log(`\n=== summary (${new Date().toISOString().slice(0, 10)}, ${os.cpus().length} × ${os.cpus()[0]?.model.trim()}, load ${os.loadavg()[0].toFixed(1)})`);
console.log(`${'figure'.padEnd(42)} ${'measured'.padStart(9)} ${'goal'.padStart(7)}`);
for (const [label, value, goal] of rows) {
  const shown = value === null ? 'n/a' : String(Math.round(value * 100) / 100);
  const verdict = value === null || goal === null ? '' : value <= goal ? '  met' : '  NOT met';
  console.log(`${label.padEnd(42)} ${shown.padStart(9)} ${(goal === null ? 'floor' : `≤ ${goal}`).padStart(7)}${verdict}`);
}

if (broken.length) {
  console.log(`\n${broken.length === 1 ? 'One benchmark' : 'Benchmarks'} did not run through:`);
  for (const b of broken) console.log(`  ${b}`);
  if (SMOKE) process.exitCode = 1;
}
