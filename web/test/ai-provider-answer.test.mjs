import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fetchProviderJson, cutAnswer, ANSWER_MAX_CHARS, ProviderTimeoutError, ProviderTooLargeError,
} from '../src/ai/provider-answer.js';

const CLOUD = 'https://api.example.test/v1/chat/completions';
const LOCAL = 'http://127.0.0.1:11434/v1/chat/completions';

// A stand-in for fetch: answer(init) gives the Response, or never settles
// until the request's signal aborts (as a provider that never answers).
function stubFetch(t, answer) {
  const seen = [];
  const real = globalThis.fetch;
  globalThis.fetch = (url, init) => {
    seen.push({ url, init });
    const res = answer(init);
    if (res) return Promise.resolve(res);
    return new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
  };
  t.after(() => { globalThis.fetch = real; });
  return seen;
}

// A body that sends its chunks, then waits (for more or for the end) until aborted.
function trickle(signal, chunks, { end = false } = {}) {
  const state = { cancelled: false, pulls: 0 };
  const stream = new ReadableStream({
    pull(controller) {
      if (state.pulls < chunks.length) {
        controller.enqueue(new TextEncoder().encode(chunks[state.pulls++]));
        return undefined;
      }
      if (end) {
        controller.close();
        return undefined;
      }
      return new Promise((resolve) => signal.addEventListener('abort', () => {
        controller.error(new DOMException('aborted', 'AbortError'));
        resolve();
      }));
    },
    cancel() { state.cancelled = true; },
  });
  return { stream, state };
}

test('the answer is read as JSON at any status, within the size ceiling', async (t) => {
  await t.test('a well-behaved answer, at a 401 too', async (tt) => {
    stubFetch(tt, () => new Response('{"error":{"message":"Incorrect API key provided."}}', { status: 401 }));
    assert.deepEqual(await fetchProviderJson(CLOUD, { method: 'POST' }), { error: { message: 'Incorrect API key provided.' } });
  });
  await t.test('a body that runs past 1 MB is refused as it arrives, and its reading stopped', async (tt) => {
    let body;
    stubFetch(tt, (init) => {
      body = trickle(init.signal, Array.from({ length: 40 }, () => 'x'.repeat(100000)));
      return new Response(body.stream);
    });
    await assert.rejects(fetchProviderJson(CLOUD, {}), (err) => err instanceof ProviderTooLargeError
      && err.message === 'The AI provider sent more than 1 MB; its answer was not read.');
    assert.equal(body.state.cancelled, true);
    assert.ok(body.state.pulls <= 12, 'read no further than the ceiling: ' + body.state.pulls + ' chunks');
  });
  await t.test('a declared length past 1 MB is refused before reading', async (tt) => {
    let body;
    stubFetch(tt, (init) => {
      body = trickle(init.signal, ['{}']);
      return new Response(body.stream, { headers: { 'Content-Length': '6000000' } });
    });
    await assert.rejects(fetchProviderJson(CLOUD, {}), ProviderTooLargeError);
    assert.equal(body.state.pulls <= 1, true);
  });
  await t.test('a body that is no JSON rejects as the parse does', async (tt) => {
    stubFetch(tt, () => new Response('<html>oops</html>'));
    await assert.rejects(fetchProviderJson(CLOUD, {}), SyntaxError);
  });
});

test('the time limit holds from the request to the last byte', async (t) => {
  // name | endpoint | what the provider does | limit in ms | error text
  const cases = [
    ['a cloud provider that never answers', CLOUD, null, 120000, 'The AI provider did not answer within 2 minutes.'],
    ['a local model that never answers', LOCAL, null, 600000, 'The AI provider did not answer within 10 minutes.'],
    ['headers and the first bytes, then nothing', CLOUD, ['{"choices":'], 120000, 'The AI provider did not answer within 2 minutes.'],
  ];
  for (const [name, endpoint, chunks, limit, text] of cases) {
    await t.test(name, async (tt) => {
      tt.mock.timers.enable({ apis: ['setTimeout'] });
      const seen = stubFetch(tt, (init) => (chunks ? new Response(trickle(init.signal, chunks).stream) : null));
      let settled = null;
      const asked = fetchProviderJson(endpoint, {}).then(() => { settled = 'answered'; }, (err) => { settled = err; });
      // The request went out at once; its body (if any) starts in the next turns.
      assert.equal(seen.length, 1);
      await new Promise((resolve) => setImmediate(resolve));
      tt.mock.timers.tick(limit - 1);
      await new Promise((resolve) => setImmediate(resolve));
      assert.equal(settled, null, 'still waiting just before the limit');
      tt.mock.timers.tick(1);
      await asked;
      assert.ok(settled instanceof ProviderTimeoutError, String(settled));
      assert.equal(settled.message, text);
      assert.equal(seen[0].init.signal.aborted, true, 'the request is abandoned');
    });
  }
});

test('an answer is cut to its ceiling, never inside a character', () => {
  const emoji = '\u{1F600}';
  const cases = [
    // answer, kept length, cut
    ['short', 5, false],
    ['a'.repeat(ANSWER_MAX_CHARS), ANSWER_MAX_CHARS, false],
    ['a'.repeat(ANSWER_MAX_CHARS + 1), ANSWER_MAX_CHARS, true],
    ['a'.repeat(ANSWER_MAX_CHARS - 1) + emoji, ANSWER_MAX_CHARS - 1, true],
    ['a'.repeat(780000), ANSWER_MAX_CHARS, true],
  ];
  for (const [answer, length, cut] of cases) {
    const got = cutAnswer(answer);
    assert.deepEqual([got.text.length, got.cut], [length, cut], answer.length + ' characters');
    assert.ok(answer.startsWith(got.text));
  }
});
