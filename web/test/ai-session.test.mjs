import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeStorage } from './core-fakes.mjs';
import {
  answerText, chatHistoryKeyFor, appendChatMessage, buildDigest, snapshotItems,
} from '../src/ai/session.js';

test('answer text: content, else the error message, else the fixed notice', async (t) => {
  const NOTICE = 'Unable to generate a response. Check your AI provider settings.';
  const cases = [
    ['content', { choices: [{ message: { content: 'Hi' } }] }, 'Hi'],
    ['content wins over an error', { choices: [{ message: { content: 'Hi' } }], error: { message: 'e' } }, 'Hi'],
    ['empty content falls to the error', { choices: [{ message: { content: '' } }], error: { message: 'Bad key' } }, 'Bad key'],
    ['error only', { error: { message: 'Incorrect API key provided.' } }, 'Incorrect API key provided.'],
    ['empty content, no error', { choices: [{ message: { content: '' } }] }, NOTICE],
    ['no choices', { choices: [] }, NOTICE],
    ['error without message', { error: 'boom' }, NOTICE],
    ['JSON null', null, NOTICE],
    ['JSON array', [], NOTICE],
  ];
  for (const [name, body, expected] of cases) {
    await t.test(name, () => assert.equal(answerText(body), expected));
  }
});

test('history key: every character but ASCII letters and digits becomes an underscore', async (t) => {
  const cases = [
    ['https://shop.example.test', 'tgl_chat_https___shop_example_test'],
    ['http://127.0.0.1:8080/blog', 'tgl_chat_http___127_0_0_1_8080_blog'],
    ['https://caf\u00e9.test', 'tgl_chat_https___caf__test'],
    ['', 'tgl_chat_global'],
  ];
  for (const [siteUrl, key] of cases) {
    await t.test(siteUrl || '(no site)', () => assert.equal(chatHistoryKeyFor(siteUrl), key));
  }
  await t.test('addresses differing only in such characters share a key', () => {
    assert.equal(chatHistoryKeyFor('https://a-b.test'), chatHistoryKeyFor('https://a.b.test'));
  });
});

test('appending to the stored history', async (t) => {
  const saved = globalThis.localStorage;
  t.after(() => { globalThis.localStorage = saved; });

  await t.test('adds to what is stored now, not to an older copy', () => {
    globalThis.localStorage = new FakeStorage();
    const key = 'tgl_chat_x';
    // A redraw stored a newer question after this drawing loaded the history.
    localStorage.setItem(key, JSON.stringify([{ role: 'user', text: 'q1' }, { role: 'user', text: 'q2' }]));
    appendChatMessage(key, { role: 'ai', text: 'a1' });
    assert.deepEqual(JSON.parse(localStorage.getItem(key)).map((m) => m.text), ['q1', 'q2', 'a1']);
  });
  await t.test('keeps the last 100', () => {
    globalThis.localStorage = new FakeStorage();
    const key = 'tgl_chat_y';
    for (let i = 1; i <= 101; i++) appendChatMessage(key, { role: 'user', text: 'm' + i });
    const stored = JSON.parse(localStorage.getItem(key));
    assert.equal(stored.length, 100);
    assert.equal(stored[0].text, 'm2');
    assert.equal(stored[99].text, 'm101');
  });
  await t.test('unreadable stored text starts over', () => {
    globalThis.localStorage = new FakeStorage();
    localStorage.setItem('tgl_chat_z', '{');
    appendChatMessage('tgl_chat_z', { role: 'user', text: 'q' });
    assert.deepEqual(JSON.parse(localStorage.getItem('tgl_chat_z')), [{ role: 'user', text: 'q' }]);
  });
  await t.test('a full storage gives way to cached statistics, and failing that is ignored', () => {
    globalThis.localStorage = new FakeStorage(200);
    localStorage.setItem('tgl_dc_https://s.test/a', JSON.stringify({ ts: 1, d: 'x'.repeat(120) }));
    appendChatMessage('tgl_chat_z', { role: 'user', text: 'q'.repeat(60) });
    assert.equal(localStorage.getItem('tgl_dc_https://s.test/a'), null);
    assert.equal(JSON.parse(localStorage.getItem('tgl_chat_z'))[0].text.length, 60);
    assert.doesNotThrow(() => appendChatMessage('tgl_chat_z', { role: 'ai', text: 'x'.repeat(300) }));
  });
});

const ok = (tool, data) => ({ ok: true, data: { tool, data } });

test('digest keeps the successful tool answers under their names', () => {
  const answers = [
    ok('overview', { pageviews: 10 }),
    { ok: false, error: 'nope' },
    ok('audience', { browser_labels: [] }),
    { code: 'rest_forbidden' },
    ok('behavior', []),
  ];
  assert.deepEqual(buildDigest(answers), {
    overview: { pageviews: 10 }, audience: { browser_labels: [] }, behavior: [],
  });
});

test('snapshot items', async (t) => {
  await t.test('every tool read, server text escaped', () => {
    const items = snapshotItems([
      ok('overview', { pageviews: 12345, sessions: 800, bounce_rate: 41.5 }),
      ok('pages', [{ page: '/<b>x</b>', views: 1500 }]),
      ok('audience', { browser_labels: [{ label: 'Chrome"', count: 90 }] }),
      ok('referrers', [{ domain: '<i>news.test</i>' }]),
      ok('behavior', {}),
    ]);
    assert.deepEqual(items, [
      '<strong>12.3K</strong> pageviews',
      '<strong>800</strong> sessions, 41.5% bounce',
      'Top page: <strong>/&lt;b&gt;x&lt;/b&gt;</strong> (1.5K)',
      'Top browser: <strong>Chrome&quot;</strong> (90)',
      'Top referrer: <strong>&lt;i&gt;news.test&lt;/i&gt;</strong>',
    ]);
  });
  await t.test('empty figures and failed answers give nothing', () => {
    assert.deepEqual(snapshotItems([
      ok('overview', { pageviews: 0, sessions: 0 }),
      ok('pages', []),
      { ok: false, data: { tool: 'audience', data: { browser_labels: [{ label: 'x', count: 1 }] } } },
      ok('referrers', null),
      ok('behavior', {}),
    ]), []);
  });
  await t.test('rows that are not records leave their item blank instead of throwing', () => {
    assert.deepEqual(snapshotItems([
      ok('overview', 'busy'),
      ok('pages', [null]),
      ok('audience', { browser_labels: ['Chrome'] }),
      ok('referrers', [7]),
      ok('behavior', null),
    ]), [
      'Top page: <strong></strong> (\u2014)',
      'Top browser: <strong></strong> (\u2014)',
      'Top referrer: <strong></strong>',
    ]);
  });
});

test('the digest sent is bounded in size', async (t) => {
  const { boundDigest, DIGEST_MAX_CHARS } = await import('../src/ai/session.js');
  const sent = (d) => JSON.stringify(d, null, 2);
  await t.test('an ordinary digest goes as it is', () => {
    const digest = {
      overview: { pageviews: 2142, daily: [{ day: '2025-02-14', views: 63 }] },
      pages: [{ page: '/shop/', views: 280 }],
      previous_period: { from: '2025-01-14', to: '2025-02-12', overview: { pageviews: 1904 } },
    };
    assert.deepEqual(boundDigest(digest), digest);
  });
  await t.test('long lists keep their first rows, and the digest says it was shortened', () => {
    // rows sent | label | rows kept: at most 400, then halved until the text fits
    for (const [rows, text, kept] of [[2000, 'day ', 400], [400, 'a day with a long label '.repeat(4), 200]]) {
      const daily = Array.from({ length: rows }, (_, i) => ({ day: text + i, views: i }));
      const out = boundDigest({ overview: { pageviews: 5, daily }, pages: [{ page: '/', views: 1 }] });
      assert.ok(sent(out).length <= DIGEST_MAX_CHARS, rows + ' rows');
      assert.equal(out.truncated, true, rows + ' rows');
      assert.equal(out.overview.pageviews, 5);
      assert.deepEqual(out.overview.daily[0], { day: text + 0, views: 0 });
      assert.equal(out.overview.daily.length, kept, rows + ' rows');
      assert.deepEqual(out.pages, [{ page: '/', views: 1 }]);
    }
  });
  await t.test('texts, keys, depth and odd numbers are cut to shape', () => {
    let deep = { x: 1 };
    for (let i = 0; i < 10; i++) deep = { deep };
    const wide = Object.fromEntries(Array.from({ length: 80 }, (_, i) => ['k' + i, i]));
    const out = boundDigest({ pages: [{ page: 'x'.repeat(5000), views: Infinity }], wide, deep });
    assert.equal(out.pages[0].page.length, 200);
    assert.equal(out.pages[0].views, null);
    assert.equal(Object.keys(out.wide).length, 50);
    assert.equal(JSON.stringify(out.deep), '{"deep":{"deep":{"deep":{"deep":{"deep":{}}}}}}');
  });
  await t.test('parts too big even with short lists are left out from the last', () => {
    const wideRows = (n) => Object.fromEntries(Array.from({ length: 50 }, (_, i) => ['k' + i, 'y'.repeat(n)]));
    const out = boundDigest({ overview: { pageviews: 7 }, audience: wideRows(200), behavior: wideRows(200), referrers: wideRows(200) });
    assert.ok(sent(out).length <= DIGEST_MAX_CHARS);
    assert.deepEqual(Object.keys(out), ['overview', 'audience', 'behavior', 'truncated']);
  });
  await t.test('anything but a record is an empty digest', () => {
    for (const d of [null, [], 'text']) assert.deepEqual(boundDigest(d), {});
  });
});

test('the compared window is the one the dashboard compares with', async (t) => {
  const { previousPeriodWindow } = await import('../src/ai/session.js');
  const days = (...list) => ({ daily: list.map((day) => ({ day, views: 1 })) });
  const month = days('2025-02-14', '2025-02-15', '2025-03-15');
  // name | overview | period, dates and choice | window
  const cases = [
    ['from the daily labels', month, { period: '30d', today: '2025-03-16' },
      { from: '2025-01-15', to: '2025-02-13', mode: 'previous' }],
    ['the same dates a year earlier', month, { period: '30d', compare: 'year', today: '2025-03-16' },
      { from: '2024-02-14', to: '2024-03-15', mode: 'year' }],
    ['no comparison asked for', month, { period: '30d', compare: 'none', today: '2025-03-16' }, null],
    ['today so far left out: complete days against as many before', {}, { period: '7d', today: '2025-03-15' },
      { from: '2025-03-03', to: '2025-03-08', mode: 'previous' }],
    ['a custom range', { daily: 'none' }, { period: 'custom', dateFrom: '2025-03-10', dateTo: '2025-03-01', today: '2025-03-15' },
      { from: '2025-02-19', to: '2025-02-28', mode: 'previous' }],
    ['a whole month against the month before', days('Mon', 'Tue'), { period: 'lastmonth', today: '2025-03-15' },
      { from: '2025-01-01', to: '2025-01-31', mode: 'previous' }],
    ['nothing usable', null, { period: 'custom', dateFrom: '', dateTo: '', today: '2025-03-15' }, null],
  ];
  for (const [name, overview, range, expected] of cases) {
    await t.test(name, () => assert.deepEqual(previousPeriodWindow(overview, range), expected));
  }
});

test('a key goes only to the origin stored with it', async (t) => {
  const { sendableKey, originOf } = await import('../src/ai/key-origin.js');
  const { buildProviderRequest } = await import('../src/ai/session.js');
  const rec = (endpoint, tglKeyOrigin) => ({ endpoint, apiKey: 'sk-1', model: 'm', tglKeyOrigin });
  // name | record | key sent
  const cases = [
    ['its own origin', rec('http://127.0.0.1:4001/v1/chat/completions', 'http://127.0.0.1:4001'), 'sk-1'],
    ['another port', rec('http://127.0.0.1:4002/v1/chat/completions', 'http://127.0.0.1:4001'), ''],
    ['another scheme', rec('https://127.0.0.1:4001/v1/chat/completions', 'http://127.0.0.1:4001'), ''],
    ['a record saved before keys kept their origin: its own endpoint\'s', {
      endpoint: 'http://127.0.0.1:4001/v1/chat/completions', apiKey: 'sk-1', model: 'm',
      voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
    }, 'sk-1'],
    ['such a record with an endpoint that is no address', rec('not a url', undefined), ''],
    ['the key dropped when the endpoint moved (origin stored empty)', rec('http://127.0.0.1:4001/v1/chat/completions', ''), ''],
    ['an origin that is not text', rec('http://127.0.0.1:4001/v1/chat/completions', null), ''],
    ['an endpoint that is no address', rec('not a url', ''), ''],
    ['no key', { endpoint: 'http://127.0.0.1:4001/v1', apiKey: '', tglKeyOrigin: 'http://127.0.0.1:4001' }, ''],
  ];
  for (const [name, record, key] of cases) {
    await t.test(name, () => {
      assert.equal(sendableKey(record), key);
      const headers = buildProviderRequest(record, {}, 'q').headers;
      assert.equal(headers.Authorization, key ? 'Bearer ' + key : undefined);
    });
  }
  await t.test('origins of addresses', () => {
    assert.equal(originOf('http://127.0.0.1:4001/v1/chat/completions?x=1'), 'http://127.0.0.1:4001');
    assert.equal(originOf('HTTPS://API.Example.test:443/v1'), 'https://api.example.test');
    assert.equal(originOf('tallyglass://localhost/x'), '');
    assert.equal(originOf(''), '');
  });
});

test('an answer is stored with its sources even when checking it fails', async (t) => {
  const { recordAnswer } = await import('../src/ai/chat.js');
  const saved = globalThis.localStorage;
  t.after(() => { globalThis.localStorage = saved; });
  const answer = { text: 'You had 2,142 pageviews and 777 sales.', digest: { overview: { pageviews: 2142 } }, answered: true };
  const context = { question: 'How many?', period: '30d', endpoint: 'http://127.0.0.1:4001/v1/chat/completions' };

  await t.test('a check that throws leaves the answer stored, marked as not checked', () => {
    globalThis.localStorage = new FakeStorage();
    recordAnswer('tgl_chat_a', answer, context, () => { throw new RangeError('Set maximum size exceeded'); });
    const [stored] = JSON.parse(localStorage.getItem('tgl_chat_a'));
    assert.equal(stored.text, answer.text);
    assert.equal(stored.sources.unchecked, true);
    assert.deepEqual(stored.sources.unverified, { text: [], charts: [] });
    assert.deepEqual(stored.sources.tables[0].rows, [['Pageviews', '2.1K']]);
  });
  await t.test('a check that works stores what it found', () => {
    globalThis.localStorage = new FakeStorage();
    recordAnswer('tgl_chat_b', answer, context);
    const [stored] = JSON.parse(localStorage.getItem('tgl_chat_b'));
    assert.equal(stored.sources.unchecked, false);
    assert.deepEqual(stored.sources.unverified, { text: [[1, '777']], charts: [] });
  });
});
