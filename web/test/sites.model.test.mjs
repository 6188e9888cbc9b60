import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  siteErrorText, sortRows, nextSort, siteTotals, sparklinePoints, sitesCsv, sitesFileName,
} from '../src/views/sites-model.js';
import { eachLimited } from '../src/views/sites.js';

const row = (id, label, cur, extra = {}) => ({ id, label, status: cur ? 'ok' : 'error', cur, prev: null, ...extra });
const ROWS = [
  row('a', 'beta.example', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }),
  row('b', 'alpha.example', null, { error: 'HTTP 500' }),
  row('c', 'gamma.example', { pageviews: 1200, sessions: 90, avg_time: 30, bounce_rate: 55.5 }),
];

test('row errors by kind of failure', () => {
  const cases = [
    [{ name: 'AuthError', status: 401 }, 'Sign-in refused'],
    [{ name: 'HttpError', status: 403 }, 'Sign-in refused'],
    [{ name: 'HttpError', status: 500 }, 'HTTP 500'],
    [{ name: 'HttpError', status: 502 }, 'HTTP 502'],
    [new TypeError('Failed to fetch'), 'Site unreachable'],
  ];
  for (const [err, want] of cases) assert.equal(siteErrorText(err), want, want);
});

test('sorting by a column keeps rows without figures last in both directions', () => {
  const ids = (sort) => sortRows(ROWS, sort).map((r) => r.id);
  assert.deepEqual(ids(null), ['a', 'b', 'c']);
  assert.deepEqual(ids({ key: 'pageviews', dir: 'desc' }), ['c', 'a', 'b']);
  assert.deepEqual(ids({ key: 'pageviews', dir: 'asc' }), ['a', 'c', 'b']);
  assert.deepEqual(ids({ key: 'sessions', dir: 'desc' }), ['a', 'c', 'b']);
  assert.deepEqual(ids({ key: 'label', dir: 'asc' }), ['b', 'a', 'c']);
  assert.deepEqual(nextSort(null, 'sessions'), { key: 'sessions', dir: 'desc' });
  assert.deepEqual(nextSort({ key: 'sessions', dir: 'desc' }, 'sessions'), { key: 'sessions', dir: 'asc' });
  assert.deepEqual(nextSort({ key: 'sessions', dir: 'asc' }, 'label'), { key: 'label', dir: 'asc' });
});

test('totals add the summable columns of rows with figures', () => {
  assert.deepEqual(siteTotals(ROWS), { pageviews: 1500, sessions: 190 });
});

test('sparkline scales to its box and lies flat without views', () => {
  assert.equal(sparklinePoints([0, 5, 10], 80, 20), '0,20 40,10 80,0');
  assert.equal(sparklinePoints([0, 0], 80, 20), '0,20 80,20');
  assert.equal(sparklinePoints([], 80, 20), '');
});

test('CSV carries raw figures, previous ones and each row\'s state', () => {
  const rows = [
    row('a', 'shop, "main"', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 },
      { prev: { pageviews: 250, sessions: 80, avg_time: 65, bounce_rate: 42.5 } }),
    row('b', 'blog', null, { error: 'Sign-in refused' }),
  ];
  assert.equal(sitesCsv(rows, null),
    'site,pageviews,previous_pageviews,sessions,previous_sessions,avg_time,previous_avg_time,bounce_rate,previous_bounce_rate,status\r\n' +
    '"shop, ""main""",300,250,100,80,60,65,40,42.5,ok\r\n' +
    'blog,,,,,,,,,Sign-in refused\r\n');
  assert.equal(sitesFileName('30d'), 'tgl-sites-30d.csv');
});

test('at most the given number of tasks run at once, and every item is done', async () => {
  let running = 0;
  let peak = 0;
  const done = [];
  const gates = [];
  const all = eachLimited([1, 2, 3, 4, 5, 6], 4, (n) => {
    running++;
    peak = Math.max(peak, running);
    return new Promise((resolve) => gates.push(() => { running--; done.push(n); resolve(); }));
  });
  // Open the gates one by one as tasks arrive; each opening lets the next start.
  while (done.length < 6) {
    await new Promise((r) => setImmediate(r));
    const open = gates.shift();
    if (open) open();
  }
  await all;
  assert.equal(peak, 4);
  assert.deepEqual(done.sort(), [1, 2, 3, 4, 5, 6]);
});
