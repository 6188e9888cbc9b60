// The anomalies switch: the overview's daily pageviews changed on chosen
// days, its total kept their sum, every other answer left as the log gives it.
import test, { after } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, startDemoSites } from '../server.mjs';
import { ALERT_DEMO, ALERT_DEMO_MOVERS } from '../anomalies.mjs';

const NOW = new Date('2025-03-15T12:00:00Z');
const site = await startDemoSite({ now: NOW });
after(() => site.close());
const RANGE = { period: 'custom', date_from: '2025-02-01', date_to: '2025-03-15' };
const views = (data) => Object.fromEntries(data.daily.map((d) => [d.day, d.views]));

test('each kind changes its days, and only those', () => {
  site.resetSwitches();
  const plain = views(site.expected('overview', RANGE));
  const cases = [
    ['a spike triples the day', [{ kind: 'spike', day: '2025-03-03' }], { '2025-03-03': 3 }],
    ['a drop leaves a tenth', [{ kind: 'drop', day: '2025-03-04' }], { '2025-03-04': 0.1 }],
    ['a stop counted in days back: 1 is yesterday', [{ kind: 'stop', day: 1 }], { '2025-03-14': 0 }],
    ['a shift lasts 7 days unless told', [{ kind: 'shift', day: '2025-03-01' }],
      Object.fromEntries(Array.from({ length: 7 }, (_, i) => [`2025-03-0${i + 1}`, 0.4]))],
    ['a factor and a length of its own', [{ kind: 'drop', day: '2025-02-10', days: 2, factor: 0.5 }], { '2025-02-10': 0.5, '2025-02-11': 0.5 }],
    ['entries that make no sense are left out',
      [null, { kind: 'boom', day: 3 }, { kind: 'spike', day: 'someday' }, { kind: 'drop', day: -4 }, 'spike'], {}],
  ];
  for (const [name, anomalies, factors] of cases) {
    site.setSwitches({ anomalies });
    const data = site.expected('overview', RANGE);
    const got = views(data);
    const want = Object.fromEntries(Object.entries(plain).map(([d, v]) => [d, d in factors ? Math.round(v * factors[d]) : v]));
    assert.deepEqual(got, want, name);
    assert.equal(data.pageviews, Object.values(got).reduce((a, b) => a + b, 0), `${name}: the total is the days' sum`);
  }
  site.resetSwitches();
});

test('over HTTP: the control route sets it, the overview carries it, other endpoints only a stop', async () => {
  const auth = 'Basic ' + Buffer.from(`${site.user}:${site.appPassword}`).toString('base64');
  const read = async (endpoint) => {
    const r = await fetch(`${site.url}/wp-json/tgl/v1/${endpoint}?${new URLSearchParams(RANGE)}`, { headers: { Authorization: auth } });
    return (await r.json()).data;
  };
  const DAY = { period: 'custom', date_from: '2025-03-10', date_to: '2025-03-10' };
  const SPIKED = { period: 'custom', date_from: '2025-03-11', date_to: '2025-03-11' };
  site.resetSwitches();
  const pagesBefore = await read('pages');
  const spikedBefore = site.expected('pages', SPIKED);
  const set = await fetch(`${site.url}/__demo/switches`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ anomalies: [{ kind: 'stop', day: '2025-03-10' }, { kind: 'spike', day: '2025-03-11' }] }),
  });
  assert.equal(set.status, 200);
  assert.equal(views(await read('overview'))['2025-03-10'], 0);
  // A spike is the overview's alone; a stopped day is empty in every endpoint.
  assert.notDeepEqual(await read('pages'), pagesBefore);
  assert.deepEqual(site.expected('pages', SPIKED), spikedBefore);
  for (const endpoint of ['pages', 'referrers']) assert.deepEqual(site.expected(endpoint, DAY)[endpoint], [], endpoint);
  assert.equal(site.expected('overview', DAY).sessions, 0);
  site.resetSwitches();
});

test('movers: the subject takes its share of the last days, every endpoint agrees, the totals stay', () => {
  const WEEK = { period: 'custom', date_from: '2025-03-08', date_to: '2025-03-14', limit: 1000 };
  const BEFORE = { period: 'custom', date_from: '2025-02-08', date_to: '2025-03-07', limit: 1000 };
  const TODAY = { period: 'custom', date_from: '2025-03-15', date_to: '2025-03-15', limit: 1000 };
  const count = (endpoint, params, name) => {
    const rows = site.expected(endpoint, params)[endpoint];
    const row = rows.find((r) => (endpoint === 'pages' ? r.page : r.domain) === name);
    return row ? (endpoint === 'pages' ? row.views : row.pageviews) : 0;
  };
  const sum = (endpoint, params) => site.expected(endpoint, params)[endpoint]
    .reduce((n, r) => n + (endpoint === 'pages' ? r.views : r.pageviews), 0);
  site.resetSwitches();
  const plain = Object.fromEntries([WEEK, BEFORE, TODAY].map((p) => [p.date_from, site.expected('overview', p)]));
  const cases = [
    ['a page: 30 % of the week\'s pageviews', { metric: 'page', subject: '/blog/cold-brew-recipe/' }, 'pages', 0.3, WEEK],
    ['a referrer: 30 % of the week\'s visits', { metric: 'referrer', subject: 'news.ycombinator.com' }, 'referrers', 0.3, WEEK],
    ['a share and a length of its own', { metric: 'page', subject: '/about/', share: 0.5, days: 3 }, 'pages', 0.5,
      { ...WEEK, date_from: '2025-03-12' }],
  ];
  for (const [name, mover, endpoint, share, window] of cases) {
    site.setSwitches({ movers: [mover, { metric: 'nonsense', subject: '/' }, { metric: 'page', subject: 7 }] });
    const all = endpoint === 'pages' ? sum('pages', window) : site.expected('overview', window).sessions;
    assert.ok(Math.abs(count(endpoint, window, mover.subject) / all - share) < 0.05, `${name}: ${count(endpoint, window, mover.subject)} of ${all}`);
    // Before the window and on the day in progress: as the log was.
    for (const outside of [BEFORE, TODAY]) {
      site.setSwitches({ movers: [] });
      const was = count(endpoint, outside, mover.subject);
      site.setSwitches({ movers: [mover] });
      assert.equal(count(endpoint, outside, mover.subject), was, `${name}: ${outside.date_from} unchanged`);
    }
    for (const p of [WEEK, BEFORE, TODAY]) {
      const overview = site.expected('overview', p);
      assert.deepEqual(overview, plain[p.date_from], `${name}: the overview of ${p.date_from} unchanged`);
      assert.equal(sum('pages', p), overview.pageviews, `${name}: the pages add up to the overview's total`);
      assert.equal(sum('referrers', p), overview.sessions, `${name}: the referrers' visits add up to the sessions`);
    }
  }
  site.resetSwitches();
});

test('--alert-demo gives the first site one of each kind', async () => {
  const [first, second] = await startDemoSites({ sites: 2, alertDemo: true, now: NOW, sameLog: true });
  try {
    assert.deepEqual(first.switches.anomalies, ALERT_DEMO);
    assert.deepEqual(first.switches.movers, ALERT_DEMO_MOVERS);
    assert.equal(second.switches.anomalies, undefined);
    assert.equal(second.switches.movers, undefined);
  } finally {
    await Promise.all([first.close(), second.close()]);
  }
});
