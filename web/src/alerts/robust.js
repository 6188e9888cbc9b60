// Medians of the few numbers the alert rules look at (4 references, up to
// 56 residuals), in a caller's scratch array: insertion for a handful, the
// typed array's own sort beyond, so a scan allocates next to nothing. Pure.

function sortFirst(xs, n) {
  if (n > 8 && xs instanceof Float64Array) { xs.subarray(0, n).sort(); return; }
  for (let i = 1; i < n; i++) {
    const v = xs[i];
    let j = i - 1;
    while (j >= 0 && xs[j] > v) { xs[j + 1] = xs[j]; j--; }
    xs[j + 1] = v;
  }
}

// Median of xs[0 .. n-1]; reorders them. NaN when n is 0.
export function medianOf(xs, n) {
  if (n === 0) return NaN;
  sortFirst(xs, n);
  const h = n >> 1;
  return n % 2 ? xs[h] : (xs[h - 1] + xs[h]) / 2;
}

// Median absolute deviation of xs[0 .. n-1] from their median; reorders them.
export function madOf(xs, n) {
  const m = medianOf(xs, n);
  for (let i = 0; i < n; i++) xs[i] = Math.abs(xs[i] - m);
  return medianOf(xs, n);
}
