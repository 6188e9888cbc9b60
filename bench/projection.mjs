#!/usr/bin/env node
// How often This month's projection range holds the month's real total, on a
// seeded synthetic suite: 8 weeks of history and a 31-day month per site at
// 10, 300 and 20,000 pageviews a day, with a weekly rhythm (weekends at 60–
// 70 %), day-to-day noise beyond counting (log-normal, σ 15 %) and a level
// that drifts (a random walk of 1 % a day), projected on the 1st, 2nd, 3rd,
// 10th, 16th and 28th. The range is meant as about two standard deviations,
// so it should miss about 5 % of months; figures, not pass/fail.
//
//   node bench/projection.mjs [--sites N] [--smoke]
import { option, SMOKE } from './lib.mjs';
import { projectMonth } from '../web/src/projection.js';

const SITES = option('--sites', SMOKE ? 20 : 400);
const LEVELS = [10, 300, 20000];
const DAYS = [1, 2, 3, 10, 16, 28];
const SHAPE = [0.7, 1.1, 1.1, 1.05, 1, 0.9, 0.6]; // Sunday first
const DAY = 86400000;

let seed = 7;
const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const gauss = () => Math.sqrt(-2 * Math.log(rnd() || 1e-9)) * Math.cos(2 * Math.PI * rnd());
function poisson(mean) {
  if (mean > 50) return Math.max(0, Math.round(mean + Math.sqrt(mean) * gauss()));
  const limit = Math.exp(-mean);
  let k = 0;
  for (let p = rnd(); p > limit; p *= rnd()) k++;
  return k;
}
const iso = (ms) => new Date(ms).toISOString().slice(0, 10);

// One site: the weeks before March 2025 and March itself.
function site(level) {
  const first = Date.UTC(2025, 2, 1);
  const history = [];
  const month = [];
  let mean = level;
  for (let ms = Date.UTC(2025, 0, 4); ms <= Date.UTC(2025, 2, 31); ms += DAY) {
    mean *= Math.exp(0.01 * gauss());
    const views = poisson(mean * SHAPE[new Date(ms).getUTCDay()] * Math.exp(0.15 * gauss()));
    (ms < first ? history : month).push({ day: iso(ms), views });
  }
  return { history, month };
}

let worst = 0;
console.log('level/day  day  outside its range  mean half-range / total');
for (const level of LEVELS) {
  for (const day of DAYS) {
    let outside = 0;
    let width = 0;
    for (let i = 0; i < SITES; i++) {
      const { history, month } = site(level);
      const today = iso(Date.UTC(2025, 2, day));
      const total = month.reduce((n, e) => n + e.views, 0);
      const p = projectMonth({ daily: month.filter((e) => e.day <= today), history, today });
      if (Math.abs(p.total - total) > p.half) outside++;
      width += p.half / total;
    }
    const share = outside / SITES;
    worst = Math.max(worst, share);
    console.log(`${String(level).padStart(9)}  ${String(day).padStart(3)}  ${share.toFixed(3).padStart(17)}  ${(width / SITES).toFixed(3).padStart(24)}`);
  }
}
console.log(`share outside the range, worst cell: ${worst.toFixed(3)}`);
