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
