// The reporting period: the select, the custom date inputs and what is
// stored, and the days a period covers. The router takes the range as a
// value from here for each drawing; nothing else reads or writes the period.
import { state, KEYS, storeSet, storeGet } from './state.js';
import { byId } from './dom.js';
import { t } from './i18n.js';

// A local day as YYYY-MM-DD (today unless another moment is given): what the
// period keys and notes count from.
export function localToday(now = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  return now.getFullYear() + '-' + pad(now.getMonth() + 1) + '-' + pad(now.getDate());
}

// What each period key is called, in the select's order.
export const PERIOD_NAMES = {
  '7d': 'Last 7 days',
  '30d': 'Last 30 days',
  '90d': 'Last 90 days',
  thismonth: 'This month',
  lastmonth: 'Last month',
  custom: 'Custom range',
};

// What the figures are compared with, in the select's order: the window
// just before, the same dates a year earlier, or nothing.
export const COMPARE_NAMES = {
  previous: 'Previous period',
  year: 'Same dates last year',
  none: 'No comparison',
};

// The names above in the user's language, for what is drawn.
const PERIOD_TEXT_KEYS = {
  '7d': 'period.last7', '30d': 'period.last30', '90d': 'period.last90',
  thismonth: 'period.thisMonth', lastmonth: 'period.lastMonth', custom: 'period.name.custom',
};
const COMPARE_TEXT_KEYS = { previous: 'period.name.previous', year: 'period.name.year', none: 'period.compareNone' };

export function periodName(key) {
  return Object.hasOwn(PERIOD_TEXT_KEYS, key) ? t(PERIOD_TEXT_KEYS[key]) : String(key);
}

export function compareName(key) {
  return Object.hasOwn(COMPARE_TEXT_KEYS, key) ? t(COMPARE_TEXT_KEYS[key]) : String(key);
}

const COMPARE_KEY = 'tgl_compare';
let compareWith = 'previous';

// {period, from, to, compare}: the dates only for a custom period with both
// of them; compare as the "Compare with" select stands.
export function currentRange() {
  const period = state.period;
  const complete = period === 'custom' && Boolean(state.dateFrom && state.dateTo);
  return { period, from: complete ? state.dateFrom : '', to: complete ? state.dateTo : '', compare: compareWith };
}

export function setCompare(mode) {
  compareWith = Object.hasOwn(COMPARE_NAMES, mode) ? mode : 'previous';
  storeSet(COMPARE_KEY, compareWith);
}

// The query params of a range: extra keys after the period (extra may give
// its own period), the custom dates last.
export function rangeParams(range, extra = {}) {
  const params = { period: range.period, ...extra };
  if (range.from && range.to) {
    params.date_from = range.from;
    params.date_to = range.to;
  }
  return params;
}

// The user picked a period: a preset drops the dates in force (the stored
// ones stay for the next custom period).
export function setPeriod(key) {
  state.period = key;
  storeSet(KEYS.period, key);
  if (key !== 'custom') {
    state.dateFrom = '';
    state.dateTo = '';
  }
}

function setCustomDates(from, to) {
  state.dateFrom = from;
  state.dateTo = to;
  storeSet(KEYS.dateFrom, from);
  storeSet(KEYS.dateTo, to);
}

// A period chosen for the user (an alert's day): pick(range in force) →
// {period, from, to}, a preset or custom dates, stored and shown as a pick
// of the user's is.
export function choosePeriodWith(pick) {
  const { period, from = '', to = '' } = pick(currentRange());
  setPeriod(period);
  if (period === 'custom') setCustomDates(from, to);
  showSelectedPeriod();
}

// The select shows the stored period (and a custom range its dates).
export function showSelectedPeriod() {
  const select = byId('tgl-period-select');
  if (select) select.value = state.period;
  const block = byId('tgl-custom-dates');
  if (block) block.hidden = state.period !== 'custom';
  if (state.period === 'custom') {
    const from = byId('tgl-date-from');
    const to = byId('tgl-date-to');
    if (from && state.dateFrom) from.value = state.dateFrom;
    if (to && state.dateTo) to.value = state.dateTo;
  }
  const compare = byId('tgl-compare-select');
  if (compare) compare.value = compareWith;
}

// The date inputs offer no day after today (the browser's own picker keeps to it).
function limitToToday(...inputs) {
  const today = localToday();
  for (const input of inputs) if (input) input.max = today;
}

// Binds the select and the custom inputs once. onChange() runs after every
// change (a custom period without both dates is drawn as waiting for them).
// Days after today cannot be picked; a range picked end first is kept in
// order, the inputs showing it so.
export function bindRangeInputs(onChange) {
  const select = byId('tgl-period-select');
  const block = byId('tgl-custom-dates');
  const from = byId('tgl-date-from');
  const to = byId('tgl-date-to');

  if (select) {
    // Bound once at start on either screen, so a first site added from the
    // welcome screen shows the stored period too.
    select.value = state.period;
    select.addEventListener('change', () => {
      const key = select.value;
      setPeriod(key);
      if (block) block.hidden = key !== 'custom';
      if (key === 'custom') {
        // Dates restored from storage take effect with the custom range, so
        // show them instead of leaving the inputs blank.
        if (from && !from.value && state.dateFrom) from.value = state.dateFrom;
        if (to && !to.value && state.dateTo) to.value = state.dateTo;
      }
      limitToToday(from, to);
      onChange();
    });
  }

  function applyCustomDates() {
    if (!from || !to) return;
    if (!from.value || !to.value) {
      // Half picked: the view waits for the other date (storage keeps the last range).
      state.dateFrom = '';
      state.dateTo = '';
      onChange();
      return;
    }
    if (from.value > to.value) [from.value, to.value] = [to.value, from.value];
    setCustomDates(from.value, to.value);
    onChange();
  }
  if (from) from.addEventListener('change', applyCustomDates);
  if (to) to.addEventListener('change', applyCustomDates);

  const compare = byId('tgl-compare-select');
  if (compare) {
    compare.value = compareWith;
    compare.addEventListener('change', () => {
      setCompare(compare.value);
      onChange();
    });
  }

  const custom = state.period === 'custom';
  if (block) block.hidden = !custom;
  limitToToday(from, to);
  if (custom) {
    if (from && state.dateFrom) from.value = state.dateFrom;
    if (to && state.dateTo) to.value = state.dateTo;
  }
}

// ---- The days a period covers -----------------------------------------

const DAY_MS = 86400000;
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

// Milliseconds of a real calendar day (UTC midnight), else null: "2025-02-30"
// matches the shape but is no day.
function dayMs(text) {
  if (typeof text !== 'string' || !ISO_DAY.test(text)) return null;
  const ms = Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10));
  return isoDay(ms) === text ? ms : null;
}

function isoDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

function windowDays(win) {
  return Math.round((dayMs(win.to) - dayMs(win.from)) / DAY_MS) + 1;
}

// The window of the figures on screen. The answer's own daily labels win when
// they are all days (the site's window, whatever its clock says); otherwise the
// period key with today's date: 7d/30d/90d end today, this month starts on the
// 1st, last month is that calendar month, custom is its range read the right
// way round. null when nothing usable is known.
export function currentWindow({ labels, period, dateFrom, dateTo, today }) {
  if (Array.isArray(labels) && labels.length && labels.every((l) => dayMs(l) !== null)) {
    return { from: labels[0], to: labels[labels.length - 1] };
  }
  if (period === 'custom') {
    let a = dayMs(dateFrom);
    let b = dayMs(dateTo);
    if (a === null || b === null) return null;
    if (a > b) [a, b] = [b, a];
    return { from: isoDay(a), to: isoDay(b) };
  }
  const end = dayMs(today);
  if (end === null) return null;
  const y = +today.slice(0, 4);
  const m = +today.slice(5, 7) - 1;
  const back = (n) => ({ from: isoDay(end - (n - 1) * DAY_MS), to: today });
  switch (period) {
    case '7d': return back(7);
    case '30d': return back(30);
    case '90d': return back(90);
    case 'thismonth': return { from: isoDay(Date.UTC(y, m, 1)), to: today };
    case 'lastmonth': return { from: isoDay(Date.UTC(y, m - 1, 1)), to: isoDay(Date.UTC(y, m, 0)) };
    default: return null;
  }
}

// Same length, ending the day before the current window starts.
export function previousWindow(win) {
  const to = dayMs(win.from) - DAY_MS;
  return { from: isoDay(to - (windowDays(win) - 1) * DAY_MS), to: isoDay(to) };
}

function shiftMonths(text, n) {
  const y = +text.slice(0, 4);
  const m = +text.slice(5, 7) - 1 + n;
  const last = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  return isoDay(Date.UTC(y, m, Math.min(+text.slice(8, 10), last)));
}

const monthEnd = (text) => isoDay(Date.UTC(+text.slice(0, 4), +text.slice(5, 7), 0));

// The window the figures are compared with, and the days of their own window
// that are measured against it: {basis, compared, partial}, null for no
// comparison. A window ending today (`partial`) is measured on its complete
// days only, against as many days before: today's figures are half a day's.
// A window of today alone has nothing to measure (basis and compared null).
// mode "year": the same dates a year earlier (29 Feb: 28 Feb). Otherwise "this
// month" so far is compared with the same days of last month, a whole
// calendar month with the month before, anything else with the days just before.
export function comparison(win, { mode = 'previous', period = '', today = '' } = {}) {
  if (!win || dayMs(win.from) === null || dayMs(win.to) === null || mode === 'none') return null;
  const partial = win.to === today;
  if (partial && win.from === today) return { basis: null, compared: null, partial };
  const basis = partial ? { from: win.from, to: isoDay(dayMs(today) - DAY_MS) } : { from: win.from, to: win.to };
  let compared;
  if (mode === 'year') {
    compared = { from: shiftMonths(basis.from, -12), to: shiftMonths(basis.to, -12) };
  } else if (period === 'thismonth' && basis.from.slice(0, 7) === basis.to.slice(0, 7)) {
    compared = { from: shiftMonths(basis.from, -1), to: shiftMonths(basis.to, -1) };
  } else if (basis.from.slice(8) === '01' && basis.to === monthEnd(basis.from)) {
    const from = shiftMonths(basis.from, -1);
    compared = { from, to: monthEnd(from) };
  } else {
    compared = previousWindow(basis);
  }
  return { basis, compared, partial };
}

// The window of a range's figures: the answer's daily labels when they are
// all days, else the range from today.
export function rangeWindow(range, labels, today) {
  return currentWindow({ labels, period: range.period, dateFrom: range.from, dateTo: range.to, today });
}

// The period as stored, restored at start.
export function restorePeriod() {
  state.period = storeGet(KEYS.period) || '30d';
  state.dateFrom = storeGet(KEYS.dateFrom) || '';
  state.dateTo = storeGet(KEYS.dateTo) || '';
  const stored = storeGet(COMPARE_KEY);
  compareWith = Object.hasOwn(COMPARE_NAMES, stored) ? stored : 'previous';
}
