// The storage cache's background share: the alerts' check reads every site's
// 120 days and four lists each hour, and with many sites those answers must
// never push out the answers the views need offline. Sizes are the demo
// site's own answers.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { dcSet, dcGet, storeSet } from '../../web/src/state.js';
import { checkWindows } from '../../web/src/alerts/feed.js';
import { generateLog } from '../../tools/demo-site/log.mjs';
import { computeStat } from '../../tools/demo-site/aggregate.mjs';

const fakes = installBrowserFakes();
const MARKS = 'tgl_background_answers';
const BUDGET = 2.5 * 1024 * 1024;

const NOW = new Date('2025-03-15T12:00:00Z');
const log = generateLog({ seed: 42, now: NOW });
const answers = new Map();
const answer = (endpoint, params) => {
  const key = endpoint + JSON.stringify(params);
  if (!answers.has(key)) answers.set(key, computeStat(endpoint, params, log, NOW));
  return answers.get(key);
};
const address = (site, endpoint, params) => `https://site-${site}.example/wp-json/tgl/v1/${endpoint}?${new URLSearchParams(params)}`;
const read = (site, endpoint, params) => ({ key: address(site, endpoint, params), data: answer(endpoint, params) });

// What the views keep of `sites` sites: All Sites' row of each (the period
// and the one before), and the first site's views over three periods.
function viewReads(sites) {
  const out = [];
  for (let i = 0; i < sites; i++) {
    out.push(read(i, 'overview', { period: '30d' }));
    out.push(read(i, 'overview', { period: 'custom', date_from: '2025-01-14', date_to: '2025-02-12' }));
  }
  for (const endpoint of ['overview', 'pages', 'referrers', 'audience', 'behavior', 'campaigns', 'woocommerce', 'clicks']) {
    for (const period of ['30d', '7d', '90d']) out.push(read(0, endpoint, endpoint === 'overview' ? { period } : { period, limit: 100 }));
  }
  return out;
}

// One alerts check of every site on `today`: the series and four lists each.
function checkReads(sites, today) {
  const w = checkWindows(today);
  const out = [];
  for (let i = 0; i < sites; i++) {
    out.push(read(i, 'overview', w.series));
    for (const endpoint of ['pages', 'referrers']) {
      for (const win of [w.recent, w.before]) out.push(read(i, endpoint, { period: 'custom', date_from: win.from, date_to: win.to, limit: 100 }));
    }
  }
  return out;
}

let clock = 1000;
const write = (reads, background) => reads.forEach((r) => dcSet(r.key, r.data, clock++, { background }));
const kept = (reads) => reads.filter((r) => fakes.storage.getItem('tgl_dc_' + r.key) !== null).map((r) => r.key);
const bytesOf = (keys) => keys.reduce((n, k) => n + 2 * (('tgl_dc_' + k).length + fakes.storage.getItem('tgl_dc_' + k).length), 0);

beforeEach(() => {
  fakes.storage.clear();
  fakes.storage.quota = Infinity;
});

describe('the alerts check beside the views in the storage cache', () => {
  const cases = [
    ['60 sites, one check', 60, [['2025-03-15', viewReads(60)]]],
    ['200 sites, one check', 200, [['2025-03-15', viewReads(200)]]],
    // The next day All Sites and the first site's overview are read again; the
    // other views' answers are older than both checks.
    ['60 sites over two days', 60, [['2025-03-14', viewReads(60)], ['2025-03-15', viewReads(60).filter((r) => r.key.includes('overview?period=30d'))]]],
  ];
  for (const [name, sites, days] of cases) {
    it(`${name}: every view's answer stays, the check keeps its newest answers within a quarter of the budget`, () => {
      const views = new Set();
      let checks = [];
      for (const [today, viewsThatDay] of days) {
        write(viewsThatDay, false);
        viewsThatDay.forEach((r) => views.add(r.key));
        checks = checkReads(sites, today);
        write(checks, true);
      }
      assert.deepEqual(kept([...views].map((key) => ({ key }))), [...views]);
      const checksKept = kept(checks);
      assert.ok(checksKept.length > 0, 'some of the check is kept');
      assert.deepEqual(checksKept, checks.slice(checks.length - checksKept.length).map((r) => r.key), 'the newest of the check');
      const background = JSON.parse(fakes.storage.getItem(MARKS));
      assert.ok(bytesOf(background.map((k) => k.slice('tgl_dc_'.length))) <= BUDGET / 4, 'within its share');
      assert.deepEqual(background.filter((k) => views.has(k.slice('tgl_dc_'.length))), [], 'no view answer is marked');
    });
  }
});

describe('background answers in the storage cache', () => {
  const big = (c) => c.repeat(150000); // about 300 kB stored
  const key = (site, n) => `https://${site}.test/wp-json/tgl/v1/pages?n=${n}`;
  const cases = [
    {
      name: 'a background read never takes a view answer\'s place: over the budget it is not stored',
      before: () => { for (let n = 1; n <= 8; n++) dcSet(key('v', n), big('v'), 100 + n); },
      write: [key('b', 1), big('b'), 200, true],
      stored: false,
      kept: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => key('v', n)),
    },
    {
      name: 'a view\'s answer takes a background answer\'s place before an older view answer\'s',
      before: () => {
        for (let n = 1; n <= 6; n++) dcSet(key('v', n), big('v'), 100 + n);
        dcSet(key('b', 1), big('b'), 150, { background: true });
        dcSet(key('b', 2), big('b'), 151, { background: true });
      },
      write: [key('v', 7), big('v'), 200, false],
      stored: true,
      kept: [1, 2, 3, 4, 5, 6, 7].map((n) => key('v', n)).concat(key('b', 2)),
    },
    {
      name: 'background answers keep to a quarter of the budget: the oldest of them goes',
      before: () => {
        dcSet(key('b', 1), big('b'), 100, { background: true });
        dcSet(key('b', 2), big('b'), 101, { background: true });
      },
      write: [key('b', 3), big('b'), 102, true],
      stored: true,
      kept: [key('b', 2), key('b', 3)],
    },
    {
      name: 'a background read of an address a view stored leaves it the view\'s',
      before: () => dcSet(key('v', 1), 'old', 100),
      write: [key('v', 1), 'new', 101, true],
      stored: true,
      kept: [key('v', 1)],
      marked: [],
    },
    {
      name: 'a view\'s read of a background answer makes it the view\'s',
      before: () => dcSet(key('b', 1), 'old', 100, { background: true }),
      write: [key('b', 1), 'new', 101, false],
      stored: true,
      kept: [key('b', 1)],
      marked: [],
    },
    {
      name: 'the list stored by an earlier start marks its answers; junk in it marks none',
      before: () => {
        for (let n = 1; n <= 8; n++) {
          fakes.storage.setItem('tgl_dc_' + key(n === 4 ? 'b' : 'v', n), JSON.stringify({ ts: 100 + n, d: big('x') }));
        }
        fakes.storage.setItem(MARKS, JSON.stringify(['tgl_dc_' + key('b', 4), 7, null, 'tgl_sites']));
      },
      write: [key('v', 9), big('v'), 200, false],
      stored: true,
      kept: [1, 2, 3, 5, 6, 7, 8, 9].map((n) => key('v', n)),
    },
    {
      name: 'an unreadable list marks nothing: those answers count as the views\'',
      before: () => {
        for (let n = 1; n <= 8; n++) fakes.storage.setItem('tgl_dc_' + key('v', n), JSON.stringify({ ts: 100 + n, d: big('x') }));
        fakes.storage.setItem(MARKS, '{not json');
      },
      write: [key('b', 1), big('b'), 200, true],
      stored: false,
      kept: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => key('v', n)),
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      c.before();
      const [k, data, now, background] = c.write;
      assert.equal(dcSet(k, data, now, { background }), c.stored);
      const present = [];
      for (let i = 0; i < fakes.storage.length; i++) {
        const name = fakes.storage.key(i);
        if (name.startsWith('tgl_dc_')) present.push(name.slice('tgl_dc_'.length));
      }
      assert.deepEqual(present.sort(), [...c.kept].sort());
      if (c.marked) assert.equal(fakes.storage.getItem(MARKS), null);
      if (c.stored) assert.equal(dcGet(k), data);
    });
  }

  it('a full storage gives up background answers first for a setting', () => {
    fakes.storage.quota = 700;
    fakes.storage.setItem('tgl_dc_' + key('v', 1), JSON.stringify({ ts: 1, d: 'v'.repeat(100) }));
    dcSet(key('b', 1), 'b'.repeat(100), 50, { background: true });
    storeSet('tgl_chat_global', 'c'.repeat(350));
    assert.equal(fakes.storage.getItem('tgl_dc_' + key('b', 1)), null);
    assert.notEqual(fakes.storage.getItem('tgl_dc_' + key('v', 1)), null);
    assert.equal(fakes.storage.getItem('tgl_chat_global'), 'c'.repeat(350));
  });
});
