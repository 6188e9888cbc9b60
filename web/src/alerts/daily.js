// The rules on a site's daily pageviews: spike, drop, stopped and shift day
// by day, or spike, drop and stopped week by week for a sparse site. Each day
// is judged by the days before it only, so tomorrow's scan finds the same
// alerts for the recent days (what "new since you looked" and dismissals
// need). Thresholds chosen on bench/alerts.mjs (figures in bench/RESULTS.md).
// Pure.
import { medianOf, qnOf } from './robust.js';

// What a day is compared with: the median of the same weekday over the four
// weeks before, from at least three of them (so at least 21 days of history).
const REF_WEEKS = 4;
const MIN_REFS = 3;
// Residuals (count − expected, relative to the expected) of the 8 weeks
// before set the site's own noise (4 weeks' worth are too few: the scale's
// own error then makes false alarms several times likelier); a day with two
// references gives one. Their spread is Rousseeuw and Croux's Qn rather
// than 1.4826 × MAD: as robust, but on 56 residuals the MAD's own error
// (±16 %) was the largest single cause of both false alarms and missed
// spikes in the benchmark (robust.js).
const RESIDUAL_DAYS = 56;
const MIN_RESIDUALS = 7;
// Count noise, relative to the count, is larger on a quiet day (1/e of
// variance for the day, about 0.3/e more for its median of four
// references): the residuals' spread is split into that part, at the
// window's own mix of busy and quiet days, and the site's own relative
// noise, and each day's scale adds its own count part back. Pooled, the
// weekend's larger relative noise widened the weekdays' scale by ~4 % at
// 200 a day and narrowed the weekend's.
const COUNT_NOISE = 1.3;
// A series whose typical day (the median) has fewer pageviews is judged by
// week: a day of 3 visits says nothing.
export const SPARSE_BELOW = 10;
// Stopped: a day at 5 % of what is expected or less (0 of 40, 2 of 60),
// where the quieter half of its references averaged at least stopMin (a
// Sunday that brought 7, 12, 15 and 16 can bring 0 by chance: about one in
// 100,000 quiet days did in the benchmark).
const STOP_FRACTION = 0.05;
// Deep fall: the residuals' scale above is linear and relative, and a fall
// ends at −100 %, so on a site whose days vary by ±30 % no fall ever
// reaches 3.5 units (9 of about 80 is 3 units down). A day at a fifth of
// what is expected or less, on references clearly above zero (as for a
// stop), is judged also on the log of its ratio, (x + 1) / (e + 1), against
// the same robust spread of the recent days' log ratios, never below their
// count noise: 9 of 80 is then about 6 units down on such a site, and
// −90 % days there are found 95–98 times in 100. (A third or a quarter find
// a few more but, days at −70 % being a 1-in-1,000 chance there, add 0.15
// or 0.07 false drops per site per 90 days; a fifth adds 0.02.) On a site
// of ordinary noise a day that deep is a drop either way.
const DEEP_FRACTION = 1 / 5;
// CUSUM of the days' scores, each cut to ±2.5 so a single outlier day never
// makes a shift and one needs at least three days.
const CUSUM_CLIP = 2.5;

// The thresholds of each sensitivity. z and zUp: how far off on the noise
// scale a fall (and a mover) and a rise must be. They differ because the
// noise is relative: a −80 % day lands at a fifth of its usual count with a
// fifth of its noise, 5–6 units down at 200 a day nearly always, while a
// +80 % day carries 1.8 times its noise and one in ten lands under 3.2
// units up. Normal zUp 3.1 finds such spikes 91–93 times in 100; a clean
// site then sees about one false alarm in 150 days, most of them rises
// (counts spread further up than down), so falls keep 3.5. (3.0 finds 1–2
// more in 100 for a fifth more false alarms.) rel and change: how
// large the change must be, relative and in pageviews (a day or week; 3 → 9
// or 4 → 12 visits is no alert). stopMin: what the quieter half of a day's
// references must average for it to be "clearly above zero" (a zero day at
// 10 expected is a 1-in-10,000 chance). shiftK and shiftLimit: the CUSUM's
// allowance and limit (normal: a −30 % level at 200 a day, about 2 noise
// units a day, is found in 3–5 days, 84–88 times in 100; clean series see
// about one false shift in 700 days); shiftRel: a shift's smallest mean
// change. Figures: bench/RESULTS.md.
export const LEVELS = {
  fewer: { z: 4.5, zUp: 4, rel: 0.5, change: 25, stopMin: 20, shiftK: 1, shiftLimit: 6, shiftRel: 0.2 },
  normal: { z: 3.5, zUp: 3.1, rel: 0.3, change: 15, stopMin: 10, shiftK: 0.9, shiftLimit: 4, shiftRel: 0.15 },
  more: { z: 3, zUp: 2.6, rel: 0.2, change: 10, stopMin: 8, shiftK: 0.7, shiftLimit: 4, shiftRel: 0.1 },
};

const scratch = new Float64Array(RESIDUAL_DAYS);

// Median of the present, usable values at i − 7, i − 14, … (at most `weeks`
// back, `step` apart) → {e, refs, low}; e is NaN without two of them, low
// is the mean of the lowest two.
function reference(values, skip, i, step, weeks) {
  let n = 0;
  for (let k = 1; k <= weeks; k++) {
    const j = i - k * step;
    if (j < 0) break;
    if (values[j] !== null && !skip[j]) scratch[n++] = values[j];
  }
  if (n < 2) return { e: NaN, refs: n, low: NaN };
  const e = medianOf(scratch, n); // sorts them
  return { e, refs: n, low: (scratch[0] + scratch[1]) / 2 };
}

// The noise from the residuals before i → {spread, countPart, n}: their
// relative spread (0 with too few of them), the part of its square that is
// count noise (COUNT_NOISE × their mean 1 / expected; 0 without `inverse`),
// and how many there were.
function spreadAt(resid, inverse, i, span) {
  let n = 0, inv = 0;
  for (let j = Math.max(0, i - span); j < i; j++) {
    if (Number.isNaN(resid[j])) continue;
    scratch[n++] = resid[j];
    if (inverse) inv += inverse[j];
  }
  if (n < Math.min(MIN_RESIDUALS, span >> 1)) return { spread: 0, countPart: 0, n };
  return { spread: qnOf(scratch, n), countPart: inverse ? (COUNT_NOISE * inv) / n : 0, n };
}

// The noise scale around expected e: the site's own relative noise plus this
// day's count noise (when the count part is known), never below counting
// noise.
function scaleOf({ spread, countPart }, e) {
  const base = Math.max(e, 1);
  const relative = countPart ? Math.sqrt(Math.max(spread * spread - countPart, 0) + COUNT_NOISE / base) : spread;
  return Math.max(relative * base, Math.sqrt(base));
}

const logRatio = (x, e) => Math.log((x + 1) / (Math.max(e, 0) + 1));

// Whether a fall to x from e is far off on the log scale: `logSpread()`
// gives the robust spread of the recent log ratios (asked only for a deep
// fall: it costs a sort).
function deepFall(x, e, L, logSpread) {
  const floor = Math.sqrt(COUNT_NOISE / Math.max(e, 1));
  return -logRatio(x, e) >= L.z * Math.max(logSpread(), floor);
}

// One day's (or week's) verdict on the rules of level L; low: the mean of
// its lowest two references.
function verdict(x, e, low, s, L, logSpread) {
  if (low >= L.stopMin && x <= STOP_FRACTION * e) return 'stopped';
  const d = x - e;
  if (Math.abs(d) < Math.max(L.change, L.rel * e)) return null;
  if (Math.abs(d) >= (d > 0 ? L.zUp : L.z) * s) return d > 0 ? 'spike' : 'drop';
  if (low >= L.stopMin && x <= DEEP_FRACTION * e && deepFall(x, e, L, logSpread)) return 'drop';
  return null;
}

// Robust spread of the log ratios in logs[i − span .. i) (NaN: none).
function logSpreadAt(logs, i, span) {
  let n = 0;
  for (let j = Math.max(0, i - span); j < i; j++) if (!Number.isNaN(logs[j])) scratch[n++] = logs[j];
  return n < Math.min(MIN_RESIDUALS, span >> 1) ? Infinity : qnOf(scratch, n);
}

// Daily rules → [{kind, at, days, value, expected}] with `at` an index into
// values (per day figures; a run's are its daily means).
export function dailyAlerts(values, first, L) {
  const n = values.length;
  let noise = null;
  const resid = new Float64Array(n).fill(NaN);
  const logs = new Float64Array(n).fill(NaN); // each residual's day's log ratio
  const inverse = new Float64Array(n); // 1 / expected of each residual's day
  const stopped = new Uint8Array(n);
  const out = [];
  let run = null;
  // The log ratios' spread, like the linear one, is taken once a week (from
  // the day the linear one was), and only when a deep fall asks for it.
  let noiseAt = 0, logNoise = NaN;
  const logSpread = () => (Number.isNaN(logNoise) ? (logNoise = logSpreadAt(logs, noiseAt, RESIDUAL_DAYS)) : logNoise);
  const endRun = () => {
    if (run) out.push({ kind: 'stopped', at: run.at, days: run.days, value: run.x / run.days, expected: run.e / run.days });
    run = null;
  };
  // One CUSUM each way: its sum, the first day of its run, whether armed, and
  // the daily change of the shift it found. A shift alerts once when its sum
  // crosses the limit and re-arms when the sum is back at 0. Meanwhile, and
  // on the day it is found, a one-day alert the same way is held back when
  // the day is no further off than twice the shift's change: the shift says
  // it. A day further off is news of its own (held back for as long as the
  // sum took to drain, 1 in 90 of the +80 % spikes at 200 a day went
  // unsaid).
  const down = { sum: 0, from: -1, armed: true, change: 0, sign: -1 };
  const up = { sum: 0, from: -1, armed: true, change: 0, sign: 1 };
  const saidByShift = (c, d) => !c.armed && Math.abs(d) <= 2 * Math.abs(c.change);
  const scored = []; // [index, x, e] of the recent days scored, for a shift's figures
  for (let i = 0; i < n; i++) {
    const x = values[i];
    if (x === null) { endRun(); continue; }
    const { e, refs, low } = reference(values, stopped, i, 7, REF_WEEKS);
    if (Number.isNaN(e)) continue;
    // The site's relative noise is taken afresh once a week (on the same
    // weekday whatever the window read), which is as good as daily and a
    // seventh of the work.
    if (noise === null || noise.n < MIN_RESIDUALS || (first + i) % 7 === 0) {
      noise = spreadAt(resid, inverse, i, RESIDUAL_DAYS);
      noiseAt = i;
      logNoise = NaN;
    }
    const s = scaleOf(noise, e);
    if (refs < MIN_REFS || i < 7 * MIN_REFS || noise.n < MIN_RESIDUALS) {
      resid[i] = (x - e) / Math.max(e, 1);
      logs[i] = logRatio(x, e);
      inverse[i] = 1 / Math.max(e, 1);
      continue;
    }
    const kind = verdict(x, e, low, s, L, logSpread);
    if (kind === 'stopped') {
      // A stop is tracking that failed, not traffic: its days are neither
      // references nor noise for the days after.
      stopped[i] = 1;
      if (!run) run = { at: i, days: 0, x: 0, e: 0 };
      run.days++; run.x += x; run.e += e;
      continue;
    }
    endRun();
    resid[i] = (x - e) / Math.max(e, 1);
    logs[i] = logRatio(x, e);
    inverse[i] = 1 / Math.max(e, 1);
    scored.push([i, x, e]);
    if (scored.length > 90) scored.splice(0, 30);
    const score = Math.max(-CUSUM_CLIP, Math.min(CUSUM_CLIP, (x - e) / s));
    for (const c of [down, up]) {
      c.sum = c.sign < 0 ? Math.min(0, c.sum + score + L.shiftK) : Math.max(0, c.sum + score - L.shiftK);
      if (c.sum === 0) { c.from = -1; c.armed = true; continue; }
      if (c.from < 0) c.from = i;
      if (c.armed && Math.abs(c.sum) >= L.shiftLimit) {
        let sx = 0, se = 0, days = 0;
        for (const [j, xj, ej] of scored) if (j >= c.from) { sx += xj; se += ej; days++; }
        const d = Math.abs(sx - se);
        if (d >= L.change && d >= L.shiftRel * se) {
          out.push({ kind: 'shift', at: c.from, days, value: sx / days, expected: se / days });
          c.armed = false;
          c.change = (sx - se) / days;
        }
      }
    }
    if (kind === 'spike' && !saidByShift(up, x - e)) out.push({ kind, at: i, days: 1, value: x, expected: e });
    if (kind === 'drop' && !saidByShift(down, x - e)) out.push({ kind, at: i, days: 1, value: x, expected: e });
  }
  endRun();
  return out;
}

// Weekly rules for a sparse series: blocks of 7 days ending with the last
// complete day, compared with the median of the four weeks before; a week
// with an unknown day is unknown. → [{kind, at, days: 7, value, expected}]
// with `at` the index of the week's first day and weekly totals.
export function weeklyAlerts(values, L) {
  const weeks = Math.floor(values.length / 7);
  const offset = values.length - weeks * 7;
  const totals = new Array(weeks).fill(null);
  for (let w = 0; w < weeks; w++) {
    let sum = 0;
    for (let j = offset + 7 * w; j < offset + 7 * w + 7; j++) {
      if (values[j] === null) { sum = null; break; }
      sum += values[j];
    }
    totals[w] = sum;
  }
  const resid = new Float64Array(weeks).fill(NaN);
  const logs = new Float64Array(weeks).fill(NaN);
  const stopped = new Uint8Array(weeks);
  const out = [];
  let at = 0;
  const logSpread = () => logSpreadAt(logs, at, 8);
  for (let w = 0; w < weeks; w++) {
    const x = totals[w];
    if (x === null) continue;
    const { e, refs, low } = reference(totals, stopped, w, 1, REF_WEEKS);
    if (Number.isNaN(e)) continue;
    const s = scaleOf(spreadAt(resid, null, w, 8), e);
    if (refs >= MIN_REFS) {
      at = w;
      const kind = verdict(x, e, low, s, L, logSpread);
      if (kind === 'stopped') stopped[w] = 1;
      if (kind) out.push({ kind, at: offset + 7 * w, days: 7, value: x, expected: e });
      if (kind === 'stopped') continue;
    }
    resid[w] = (x - e) / Math.max(e, 1);
    logs[w] = logRatio(x, e);
  }
  return out;
}

// Whether a series is judged by week: its middle known day is under SPARSE_BELOW.
export function isSparse(values) {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  return known.length === 0 || known[known.length >> 1] < SPARSE_BELOW;
}
