#!/usr/bin/env node
// Runs every benchmark one after the other and prints their figures. Nothing
// here passes or fails: compare the ratios each benchmark prints, measured
// side by side in the same run. Run it on a quiet machine.
//   node bench/run.mjs [build-dir]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.argv[2] || path.join(repo, 'build'));

const jobs = [
  ['web app core (unlock, cached read)', 'node', ['bench/core.bench.mjs']],
  ['summary and table views', 'node', ['bench/views.mjs']],
  ['path explorer and heatmap', 'node', ['bench/flow-heatmap.mjs']],
  ['asset serving', path.join(build, 'bench', 'tg_asset_bench'), []],
];
for (const file of fs.readdirSync(path.join(repo, 'bench')).sort()) {
  if (/^shell_.*\.(sh|mjs)$/.test(file)) {
    jobs.push(['shell start-up and memory', file.endsWith('.sh') ? 'bash' : 'node', [path.join('bench', file), path.join(build, 'tallyglass')]]);
  }
}

for (const [name, cmd, args] of jobs) {
  console.log(`\n=== ${name}`);
  if (path.isAbsolute(cmd) && !fs.existsSync(cmd)) {
    console.log(`(skipped: ${cmd} not built)`);
    continue;
  }
  const res = spawnSync(cmd, args, { cwd: repo, stdio: 'inherit' });
  if (res.status !== 0) console.log(`(${name} exited with ${res.status})`);
}
