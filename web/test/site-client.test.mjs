import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { siteRequest, NetworkError, TimeoutError, unwrapEnvelope, requestHeaders } from '../../web/src/site-client.js';
import { jsonResponse } from './core-fakes.mjs';
import { AnswerTooLargeError, MAX_ANSWER_CHARS } from '../../web/src/answers.js';

const site = { siteUrl: 'https://s.test', credentials: '' };

// A fetch that answers only as the case says, and rejects as a browser does
// when its request is aborted.
function fakeFetch(answer) {
  const seen = [];
  globalThis.fetch = (url, init) => {
    seen.push(init.signal);
    return new Promise((resolve, reject) => {
      init.signal.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
      answer(resolve, reject, init.signal);
    });
  };
  return seen;
}

// A response whose body never ends until the request is aborted.
function stalledBody(signal) {
  return {
    status: 200,
    text: () => new Promise((resolve, reject) => signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
  };
}

test('every site request has a 20 s time limit', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => { globalThis.fetch = realFetch; });
  const cases = [
    { name: 'no answer at all', answer: () => {}, error: 'The site did not answer in 20 s.' },
    { name: 'headers, then a body that never ends', answer: (resolve, _r, signal) => resolve(stalledBody(signal)), error: 'The site did not answer in 20 s.' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      mock.timers.enable({ apis: ['setTimeout'] });
      try {
        fakeFetch(c.answer);
        const pending = siteRequest(site, 'overview');
        await Promise.resolve();
        mock.timers.tick(19999);
        mock.timers.tick(1);
        const err = await pending.catch((e) => e);
        assert.ok(err instanceof TimeoutError, String(err));
        assert.ok(err instanceof NetworkError, 'read like a dropped connection');
        assert.equal(err.message, c.error);
      } finally {
        mock.timers.reset();
      }
    });
  }

  await t.test('an answer in time is kept and the limit ends with it', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const signals = fakeFetch((resolve) => resolve({ status: 200, headers: new Headers(), text: async () => '{"ok":true,"data":{"n":1}}' }));
      assert.deepEqual(await siteRequest(site, 'overview'), { n: 1 });
      mock.timers.tick(60000);
      assert.equal(signals[0].aborted, false);
    } finally {
      mock.timers.reset();
    }
  });

  await t.test('a refused connection stays a network error', async () => {
    fakeFetch((_resolve, reject) => reject(new TypeError('Failed to fetch')));
    const err = await siteRequest(site, 'overview').catch((e) => e);
    assert.ok(err instanceof NetworkError);
    assert.ok(!(err instanceof TimeoutError));
    assert.equal(err.message, 'Failed to fetch');
  });
});

test('an answer over the size ceiling is refused, by its declared length or by what arrived', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => { globalThis.fetch = realFetch; });
  const big = '{"ok":true,"data":{"pages":"' + 'x'.repeat(MAX_ANSWER_CHARS) + '"}}';
  const cases = [
    ['declared too long, body never read', { 'Content-Length': String(MAX_ANSWER_CHARS + 1) }, () => { throw new Error('read'); }, 'refused'],
    ['no length declared, too long read', {}, async () => big, 'refused'],
    ['declared length lies low', { 'Content-Length': '10' }, async () => big, 'refused'],
    ['just under the ceiling', {}, async () => '{"ok":true,"data":{"n":2}}', { n: 2 }],
  ];
  for (const [name, headers, text, want] of cases) {
    fakeFetch((resolve) => resolve({ status: 200, headers: new Headers(headers), body: null, text }));
    const got = await siteRequest(site, 'pages').catch((e) => e);
    if (want === 'refused') {
      assert.ok(got instanceof AnswerTooLargeError, name + ': ' + got);
      assert.equal(got.message, 'The site sent more data than this app reads (over 8 MB).', name);
    } else {
      assert.deepEqual(got, want, name);
    }
  }
});

test('envelope unwrapping', () => {
  const cases = [
    [{ ok: true, data: { x: 1 } }, { x: 1 }],
    [{ ok: true, data: null }, null],
    [{ ok: true }, { ok: true }],
    [{ ok: 'true', data: 1 }, { ok: 'true', data: 1 }],
    [{ ok: false, data: 1 }, { ok: false, data: 1 }],
    [[1, 2], [1, 2]],
    [null, null],
    [7, 7],
  ];
  for (const [body, expected] of cases) assert.deepEqual(unwrapEnvelope(body), expected, JSON.stringify(body));
});

// The strict reader (plugin info, account list) takes only a real envelope:
// a 2xx body without ok: true is not an answer, whatever else it carries.
test('the envelope reader takes data only from a 2xx body with ok: true', async () => {
  const cases = [
    ['envelope', { ok: true, data: { version: '2.4.19' } }, { version: '2.4.19' }],
    ['envelope with empty data', { ok: true, data: null }, null],
    ['no ok', { data: { version: '2.4.19' } }, 'answer without data'],
    ['ok false', { ok: false, data: { version: '2.4.19' } }, 'answer without data'],
    ['ok as a string', { ok: 'true', data: { version: '2.4.19' } }, 'answer without data'],
    ['ok without data', { ok: true }, 'answer without data'],
    ['a bare record', { version: '2.4.19' }, 'answer without data'],
  ];
  for (const [name, body, want] of cases) {
    globalThis.fetch = async () => jsonResponse(body);
    const read = siteRequest({ siteUrl: 'https://shop.example.test' }, 'info', { read: 'envelope' });
    if (typeof want === 'string') await assert.rejects(read, { message: want }, name);
    else assert.deepEqual(await read, want, name);
  }
});

test('request headers: JSON asked for, a body declared, the login sent only when there is one', () => {
  const cases = [
    ['a read with a login', { credentials: 'dTpw' }, {}, { Accept: 'application/json', Authorization: 'Basic dTpw' }],
    ['a read without one', { credentials: '' }, {}, { Accept: 'application/json' }],
    ['a write', { credentials: 'dTpw' }, { body: true }, { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: 'Basic dTpw' }],
    ['a file', { credentials: 'dTpw' }, { json: false }, { Authorization: 'Basic dTpw' }],
  ];
  for (const [name, site, opts, want] of cases) assert.deepEqual(requestHeaders({ siteUrl: 'https://s.test', ...site }, opts), want, name);
});
