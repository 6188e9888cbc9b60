// Medians and a robust spread of the few numbers the alert rules look at (4
// references, up to 56 residuals), in a caller's scratch array: insertion
// for a handful, the typed array's own sort beyond, so a scan allocates next
// to nothing. Pure.

function sortFirst(xs, n) {
  if (n > 8 && xs instanceof Float64Array) { xs.subarray(0, n).sort(); return; }
  for (let i = 1; i < n; i++) {
    const v = xs[i];
    let j = i - 1;
    while (j >= 0 && xs[j] > v) { xs[j + 1] = xs[j]; j--; }
    xs[j + 1] = v;
  }
}

// Median of xs[0 .. n-1]; sorts them. NaN when n is 0.
export function medianOf(xs, n) {
  if (n === 0) return NaN;
  sortFirst(xs, n);
  const h = n >> 1;
  return n % 2 ? xs[h] : (xs[h - 1] + xs[h]) / 2;
}

// Small-sample factors that make Qn unbiased for normal data (Croux and
// Rousseeuw 1992), for n = 2 … 9; beyond, n / (n + 1.4) or n / (n + 3.8).
const QN_SMALL = [0, 0, 0.399, 0.994, 0.512, 0.844, 0.611, 0.857, 0.669, 0.872];

// Pairs a < b of sorted xs[0 .. n-1] with xs[b] − xs[a] ≤ d.
function pairsWithin(xs, n, d) {
  let count = 0;
  for (let a = 0, b = 1; b < n; b++) {
    while (xs[b] - xs[a] > d) a++;
    count += b - a;
  }
  return count;
}

// Rousseeuw and Croux's Qn of xs[0 .. n-1] (sorts them): the h(h−1)/2-th
// smallest of the pairwise distances, h = ⌊n/2⌋ + 1, scaled to be the
// standard deviation of normal noise. As robust as the MAD (half the
// numbers may be outliers) but 82 % efficient where the MAD is 37 %: on 56
// residuals its own error is about half the MAD's, and that error is what
// turns into false alarms and misses. Found by bisection on the distance
// (each step counts pairs in one pass) to 1 %, well inside its own
// sampling error, from a bracket around a third of the quartiles' distance
// (where it lies for normal noise): no list of all pairs. 0 when n < 2.
export function qnOf(xs, n) {
  if (n < 2) return 0;
  sortFirst(xs, n);
  const h = (n >> 1) + 1;
  const k = (h * (h - 1)) / 2;
  if (pairsWithin(xs, n, 0) >= k) return 0;
  const guess = (xs[(3 * n) >> 2] - xs[n >> 2]) / 3 || (xs[n - 1] - xs[0]) / 4;
  let lo = guess / 1.5, hi = guess * 1.5;
  while (pairsWithin(xs, n, hi) < k) { lo = hi; hi *= 2; }
  while (lo > 0 && pairsWithin(xs, n, lo) >= k) { hi = lo; lo /= 2; }
  while (hi - lo > 0.01 * hi) {
    const mid = (lo + hi) / 2;
    if (pairsWithin(xs, n, mid) >= k) hi = mid; else lo = mid;
  }
  const small = n < QN_SMALL.length ? QN_SMALL[n] : n / (n + (n % 2 ? 1.4 : 3.8));
  return 2.2219 * small * hi;
}
