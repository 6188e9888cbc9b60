import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  getModelsUrl, inferProvider, fetchAvailableModels, modelOptions, providerPresets, connectionText,
} from '../src/ai/settings.js';

test('getModelsUrl maps a chat endpoint to its model list', async (t) => {
  const cases = [
    ['OpenAI chat completions', 'https://api.openai.com/v1/chat/completions', 'https://api.openai.com/v1/models'],
    ['plain completions', 'http://127.0.0.1:5000/v1/completions', 'http://127.0.0.1:5000/v1/models'],
    ['other path', 'https://llm.example.test/api/generate', 'https://llm.example.test/v1/models'],
    ['no path', 'https://llm.example.test', 'https://llm.example.test/v1/models'],
    ['query kept', 'https://llm.example.test/openai/chat/completions?api-version=2', 'https://llm.example.test/openai/models?api-version=2'],
    ['Ollama port uses its tag list', 'http://localhost:11434/v1/chat/completions?x=1#f', 'http://localhost:11434/api/tags'],
    ['Ollama port on https', 'https://box.lan:11434/whatever', 'https://box.lan:11434/api/tags'],
    ['unparseable Ollama-looking text', 'http://[bad:11434/v1', ''],
    ['unparseable', 'not a url', ''],
    ['empty', '', ''],
  ];
  for (const [name, endpoint, expected] of cases) {
    await t.test(name, () => assert.equal(getModelsUrl(endpoint), expected));
  }
});

test('provider inferred from the endpoint', async (t) => {
  const cases = [
    [providerPresets.openai.endpoint, 'openai'],
    ['http://localhost:11434/v1/chat/completions', 'ollama'],
    ['http://localhost:1234/v1/chat/completions', 'lmstudio'],
    ['http://127.0.0.1:12345/v1/chat/completions', 'lmstudio'],
    ['http://192.168.1.2:8080/v1/chat/completions', 'llamacpp'],
    ['https://llm.example.test/v1/chat/completions', 'custom'],
    ['', 'custom'],
  ];
  for (const [endpoint, expected] of cases) {
    await t.test(endpoint || '(empty)', () => assert.equal(inferProvider(endpoint), expected));
  }
});

// Runs fetchAvailableModels against a scripted fetch and reports what was asked.
async function discover(answer, { endpoint = 'https://llm.example.test/v1/chat/completions', key = '' } = {}) {
  const saved = globalThis.fetch;
  const calls = [];
  globalThis.fetch = async (url, init) => {
    calls.push({ url, init });
    return answer();
  };
  try {
    return { names: await fetchAvailableModels(endpoint, 'custom', key), calls };
  } finally {
    globalThis.fetch = saved;
  }
}

const json = (body, status = 200) => () => new Response(JSON.stringify(body), { status });

test('fetchAvailableModels reads both model-list forms and never rejects', async (t) => {
  const cases = [
    ['Ollama form: name, else model, empty dropped',
      json({ models: [{ name: 'a' }, { model: 'b' }, {}, null] }), ['a', 'b']],
    ['OpenAI form', json({ data: [{ id: 'x' }, { object: 'model' }, { id: 'y' }] }), ['x', 'y']],
    ['models wins over data', json({ models: [{ name: 'm' }], data: [{ id: 'd' }] }), ['m']],
    ['other JSON', json({ result: ['z'] }), []],
    ['JSON null', json(null), []],
    ['error status', json({ data: [{ id: 'x' }] }, 401), []],
    ['not JSON', () => new Response('<html>', { status: 200 }), []],
    ['network failure', () => { throw new TypeError('Failed to fetch'); }, []],
  ];
  for (const [name, answer, expected] of cases) {
    await t.test(name, async () => assert.deepEqual((await discover(answer)).names, expected));
  }
});

test('fetchAvailableModels sends the key as a bearer token and nothing else', async () => {
  const withKey = await discover(json({ data: [] }), { key: 'sk-test' });
  assert.equal(withKey.calls[0].url, 'https://llm.example.test/v1/models');
  assert.deepEqual(withKey.calls[0].init.headers, { Authorization: 'Bearer sk-test' });
  const without = await discover(json({ data: [] }));
  assert.deepEqual(without.calls[0].init.headers, {});
  const none = await discover(json({ data: [] }), { endpoint: '' });
  assert.deepEqual(none, { names: [], calls: [] });
});

test('model select options: current first, each value once, then fallbacks and custom', async (t) => {
  const v = (opts) => opts.map((o) => [o.value, o.text, o.selected]);
  await t.test('current model also discovered and in the fallbacks is listed once', () => {
    assert.deepEqual(v(modelOptions(['gpt-4o-mini', 'o1', 'o1'], 'gpt-4o-mini', 'openai')), [
      ['gpt-4o-mini', 'gpt-4o-mini (current)', true],
      ['o1', 'o1', false],
      ['gpt-4o', 'gpt-4o', false],
      ['gpt-4-turbo', 'gpt-4-turbo', false],
      ['gpt-3.5-turbo', 'gpt-3.5-turbo', false],
      ['__custom__', 'Custom model\u2026', false],
    ]);
  });
  await t.test('no current model: discovered then Ollama fallbacks', () => {
    assert.deepEqual(modelOptions(['llama3.2', 'phi3'], '', 'ollama').map((o) => o.value),
      ['llama3.2', 'phi3', 'llama3.1', 'llama3', 'mistral', 'qwen2.5', '__custom__']);
  });
  await t.test('the custom marker is never a current model', () => {
    assert.deepEqual(v(modelOptions([], '__custom__', 'custom')), [['__custom__', 'Custom model\u2026', false]]);
  });
  await t.test('unknown provider key has no fallbacks', () => {
    assert.deepEqual(modelOptions(['a'], 'b', 'nope').map((o) => o.value), ['b', 'a', '__custom__']);
  });
});

// A select that picks its value the way a browser does from the option markup.
class FakeSelect {
  constructor() { this.innerHTML = ''; }
  get value() {
    const opts = [...this.innerHTML.matchAll(/<option value="([^"]*)"( selected)?>/g)];
    const chosen = opts.find((m) => m[2]) || opts[0];
    return chosen ? chosen[1] : '';
  }
}

test('populateModelSelect writes escaped options and shows the custom row only for the custom choice', async (t) => {
  const { populateModelSelect } = await import('../src/ai/settings.js');
  const elements = { 'tgl-ai-model': new FakeSelect(), 'tgl-ai-model-custom-row': { hidden: true } };
  const saved = globalThis.document;
  globalThis.document = { getElementById: (id) => elements[id] || null };
  t.after(() => { globalThis.document = saved; });

  populateModelSelect(['<img src=x onerror=alert(1)>'], '', 'custom');
  assert.ok(!elements['tgl-ai-model'].innerHTML.includes('<img'));
  assert.ok(elements['tgl-ai-model'].innerHTML.includes('&lt;img src=x onerror=alert(1)&gt;'));
  assert.equal(elements['tgl-ai-model-custom-row'].hidden, true);

  populateModelSelect([], '', 'lmstudio');
  assert.equal(elements['tgl-ai-model'].value, '__custom__');
  assert.equal(elements['tgl-ai-model-custom-row'].hidden, false);
});

test('a slower, earlier model discovery never replaces the list of a later one', async (t) => {
  const { onRefreshModels } = await import('../src/ai/settings.js');
  const field = (value) => ({ value, style: {}, getAttribute: () => '' });
  const elements = {
    'tgl-ai-model': new FakeSelect(),
    'tgl-ai-model-status': { textContent: '', dataset: {} },
    'tgl-ai-model-custom-row': { hidden: true },
    'tgl-ai-provider': field('openai'),
    'tgl-ai-endpoint': field('https://api.openai.com/v1/chat/completions'),
    'tgl-ai-key': field(''),
  };
  // Each model-list request waits until the test answers it.
  const pending = [];
  const savedDocument = globalThis.document;
  const savedFetch = globalThis.fetch;
  globalThis.document = { getElementById: (id) => elements[id] || null };
  globalThis.fetch = (url) => new Promise((resolve) => pending.push({ url, resolve }));
  t.after(() => { globalThis.document = savedDocument; globalThis.fetch = savedFetch; });

  const first = onRefreshModels();
  // The user moves to their own endpoint and asks again before OpenAI answers.
  elements['tgl-ai-provider'].value = 'custom';
  elements['tgl-ai-endpoint'].value = 'https://llm.example.test/v1/chat/completions';
  const second = onRefreshModels();
  assert.deepEqual(pending.map((p) => p.url), ['https://api.openai.com/v1/models', 'https://llm.example.test/v1/models']);

  pending[1].resolve(new Response(JSON.stringify({ data: [{ id: 'tally-mini' }, { id: 'tally-max' }] })));
  await second;
  pending[0].resolve(new Response('{}', { status: 401 }));
  await first;
  assert.equal(elements['tgl-ai-model'].value, 'tally-mini');
  assert.ok(!elements['tgl-ai-model'].innerHTML.includes('gpt-4o'));
  assert.equal(elements['tgl-ai-model-status'].textContent, '2 models found');
});

test('local Ollama through the shell commands', async (t) => {
  const { shellDetectLocal } = await import('../src/ai/settings.js');
  const saved = globalThis.__DESKTOP_BRIDGE__;
  t.after(() => { globalThis.__DESKTOP_BRIDGE__ = saved; });
  // A bridge answering from a table; a string answer is a rejection, as the shell gives it.
  const bridge = (answers) => {
    const calls = [];
    globalThis.__DESKTOP_BRIDGE__ = {
      invoke: async (name) => {
        calls.push(name);
        const a = answers[name];
        if (typeof a === 'string') throw a;
        return a;
      },
    };
    return calls;
  };

  const cases = [
    ['running: listed directly', { check_ollama: { installed: true, running: true, models: ['ignored'] }, list_ollama_models: ['llama3.2'] },
      ['check_ollama', 'list_ollama_models'], ['llama3.2']],
    ['installed, not running: started, then listed', { check_ollama: { installed: true, running: false, models: [] }, start_ollama: null, list_ollama_models: ['a', 'b'] },
      ['check_ollama', 'start_ollama', 'list_ollama_models'], ['a', 'b']],
  ];
  for (const [name, answers, expectedCalls, names] of cases) {
    await t.test(name, async () => {
      const calls = bridge(answers);
      assert.deepEqual(await shellDetectLocal(), names);
      assert.deepEqual(calls, expectedCalls);
    });
  }
  await t.test('a running server without its command-line tool lists its models itself', async () => {
    const savedFetch = globalThis.fetch;
    t.after(() => { globalThis.fetch = savedFetch; });
    const cases = [
      ['tool not found', { check_ollama: { installed: false, running: true, models: [] } }, ['check_ollama']],
      ['tool found but its list fails', { check_ollama: { installed: true, running: true, models: [] }, list_ollama_models: 'Failed to list models: No such file or directory (os error 2)' },
        ['check_ollama', 'list_ollama_models']],
    ];
    for (const [name, answers, expectedCalls] of cases) {
      const urls = [];
      globalThis.fetch = async (url) => { urls.push(url); return new Response(JSON.stringify({ models: [{ name: 'llama3.2:latest' }, { model: 'qwen2.5:7b' }] })); };
      const calls = bridge(answers);
      assert.deepEqual(await shellDetectLocal('http://localhost:11434/v1/chat/completions'), ['llama3.2:latest', 'qwen2.5:7b'], name);
      assert.deepEqual(calls, expectedCalls, name);
      assert.deepEqual(urls, ['http://localhost:11434/api/tags'], name);
    }
  });
  await t.test('not installed fails with a message and starts nothing', async () => {
    const calls = bridge({ check_ollama: { installed: false, running: false, models: [] } });
    await assert.rejects(shellDetectLocal(), { message: 'Ollama not installed' });
    assert.deepEqual(calls, ['check_ollama']);
  });
  await t.test('a failed start passes the shell message on and lists nothing', async () => {
    const calls = bridge({ check_ollama: { installed: true, running: false, models: [] }, start_ollama: 'Ollama started but did not respond after 30 seconds.' });
    await assert.rejects(shellDetectLocal(), (err) => err === 'Ollama started but did not respond after 30 seconds.');
    assert.deepEqual(calls, ['check_ollama', 'start_ollama']);
  });
  await t.test('outside the shell it rejects, and discovery for Ollama asks the endpoint instead', async () => {
    delete globalThis.__DESKTOP_BRIDGE__;
    await assert.rejects(shellDetectLocal());
    const savedFetch = globalThis.fetch;
    const urls = [];
    globalThis.fetch = async (url) => { urls.push(url); return new Response(JSON.stringify({ models: [{ name: 'x' }] })); };
    try {
      assert.deepEqual(await fetchAvailableModels('http://localhost:11434/v1/chat/completions', 'ollama', ''), ['x']);
    } finally {
      globalThis.fetch = savedFetch;
    }
    assert.deepEqual(urls, ['http://localhost:11434/api/tags']);
  });
  await t.test('in the shell, discovery for Ollama goes through the commands and swallows failures', async () => {
    bridge({ check_ollama: { installed: false } });
    assert.deepEqual(await fetchAvailableModels('http://localhost:11434/v1/chat/completions', 'ollama', ''), []);
  });
});

test('Test connection says what its one models request came to', () => {
  const url = 'http://127.0.0.1:5000/v1/models';
  const cases = [
    ['models listed', { status: 200, names: ['a', 'b'] }, ['Connected to http://127.0.0.1:5000: it lists 2 models.', 'good']],
    ['one model', { status: 200, names: ['a'] }, ['Connected to http://127.0.0.1:5000: it lists 1 model.', 'good']],
    ['no models', { status: 200, names: [] }, ['Connected to http://127.0.0.1:5000, but it lists no models.', 'muted']],
    ['a refused key', { status: 401, names: [] }, ['http://127.0.0.1:5000 refused the API key (HTTP 401).', 'bad']],
    ['a forbidden key', { status: 403, names: [] }, ['http://127.0.0.1:5000 refused the API key (HTTP 403).', 'bad']],
    ['an error', { status: 500, names: [] }, ['http://127.0.0.1:5000 answered with an error (HTTP 500).', 'bad']],
    ['no answer', { error: new TypeError('Failed to fetch') }, ['Could not reach http://127.0.0.1:5000.', 'bad']],
    ['too slow', { error: Object.assign(new Error('aborted'), { name: 'AbortError' }) },
      ['No answer from http://127.0.0.1:5000 within 20 seconds.', 'bad']],
  ];
  for (const [name, outcome, want] of cases) assert.deepEqual(connectionText(url, outcome), want, name);
});
