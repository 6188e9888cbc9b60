import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sortRows, nextSort, siteTotals, totalLabel, sparklinePoints, sitesCsv, csvCell, sitesFileName,
  sitesTableHtml,
} from '../src/sites-model.js';
import { createLimiter, siteErrorText } from '../src/figures.js';
import { HttpError, AuthError, NetworkError, TimeoutError } from '../src/site-client.js';

const row = (id, label, cur, extra = {}) => ({ id, label, status: cur ? 'ok' : 'error', cur, prev: null, ...extra });
const ROWS = [
  row('a', 'beta.example', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }),
  row('b', 'alpha.example', null, { error: 'HTTP 500' }),
  row('c', 'gamma.example', { pageviews: 1200, sessions: 90, avg_time: 30, bounce_rate: 55.5 }),
];

test('row errors by kind of failure, in words a user understands', () => {
  const cases = [
    [new AuthError(401), 'The site refused the login'],
    [new HttpError(403), 'The site refused the login'],
    [new HttpError(500), 'The site answered with an error (HTTP 500)'],
    [new HttpError(502), 'The site answered with an error (HTTP 502)'],
    [new NetworkError(new TypeError('Failed to fetch')), 'The site could not be reached'],
    [new TypeError('network error'), 'The site could not be reached'],
    [new DOMException('timed out', 'TimeoutError'), 'The site could not be reached'],
    [new TimeoutError(20000), 'The site did not answer in 20 s.'],
    [new SyntaxError('Unexpected token < in JSON'), 'The site\u2019s answer could not be read'],
    [new Error('unreadable answer'), 'The site\u2019s answer could not be read'],
  ];
  for (const [err, want] of cases) assert.equal(siteErrorText(err), want, String(err));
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

test('totals count the rows with current figures and weight per-session figures by sessions', () => {
  const live = (id, cur) => row(id, id, cur);
  const stale = row('s', 's', { pageviews: 9000, sessions: 900, avg_time: 999, bounce_rate: 99 },
    { status: 'error', error: 'The site answered with an error (HTTP 500)', cached: true });
  const cases = [
    ['two sites', [
      live('a', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }),
      live('b', { pageviews: 1200, sessions: 300, avg_time: 20, bounce_rate: 60 }),
    ], { counted: 2, of: 2, pageviews: 1500, sessions: 400, avg_time: 30, bounce_rate: 55 }],
    ['failed, stale and loading rows stay out', [
      live('a', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }),
      stale,
      row('e', 'e', null, { error: 'The site could not be reached' }),
      row('l', 'l', null, { status: 'loading' }),
    ], { counted: 1, of: 4, pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }],
    ['figures as numeric text; a site without sessions or time weighs nothing', [
      live('a', { pageviews: '300', sessions: '100', avg_time: '60', bounce_rate: '40' }),
      live('b', { pageviews: 50, sessions: 0, avg_time: 500, bounce_rate: 100 }),
      live('c', { pageviews: 10, sessions: 300, bounce_rate: 60 }),
    ], { counted: 3, of: 3, pageviews: 360, sessions: 400, avg_time: 60, bounce_rate: 55 }],
    ['nothing current', [stale], { counted: 0, of: 1, pageviews: null, sessions: null, avg_time: null, bounce_rate: null }],
    ['a site without credentials is not among the sites counted', [
      live('a', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }),
      row('m', 'm', null, { status: 'signin' }),
    ], { counted: 1, of: 1, pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 }],
  ];
  for (const [name, rows, want] of cases) assert.deepEqual(siteTotals(rows), want, name);
  assert.equal(totalLabel({ counted: 2, of: 3 }), 'Total (2 of 3 sites)');
  assert.equal(totalLabel({ counted: 1, of: 1 }), 'Total (1 of 1 site)');
});

test('the table: the total says what it counts; failed rows say why, offer Retry and grey their last good figures', () => {
  const long = 'L'.repeat(10000);
  const html = sitesTableHtml([
    row('a', long, { pageviews: 300, sessions: 100, avg_time: 61, bounce_rate: 40 }),
    row('b', 'beta', { pageviews: 90, sessions: 30, avg_time: 30, bounce_rate: 50 },
      { status: 'error', error: 'The site answered with an error (HTTP 500)', cached: true, age: 'Cached 3 h ago',
        siteUrl: 'https://beta.example:8443/shop/?x=<b>' }),
    row('c', 'gamma', null, { error: 'The site refused the login', retrying: true }),
    row('m', 'My Shop', null, { status: 'signin' }),
  ], null);
  const tr = (id) => html.match(new RegExp('<tr data-site-id="' + id + '"[^>]*>.*?</tr>'))[0];
  assert.match(tr('a'), /^<tr data-site-id="a" data-status="ok" tabindex="0"><th scope="row"><span class="tgl-sites-label" title="L{10000}">L{59}\u2026<\/span><\/th>/);
  assert.ok(!tr('a').includes('tgl-sites-retry'));
  assert.match(tr('b'), /^<tr data-site-id="b" data-status="error" class="tgl-sites-stale" tabindex="0"><th scope="row"><span class="tgl-sites-label" title="beta \u2014 beta.example:8443\/shop">beta<\/span><span class="tgl-sites-error">The site answered with an error \(HTTP 500\)<\/span><span class="tgl-sites-age">Cached 3 h ago<\/span><button type="button" class="tgl-btn-ghost tgl-sites-retry" data-retry-id="b">Retry<\/button><\/th><td class="tgl-sites-num">90<\/td>/);
  assert.match(tr('c'), /<td colspan="5" class="tgl-sites-failed"><span class="tgl-sites-error">The site refused the login<\/span> <button type="button" class="tgl-btn-ghost tgl-sites-retry" data-retry-id="c" disabled>Retrying\u2026<\/button><\/td>/);
  assert.equal(tr('m'), '<tr data-site-id="m" data-status="signin" tabindex="0"><th scope="row"><span class="tgl-sites-label" title="My Shop">My Shop</span></th>' +
    '<td colspan="5" class="tgl-field-hint tgl-sites-signin">Not signed in on this device. Sign in to this site to see its figures.</td></tr>');
  assert.match(html, /<tfoot><tr class="tgl-sites-total"><th scope="row" title="Sites without current figures are not counted">Total \(1 of 3 sites\)<\/th><td class="tgl-sites-num">300<\/td><td class="tgl-sites-num">100<\/td><td class="tgl-sites-num">1m 1s<\/td><td class="tgl-sites-num">40.0%<\/td><td><\/td><\/tr><\/tfoot>/);
});

test('sparkline scales to its box and lies flat without views', () => {
  assert.equal(sparklinePoints([0, 5, 10], 80, 20), '0,20 40,10 80,0');
  assert.equal(sparklinePoints([0, 0], 80, 20), '0,20 80,20');
  assert.equal(sparklinePoints([], 80, 20), '');
});

test('CSV carries raw figures, the compared ones named by the choice, and each row\'s state', () => {
  const plan = { compared: { from: '2025-02-13', to: '2025-03-14' } };
  const rows = [
    row('a', 'shop, "main"', { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 },
      { prev: { pageviews: 250, sessions: 80, avg_time: 65, bounce_rate: 42.5 }, plan }),
    row('b', 'blog', null, { error: 'The site refused the login' }),
    row('c', 'say "hi"', { pageviews: '=1+2', sessions: '+3', avg_time: -5, bounce_rate: '@SUM(A1)' }),
    row('m', 'My Shop', null, { status: 'signin' }),
  ];
  const cases = [
    ['the window before: the columns keep their names', 'previous',
      'site,pageviews,previous_pageviews,sessions,previous_sessions,avg_time,previous_avg_time,bounce_rate,previous_bounce_rate,status,compared_from,compared_to\r\n' +
      '"shop, ""main""",300,250,100,80,60,65,40,42.5,ok,2025-02-13,2025-03-14\r\n' +
      'blog,,,,,,,,,The site refused the login,,\r\n' +
      '"say ""hi""",\'=1+2,,\'+3,,-5,,\'@SUM(A1),,ok,,\r\n' +
      'My Shop,,,,,,,,,not signed in,,\r\n'],
    ['the same dates a year earlier', 'year',
      'site,pageviews,last_year_pageviews,sessions,last_year_sessions,avg_time,last_year_avg_time,bounce_rate,last_year_bounce_rate,status,compared_from,compared_to\r\n' +
      '"shop, ""main""",300,250,100,80,60,65,40,42.5,ok,2025-02-13,2025-03-14\r\n' +
      'blog,,,,,,,,,The site refused the login,,\r\n' +
      '"say ""hi""",\'=1+2,,\'+3,,-5,,\'@SUM(A1),,ok,,\r\n' +
      'My Shop,,,,,,,,,not signed in,,\r\n'],
    ['no comparison: no compared columns', 'none',
      'site,pageviews,sessions,avg_time,bounce_rate,status\r\n' +
      '"shop, ""main""",300,100,60,40,ok\r\n' +
      'blog,,,,,The site refused the login\r\n' +
      '"say ""hi""",\'=1+2,\'+3,-5,\'@SUM(A1),ok\r\n' +
      'My Shop,,,,,not signed in\r\n'],
  ];
  for (const [name, compare, want] of cases) assert.equal(sitesCsv(rows, null, compare), want, name);
  assert.equal(sitesFileName('30d'), 'tgl-sites-30d.csv');
});

test('CSV cells a spreadsheet would run as formulas are neutralised; numbers stay numbers', () => {
  const cases = [
    ['=HYPERLINK("http://x","y")', '"\'=HYPERLINK(""http://x"",""y"")"'],
    ['=1+2', "'=1+2"],
    ['+3', "'+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['-1+2', "'-1+2"],
    ['-', "'-"],
    ['\tcmd', "'\tcmd"],
    ['\rcmd', '"\'\rcmd"'],
    [-5, '-5'],
    [-0.25, '-0.25'],
    ['-42', '-42'],
    ['-4.5e3', '-4.5e3'],
    [1200, '1200'],
    ['47.5', '47.5'],
    ['a=b', 'a=b'],
    ['', ''],
    [null, ''],
    ['line\nbreak', '"line\nbreak"'],
  ];
  for (const [value, want] of cases) assert.equal(csvCell(value), want, JSON.stringify(value));
});

test('at most the given number of tasks run at once, and every item is done', async () => {
  let running = 0;
  let peak = 0;
  const done = [];
  const gates = [];
  const limited = createLimiter(4);
  const all = Promise.all([1, 2, 3, 4, 5, 6].map((n) => limited(() => {
    running++;
    peak = Math.max(peak, running);
    return new Promise((resolve) => gates.push(() => { running--; done.push(n); resolve(); }));
  })));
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

test('a task put first runs before those waiting, a background one after every other', async () => {
  const started = [];
  const gates = new Map();
  const limited = createLimiter(2);
  const task = (name) => () => {
    started.push(name);
    return new Promise((resolve) => gates.set(name, resolve));
  };
  const tick = () => new Promise((r) => setImmediate(r));
  const all = [limited(task('check 1'), { background: true }), limited(task('check 2'), { background: true })];
  all.push(limited(task('check 3'), { background: true }));
  all.push(...['a', 'b', 'c'].map((n) => limited(task(n))));
  all.push(limited(task('retry'), { first: true }));
  await tick();
  // The background ones started while nothing else waited; the next ones wait behind the rows.
  assert.deepEqual(started, ['check 1', 'check 2']);
  for (const n of ['check 1', 'check 2', 'retry', 'a', 'b', 'c', 'check 3']) {
    gates.get(n)();
    await tick();
  }
  await Promise.all(all);
  assert.deepEqual(started, ['check 1', 'check 2', 'retry', 'a', 'b', 'c', 'check 3']);
});
