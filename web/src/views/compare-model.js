// Comparison with the previous period, pure: how a figure changed and how
// that is said (the days themselves are period.js's). No DOM, no state.

function number(value) {
  if (value === null || value === undefined || value === '') return NaN;
  return Number(value);
}

const tenths = (n) => (n / 10).toFixed(1);

// How a figure changed. kind: "count" (counts and times, relative change),
// "rate" (a percentage, change in points); lowerIsBetter for figures such as
// the bounce rate. null when there is nothing to say (both 0, or a figure
// missing).
export function figureDelta(current, previous, { kind = 'count', lowerIsBetter = false } = {}) {
  const cur = number(current);
  const prev = number(previous);
  if (!Number.isFinite(cur) || !Number.isFinite(prev)) return null;
  if (cur === 0 && prev === 0) return null;
  let text;
  let sign;
  if (kind === 'rate') {
    const t = Math.round(Math.abs(cur - prev) * 10);
    sign = t === 0 ? 0 : Math.sign(cur - prev);
    text = (sign > 0 ? '+' : sign < 0 ? '-' : '') + tenths(t) + ' pp';
  } else if (prev === 0) {
    text = 'new';
    sign = Math.sign(cur);
  } else {
    const t = Math.round(Math.abs(cur - prev) * 1000 / Math.abs(prev));
    sign = t === 0 ? 0 : Math.sign(cur - prev);
    text = (sign > 0 ? '+' : sign < 0 ? '-' : '') + tenths(t) + '%';
  }
  const trend = sign > 0 ? 'up' : sign < 0 ? 'down' : 'flat';
  const good = trend === 'flat' || (trend === 'up') !== lowerIsBetter;
  return { text, trend, good };
}

export function deltaTitle(win, previousText) {
  return 'Previous period ' + win.from + ' \u2013 ' + win.to + ': ' + previousText;
}

// The delta element placed after a tile's label; empty when there is no delta.
// Texts here are formatter output and day strings only.
export function deltaHtml(delta, title) {
  if (!delta) return '';
  return '<span class="tgl-kpi-delta" data-trend="' + delta.trend + '" data-good="' +
    delta.good + '" title="' + title + '">' + delta.text + '</span>';
}
