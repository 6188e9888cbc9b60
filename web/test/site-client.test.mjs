import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { siteRequest, NetworkError, TimeoutError } from '../../web/src/site-client.js';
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
