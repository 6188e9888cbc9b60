// The reporting period: the select, the custom date inputs and what is
// stored. Views take the range as a value from here and pass its params to
// the client; nothing else reads or writes the period.
import { state, KEYS, storeSet } from './state.js';
import { byId } from './dom.js';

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

// {period, from, to}: the dates only for a custom period with both of them.
export function currentRange() {
  const period = state.period;
  const complete = period === 'custom' && Boolean(state.dateFrom && state.dateTo);
  return { period, from: complete ? state.dateFrom : '', to: complete ? state.dateTo : '' };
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

// What a late answer is compared against: any change of the selection,
// including dates stored for a later custom period.
export function rangeContext() {
  return [state.period, state.dateFrom, state.dateTo].join('\u0000');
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

// The select shows the stored period.
export function showSelectedPeriod() {
  const select = byId('tgl-period-select');
  if (select) select.value = state.period;
}

// Binds the select and the custom inputs once. onChange(redraw) runs after
// every change; redraw is false when the custom period is picked and waits
// for both dates.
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
      onChange(key !== 'custom');
    });
  }

  function applyCustomDates() {
    if (!from || !to || !from.value || !to.value) return;
    setCustomDates(from.value, to.value);
    onChange(true);
  }
  if (from) from.addEventListener('change', applyCustomDates);
  if (to) to.addEventListener('change', applyCustomDates);

  const custom = state.period === 'custom';
  if (block) block.hidden = !custom;
  if (custom) {
    if (from && state.dateFrom) from.value = state.dateFrom;
    if (to && state.dateTo) to.value = state.dateTo;
  }
}
