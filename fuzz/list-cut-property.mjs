#!/usr/bin/env node
// The list cut against JSON.parse on many random texts, valid and broken:
// prints how many of each kind ran, the failures (the first few in full) and
// the time. Usage: node fuzz/list-cut-property.mjs [cases] [seed]
import { seededRandom, checkCase } from '../web/test/list-cut-cases.mjs';

const cases = Number(process.argv[2] || 1000000);
const seed = Number(process.argv[3] || 20270103);
const rng = seededRandom(seed);
const kinds = { uncut: 0, cut: 0, broken: 0, deep: 0 };
const failures = [];
const started = process.hrtime.bigint();
for (let i = 0; i < cases; i++) {
  const { kind, failure } = await checkCase(rng);
  kinds[kind]++;
  if (failure) failures.push({ case: i, ...failure });
}
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(`list cut vs JSON.parse: ${cases} cases (seed ${seed}) in ${seconds.toFixed(1)} s`);
console.log(`  valid, left whole: ${kinds.uncut}; valid, lists cut: ${kinds.cut}; broken: ${kinds.broken}; nested too deep: ${kinds.deep}`);
console.log(`  failures: ${failures.length}`);
for (const f of failures.slice(0, 5)) console.log('  case ' + f.case + ': ' + f.why + '\n    ' + JSON.stringify(f.text).slice(0, 300));
process.exitCode = failures.length ? 1 : 0;
