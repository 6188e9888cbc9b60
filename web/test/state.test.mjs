import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import {
  state, storeSet, dcSet, dcGet, loadStoredSites, syncActiveState, clearAllSites,
} from '../../web/src/state.js';

const fakes = installBrowserFakes();

function fillCache(count, size) {
  for (let i = 1; i <= count; i++) {
    fakes.storage.setItem('tgl_dc_https://s.test/r' + i, JSON.stringify({ ts: 1000 + i, d: 'x'.repeat(size) }));
  }
}

test('a full storage evicts the oldest cache entries, never other keys', () => {
  fakes.storage.clear();
  fakes.storage.quota = 2000;
  fakes.storage.setItem('tgl_chat_global', '[{"role":"user","text":"hi"}]');
  fillCache(8, 150);
  // Shuffle the age order against insertion order: entry 8 becomes the oldest.
  fakes.storage.setItem('tgl_dc_https://s.test/r8', JSON.stringify({ ts: 1, d: 'x'.repeat(150) }));
  const sites = JSON.stringify([{ id: '1', siteUrl: 'https://a.test', credentials: 'x'.repeat(500) }]);

  storeSet('tgl_sites', sites);

  assert.equal(localStorage.getItem('tgl_sites'), sites);
  assert.equal(localStorage.getItem('tgl_chat_global'), '[{"role":"user","text":"hi"}]');
  const left = [...fakes.storage.map.keys()].filter((k) => k.startsWith('tgl_dc_'));
  assert.ok(!left.includes('tgl_dc_https://s.test/r8'), 'oldest by ts goes first');
  assert.ok(left.includes('tgl_dc_https://s.test/r7'), 'newest stays');
  assert.ok(left.length > 0 && left.length < 8, 'only as many as needed are evicted');
});

test('a write that cannot fit even without cache throws and keeps the old value', () => {
  fakes.storage.clear();
  fakes.storage.quota = 300;
  fakes.storage.setItem('tgl_sites', '[]');
  fillCache(1, 50);
  assert.throws(() => storeSet('tgl_sites', 'y'.repeat(400)), { name: 'QuotaExceededError' });
  assert.equal(localStorage.getItem('tgl_sites'), '[]');
  fakes.storage.quota = Infinity;
});

test('a value that can never fit is refused before any cached answer goes', async (t) => {
  // Storage as full as an engine's (5 MiB characters), mostly cached answers.
  const seed = (notes) => {
    fakes.storage.clear();
    fakes.storage.quota = 5 * 1024 * 1024;
    fakes.storage.setItem('tgl_sites', '[]');
    if (notes) fakes.storage.setItem('tgl_notes_s1', 'n'.repeat(notes));
    for (let i = 1; i <= 4; i++) fakes.storage.setItem('tgl_dc_https://s.test/r' + i, JSON.stringify({ ts: i, d: 'x'.repeat(1000000) }));
  };
  const cached = () => [...fakes.storage.map.keys()].filter((k) => k.startsWith('tgl_dc_')).length;
  // name | characters of notes stored | characters written | cached answers left | refused
  const cases = [
    ['more than any engine holds', 0, 6000000, 4, true],
    ['within an engine, but not beside what is stored outside the cache', 600000, 4800000, 4, true],
    ['fits once enough cached answers go', 600000, 2000000, 2, false],
  ];
  for (const [name, notes, chars, left, refused] of cases) {
    await t.test(name, () => {
      seed(notes);
      const write = () => storeSet('tgl_chat_https___s_test', 'c'.repeat(chars));
      if (refused) {
        assert.throws(write, { name: 'QuotaExceededError' });
        assert.equal(localStorage.getItem('tgl_chat_https___s_test'), null);
      } else {
        write();
        assert.equal(localStorage.getItem('tgl_chat_https___s_test').length, chars);
      }
      assert.equal(cached(), left);
    });
  }
  fakes.storage.quota = Infinity;
});

test('data cache round trip and best-effort failures', () => {
  fakes.storage.clear();
  dcSet('https://s.test/wp-json/tgl/v1/overview?period=7d', { kpis: { pageviews: 3 } });
  const rec = JSON.parse(localStorage.getItem('tgl_dc_https://s.test/wp-json/tgl/v1/overview?period=7d'));
  assert.ok(Number.isFinite(rec.ts));
  assert.deepEqual(dcGet('https://s.test/wp-json/tgl/v1/overview?period=7d'), { kpis: { pageviews: 3 } });
  assert.equal(dcGet('https://s.test/missing'), null);
  fakes.storage.setItem('tgl_dc_bad', '{not json');
  assert.equal(dcGet('bad'), null);
  fakes.storage.quota = 10;
  assert.doesNotThrow(() => dcSet('https://s.test/big', 'z'.repeat(100)));
  fakes.storage.quota = Infinity;
});

// Answers of two sites, as the data cache keys them.
const answerKey = (site, n) => `tgl_dc_https://${site}.test/wp-json/tgl/v1/pages?n=${n}`;
const dcKeys = () => [...fakes.storage.map.keys()].filter((k) => k.startsWith('tgl_dc_')).sort();

test('the data cache never pays for one site with another site\'s answers', async (t) => {
  const seedB = () => {
    fakes.storage.clear();
    fakes.storage.quota = Infinity;
    for (let n = 1; n <= 3; n++) fakes.storage.setItem(answerKey('b', n), JSON.stringify({ ts: 100 + n, d: 'b'.repeat(1000) }));
  };
  const bKeys = [answerKey('b', 1), answerKey('b', 2), answerKey('b', 3)];

  await t.test('an answer over the per-answer ceiling (512 kB) is not stored and evicts nothing', () => {
    seedB();
    assert.equal(dcSet('https://a.test/wp-json/tgl/v1/pages?n=1', 'a'.repeat(300000), 5000), false);
    assert.deepEqual(dcKeys(), bKeys);
  });

  await t.test('over the 2.5 MB budget the oldest go first, but another site keeps its newest answer', () => {
    seedB();
    // Answers of ~400 kB: the budget holds six of them beside b's newest.
    for (let n = 1; n <= 7; n++) {
      assert.equal(dcSet(`https://a.test/wp-json/tgl/v1/pages?n=${n}`, 'a'.repeat(200000), 1000 + n), true, `write ${n}`);
    }
    assert.deepEqual(dcKeys(), [
      answerKey('a', 2), answerKey('a', 3), answerKey('a', 4), answerKey('a', 5), answerKey('a', 6),
      answerKey('a', 7), answerKey('b', 3),
    ]);
    assert.deepEqual(dcGet('https://b.test/wp-json/tgl/v1/pages?n=3'), 'b'.repeat(1000));
  });

  await t.test('a full storage below the budget: oldest first, and another site keeps its newest answer', () => {
    seedB();
    fakes.storage.setItem('tgl_sites', '[]');
    fakes.storage.quota = 9000;
    assert.equal(dcSet('https://a.test/wp-json/tgl/v1/pages?n=1', 'a'.repeat(3000), 2000), true);
    assert.equal(dcSet('https://a.test/wp-json/tgl/v1/pages?n=2', 'a'.repeat(3000), 2001), true);
    assert.deepEqual(dcKeys(), [answerKey('a', 1), answerKey('a', 2), answerKey('b', 2), answerKey('b', 3)]);
    // Even without a's own answers it does not fit beside b's newest, which stays.
    assert.equal(dcSet('https://a.test/wp-json/tgl/v1/pages?n=3', 'a'.repeat(8000), 2002), false);
    assert.deepEqual(dcKeys(), [answerKey('b', 3)]);
    assert.equal(localStorage.getItem('tgl_sites'), '[]');
    fakes.storage.quota = Infinity;
  });
});

function resetState() {
  state.sites = [];
  state.activeId = '';
  delete state.aiProvider;
}

test('loading stored sites', async (t) => {
  const site = (id, creds = 'dTpw') => ({ id, label: id, siteUrl: `https://${id}.test`, credentials: creds });
  const cases = [
    {
      name: 'empty storage', stored: {},
      expect: { sites: [], activeId: '', siteUrl: '', period: '30d', aiProvider: null, dateFrom: '' },
    },
    {
      name: 'unparseable JSON gives no sites and no AI record, storage untouched',
      stored: { tgl_sites: '[{"id":', tgl_ai_provider: '{oops' },
      expect: { sites: [], aiProvider: null, rawSites: '[{"id":' },
    },
    {
      name: 'stored active id that no longer exists selects the first site, tgl_active kept',
      stored: { tgl_sites: JSON.stringify([site('a'), site('b')]), tgl_active: 'gone' },
      expect: { activeId: 'a', siteUrl: 'https://a.test', credentials: 'dTpw', rawActive: 'gone' },
    },
    {
      name: 'the stored active site is restored, the period left to its owner',
      before: () => { Object.assign(state, { period: '7d', dateFrom: '', dateTo: '' }); },
      stored: { tgl_sites: JSON.stringify([site('a'), site('b')]), tgl_active: 'b', tgl_period: 'custom', tgl_date_from: '2024-01-01', tgl_date_to: '2024-01-31' },
      expect: { activeId: 'b', siteUrl: 'https://b.test', period: '7d', dateFrom: '', dateTo: '' },
    },
    {
      name: 'vault text keeps what unlocking placed in memory',
      before: () => { state.sites = [site('u')]; state.aiProvider = { endpoint: 'e', voiceSpeed: 0 }; },
      stored: { tgl_sites: 'c2FsdHNhbHQ=', tgl_ai_provider: 'c2FsdHNhbHQ=' },
      expect: { activeId: 'u', aiProvider: { endpoint: 'e', voiceSpeed: 1, voiceInput: false, voiceOutput: false, voiceLang: 'en-US', autoSpeak: false } },
    },
    {
      name: 'AI voice fields completed, given values kept',
      stored: { tgl_ai_provider: JSON.stringify({ endpoint: 'e', voiceInput: true, voiceLang: 'de-DE', voiceSpeed: 1.5 }) },
      expect: { aiProvider: { endpoint: 'e', voiceInput: true, voiceLang: 'de-DE', voiceSpeed: 1.5, voiceOutput: false, autoSpeak: false } },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      fakes.storage.clear();
      resetState();
      if (c.before) c.before();
      for (const [k, v] of Object.entries(c.stored)) fakes.storage.setItem(k, v);
      loadStoredSites();
      const e = c.expect;
      if ('sites' in e) assert.deepEqual(state.sites, e.sites);
      for (const f of ['activeId', 'siteUrl', 'credentials', 'period', 'dateFrom', 'dateTo']) {
        if (f in e) assert.equal(state[f], e[f], f);
      }
      if ('aiProvider' in e) assert.deepEqual(state.aiProvider, e.aiProvider);
      if ('rawSites' in e) assert.equal(localStorage.getItem('tgl_sites'), e.rawSites);
      if ('rawActive' in e) assert.equal(localStorage.getItem('tgl_active'), e.rawActive);
    });
  }
});

test('a site without credentials counts as no active site', () => {
  state.sites = [{ id: 's', label: 's', siteUrl: 'https://s.test', credentials: '' }];
  state.activeId = 's';
  syncActiveState();
  assert.equal(state.siteUrl, 'https://s.test');
  assert.equal(state.credentials, '');
});

test('sign-out forgets sites only', () => {
  fakes.storage.clear();
  const keep = {
    tgl_period: '7d', tgl_ai_provider: '{"endpoint":"e"}', 'tgl_dc_https://a.test/x': '{"ts":1,"d":1}',
    tgl_compat_a: '{"status":"ok"}', tgl_pv_a: '2.4.27', tgl_chat_https___a_test: '[]',
  };
  for (const [k, v] of Object.entries({ ...keep, tgl_sites: '[]', tgl_active: 'a' })) fakes.storage.setItem(k, v);
  state.sites = [{ id: 'a', siteUrl: 'https://a.test', credentials: 'c' }];
  state.activeId = 'a';
  syncActiveState();
  clearAllSites();
  assert.deepEqual([state.sites, state.activeId, state.siteUrl, state.credentials], [[], '', '', '']);
  assert.equal(localStorage.getItem('tgl_sites'), null);
  assert.equal(localStorage.getItem('tgl_active'), null);
  for (const [k, v] of Object.entries(keep)) assert.equal(localStorage.getItem(k), v, k);
});
