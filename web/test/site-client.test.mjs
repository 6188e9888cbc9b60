import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { siteRequest, NetworkError, TimeoutError, unwrapEnvelope, requestHeaders } from '../../web/src/site-client.js';
import { jsonResponse } from './core-fakes.mjs';
import { AnswerTooLargeError, UnreadableAnswerError, MAX_ANSWER_CHARS } from '../../web/src/answers.js';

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

// ---- Bodies read within the limits -----------------------------------------

const immediate = () => new Promise((resolve) => setImmediate(resolve));

// A streamed response whose pieces the test sends; aborting the request
// errors the body as a browser does. `pulled()` counts the pieces read.
function streamedResponse(signal, { headers = {}, pieces = null } = {}) {
  let controller;
  let pulled = 0;
  const stream = new ReadableStream({
    start(c) {
      controller = c;
      signal.addEventListener('abort', () => c.error(new DOMException('aborted', 'AbortError')));
    },
    pull(c) {
      if (!pieces) return;
      if (pulled === pieces.length) {
        c.close();
        return;
      }
      c.enqueue(pieces[pulled++]);
    },
  }, { highWaterMark: 0 });
  return {
    res: new Response(stream, { status: 200, headers }),
    send: (text) => controller.enqueue(new TextEncoder().encode(text)),
    end: () => controller.close(),
    pulled: () => pulled,
  };
}

// A fetch that answers at once with a streamed response.
function streamingFetch(options) {
  const served = {};
  globalThis.fetch = (_url, init) => {
    Object.assign(served, streamedResponse(init.signal, options));
    return Promise.resolve(served.res);
  };
  return served;
}

test('a file keeps its time limits while its body flows', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => { globalThis.fetch = realFetch; });
  // steps: [ms to wait, text sent after it (null: the body ends)].
  const cases = [
    { name: 'the body stalls after its headers', steps: [[0, 'date,'], [20000, undefined]], want: 'The site did not answer in 20 s.' },
    { name: 'the body trickles, a piece every 19 s', steps: [[0, 'd'], ...Array.from({ length: 16 }, () => [19000, 'x'])], want: 'The site did not answer in 300 s.' },
    { name: 'a slow file that keeps coming is saved whole', steps: [[0, 'date,views\n'], [15000, '2025-03-01,'], [15000, '7\n'], [15000, null]], want: 'date,views\n2025-03-01,7\n' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      mock.timers.enable({ apis: ['setTimeout'] });
      try {
        const served = streamingFetch({ headers: { 'Content-Type': 'text/csv' } });
        let outcome;
        const pending = siteRequest(site, 'export', { read: 'file' }).then((v) => { outcome = v; }, (e) => { outcome = e; });
        for (const [wait, text] of c.steps) {
          await immediate();
          if (outcome) break;
          mock.timers.tick(wait);
          await immediate();
          if (outcome) break;
          if (text === null) served.end();
          else if (text !== undefined) served.send(text);
        }
        await pending;
        if (c.want.startsWith('The site')) {
          assert.ok(outcome instanceof TimeoutError, String(outcome));
          assert.equal(outcome.message, c.want);
        } else {
          assert.ok(outcome instanceof Blob, String(outcome));
          assert.equal(outcome.type, 'text/csv');
          assert.equal(await outcome.text(), c.want);
        }
      } finally {
        mock.timers.reset();
      }
    });
  }
});

test('every body is refused past its ceiling while it arrives', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => { globalThis.fetch = realFetch; });
  const mb = 1024 * 1024;
  // Twelve pieces of valid JSON, 12 MB in all: past the answers' 8 MB.
  const jsonPieces = () => {
    const filler = new TextEncoder().encode('x'.repeat(mb));
    return [new TextEncoder().encode('{"ok":true,"data":{"s":"'), ...Array(12).fill(filler), new TextEncoder().encode('"}}')];
  };
  const answerTooLarge = 'The site sent more data than this app reads (over 8 MB).';
  const cases = [
    ['the app-code check', 'verify-otp', { method: 'POST', body: { otp: '1' }, read: 'body' }, jsonPieces(), answerTooLarge],
    ['an AI digest tool', 'ai/tool', { method: 'POST', body: { tool: 'overview' }, read: 'body' }, jsonPieces(), answerTooLarge],
    ['the plugin check', 'info', { read: 'envelope' }, jsonPieces(), answerTooLarge],
    ['a statistics read', 'pages', {}, jsonPieces(), answerTooLarge],
    ['an export file', 'export', { read: 'file' }, Array(260).fill(new Uint8Array(mb)), 'The site sent a larger file than this app saves (over 256 MB).'],
  ];
  for (const [name, endpoint, options, pieces, message] of cases) {
    const served = streamingFetch({ pieces });
    const err = await siteRequest(site, endpoint, options).catch((e) => e);
    assert.equal(err && err.message, message, name);
    assert.ok(served.pulled() < pieces.length, name + ': stopped reading, ' + served.pulled() + ' of ' + pieces.length + ' pieces read');
  }

  await t.test('a file declared too long is refused before its body is read', async () => {
    const served = streamingFetch({ headers: { 'Content-Length': String(256 * mb + 1) }, pieces: [new Uint8Array(1)] });
    await assert.rejects(siteRequest(site, 'export', { read: 'file' }), { message: 'The site sent a larger file than this app saves (over 256 MB).' });
    assert.equal(served.pulled(), 0);
  });
});

test('a body nested deeper than 64 levels is refused as unreadable, whatever reads it', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => { globalThis.fetch = realFetch; });
  const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
  // The answer that once grew the page by gigabytes: padding, then 60,000 open lists.
  const hostile = '{"ok":true,"data":{"pad":"' + ' '.repeat(500000) + '","pages":' + '['.repeat(60000);
  const cases = [
    ['a statistics read', 'overview', {}, '{"ok":true,"data":' + nested(64) + '}',
      'The site sent data this app cannot read: overview (nested deeper than 64 levels)'],
    ['the hostile answer', 'pages', {}, hostile, 'The site sent data this app cannot read: pages (nested deeper than 64 levels)'],
    ['the plugin check', 'info', { read: 'envelope' }, '{"ok":true,"data":{"version":' + nested(100) + '}}',
      'The site sent data this app cannot read: info (nested deeper than 64 levels)'],
    ['the account sync', 'user-settings', { read: 'envelope' }, hostile,
      'The site sent data this app cannot read: user-settings (nested deeper than 64 levels)'],
    ['the app-code check', 'verify-otp', { method: 'POST', body: { otp: '1' }, read: 'body' }, nested(65),
      'The site sent data this app cannot read: verify-otp (nested deeper than 64 levels)'],
    ['64 levels are read', 'verify-otp', { method: 'POST', body: { otp: '1' }, read: 'body' }, nested(64), JSON.parse(nested(64))],
  ];
  for (const [name, endpoint, options, text, want] of cases) {
    globalThis.fetch = async () => jsonResponse(text);
    const got = await siteRequest(site, endpoint, options).catch((e) => e);
    if (typeof want === 'string') {
      assert.ok(got instanceof UnreadableAnswerError, name + ': ' + got);
      assert.equal(got.message, want, name);
    } else {
      assert.deepEqual(got, want, name);
    }
  }
});

test('a scan the time limit ends is not used', async (t) => {
  const realFetch = globalThis.fetch;
  const RealChannel = globalThis.MessageChannel;
  t.after(() => { globalThis.fetch = realFetch; globalThis.MessageChannel = RealChannel; });
  // Each breath the scan takes waits here until the test lets it go.
  const breaths = [];
  globalThis.MessageChannel = class {
    constructor() {
      const port1 = { onmessage: null, close() {} };
      this.port1 = port1;
      this.port2 = { postMessage: () => breaths.push(() => port1.onmessage()) };
    }
  };
  const rows = Array.from({ length: 20000 }, (_, i) => ({ page: '/p/' + i, pageviews: i }));
  const text = JSON.stringify({ ok: true, data: { pages: rows } });
  assert.ok(text.length > 500000, 'long enough to be cut in slices');
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    fakeFetch((resolve) => resolve({ status: 200, headers: new Headers(), body: null, text: async () => text }));
    let outcome;
    const pending = siteRequest(site, 'pages').then((v) => { outcome = v; }, (e) => { outcome = e; });
    while (!breaths.length) await immediate();
    mock.timers.tick(20000);
    let breathsAfterLimit = 0;
    while (!outcome) {
      await immediate();
      if (breaths.length) {
        breathsAfterLimit++;
        breaths.shift()();
      }
    }
    await pending;
    assert.ok(outcome instanceof TimeoutError, String(outcome && outcome.message));
    assert.equal(breathsAfterLimit, 1, 'the scan stopped at its first breath after the limit');
  } finally {
    mock.timers.reset();
  }
});
