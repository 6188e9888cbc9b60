import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { state } from '../src/state.js';
import { currentRange, rangeParams, restorePeriod } from '../src/period.js';

test('the range in force and its query params', () => {
  const cases = [
    ['a preset', ['7d', '', ''], undefined,
      { period: '7d', from: '', to: '', compare: 'previous' }, { period: '7d' }],
    ['stored dates under a preset are not the range', ['30d', '2024-01-01', '2024-01-31'], { limit: 5 },
      { period: '30d', from: '', to: '', compare: 'previous' }, { period: '30d', limit: 5 }],
    ['custom with both dates: the dates after the other keys', ['custom', '2024-01-01', '2024-01-31'], { limit: 5, page: '/a' },
      { period: 'custom', from: '2024-01-01', to: '2024-01-31', compare: 'previous' },
      { period: 'custom', limit: 5, page: '/a', date_from: '2024-01-01', date_to: '2024-01-31' }],
    ['custom with one date: no dates yet', ['custom', '2024-01-01', ''], undefined,
      { period: 'custom', from: '', to: '', compare: 'previous' }, { period: 'custom' }],
    ['extra keys may set their own period', ['custom', '2024-02-01', '2024-02-09'], { period: '7d' },
      { period: 'custom', from: '2024-02-01', to: '2024-02-09', compare: 'previous' },
      { period: '7d', date_from: '2024-02-01', date_to: '2024-02-09' }],
  ];
  const kept = { period: state.period, dateFrom: state.dateFrom, dateTo: state.dateTo };
  try {
    for (const [name, [period, dateFrom, dateTo], extra, range, params] of cases) {
      Object.assign(state, { period, dateFrom, dateTo });
      assert.deepEqual(currentRange(), range, name);
      const got = rangeParams(currentRange(), extra);
      assert.deepEqual(got, params, name + ', params');
      assert.deepEqual(Object.keys(got), Object.keys(params), name + ', key order (the cache key)');
    }
  } finally {
    Object.assign(state, kept);
  }
});

// One owner: the router takes the range for each drawing and hands it to the
// view in its context; nothing else reads the selection.
test('only the period module and the router read the selected period', () => {
  const src = fileURLToPath(new URL('../src/', import.meta.url));
  const rules = [
    ['the shared fields', /\bstate\.(period|dateFrom|dateTo)\b/, new Set(['period.js', 'router.js', 'state.js'])],
    ['the range in force', /\bcurrentRange\(/, new Set(['period.js', 'router.js'])],
  ];
  for (const [name, pattern, allowed] of rules) {
    const readers = [];
    const walk = (dir) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) walk(path);
        else if (entry.name.endsWith('.js') && !allowed.has(relative(src, path))
          && pattern.test(readFileSync(path, 'utf8'))) {
          readers.push(relative(src, path));
        }
      }
    };
    walk(src);
    assert.deepEqual(readers.sort(), [], name);
  }
});

test('the stored period is restored at start, the default without one', () => {
  const cases = [
    ['nothing stored', {}, ['30d', '', '']],
    ['a preset', { tgl_period: '7d' }, ['7d', '', '']],
    ['a custom range', { tgl_period: 'custom', tgl_date_from: '2024-01-01', tgl_date_to: '2024-01-31' }, ['custom', '2024-01-01', '2024-01-31']],
  ];
  for (const [name, stored, want] of cases) {
    const items = new Map(Object.entries(stored));
    globalThis.localStorage = { getItem: (k) => (items.has(k) ? items.get(k) : null) };
    Object.assign(state, { period: 'lastmonth', dateFrom: 'x', dateTo: 'y' });
    restorePeriod();
    assert.deepEqual([state.period, state.dateFrom, state.dateTo], want, name);
  }
});

test('the "Compare with" choice is restored at start: previous without one, or for an unknown one', () => {
  const cases = [['year', 'year'], ['none', 'none'], [null, 'previous'], ['decade', 'previous']];
  const before = globalThis.localStorage;
  try {
    for (const [stored, want] of cases) {
      globalThis.localStorage = { getItem: (k) => (k === 'tgl_compare' ? stored : null) };
      restorePeriod();
      assert.equal(currentRange().compare, want, String(stored));
    }
  } finally {
    globalThis.localStorage = { getItem: () => null };
    restorePeriod();
    globalThis.localStorage = before;
  }
});
