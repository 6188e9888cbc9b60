// The anomalies switch: the overview's daily pageviews changed on chosen
// days, its total kept their sum, every other answer left as the log gives it.
import test, { after } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, startDemoSites } from '../server.mjs';
import { ALERT_DEMO } from '../anomalies.mjs';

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

test('over HTTP: the control route sets it, the overview carries it, other endpoints do not', async () => {
  const auth = 'Basic ' + Buffer.from(`${site.user}:${site.appPassword}`).toString('base64');
  const read = async (endpoint) => {
    const r = await fetch(`${site.url}/wp-json/tgl/v1/${endpoint}?${new URLSearchParams(RANGE)}`, { headers: { Authorization: auth } });
    return (await r.json()).data;
  };
  site.resetSwitches();
  const pagesBefore = await read('pages');
  const set = await fetch(`${site.url}/__demo/switches`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ anomalies: [{ kind: 'stop', day: '2025-03-10' }] }),
  });
  assert.equal(set.status, 200);
  assert.equal(views(await read('overview'))['2025-03-10'], 0);
  assert.deepEqual(await read('pages'), pagesBefore);
  site.resetSwitches();
});

test('--alert-demo gives the first site one of each kind', async () => {
  const [first, second] = await startDemoSites({ sites: 2, alertDemo: true, now: NOW, sameLog: true });
  try {
    assert.deepEqual(first.switches.anomalies, ALERT_DEMO);
    assert.equal(second.switches.anomalies, undefined);
  } finally {
    await Promise.all([first.close(), second.close()]);
  }
});
