// The AI assistant in Chromium against the demo site and the stand-in
// provider: settings and discovery, the exact requests of a question, the
// answer with its chart, failure texts, the stored history, hostile answers.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWebServer, startDemoSite, launchBrowser, newAppPage, WEB_ROOT } from './harness.mjs';
import {
  seedStorage, skipPassphrase, setPassphrase, unlock, readStorage, answerDialogs, waitShown, openView, viewSettled,
} from './flows.mjs';
import { startAiProvider, UNAUTHORIZED_MESSAGE } from '../../tools/ai-provider/server.mjs';

const TOOLS = ['overview', 'pages', 'audience', 'referrers', 'behavior'];
const SYSTEM_PROMPT = `You are a privacy-first analytics assistant. Answer based ONLY on the provided data. Never invent numbers. Be concise but helpful.

When a chart would help, output a JSON chart block EXACTLY like this (no extra text inside the block):
\`\`\`chart
{"type":"bar","labels":["A","B"],"datasets":[{"label":"Views","data":[10,20]}]}
\`\`\`
Types: bar, line, doughnut. Always include labels and datasets array.

Format your response using markdown: **bold**, *italic*, \`code\`, and lists.

If asked for a specific chart (e.g. "pageviews chart"), generate the chart from the data and include it.`;

// A port that the settings view would take for a local preset (":1234",
// ":8080", ":11434" anywhere in the address) would change what it shows.
async function startProvider() {
  for (;;) {
    const ai = await startAiProvider();
    if (!/:(1234|8080|11434)/.test(ai.url)) return ai;
    await ai.close();
  }
}

const historyKey = (siteUrl) => 'tgl_chat_' + siteUrl.replace(/[^A-Za-z0-9]/g, '_');

// Unexpected script failures; requests the page makes to unreachable hosts are not ones.
const scriptErrors = (page) => page.errors.filter((e) => !/Failed to load resource/.test(e));

describe('AI assistant', () => {
  let web;
  let demo;
  let ai;
  let browser;

  before(async () => {
    web = await startWebServer(WEB_ROOT);
    demo = await startDemoSite({ seed: 7, now: new Date('2025-03-15T12:00:00Z') });
    ai = await startProvider();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await ai?.close();
    await demo?.close();
    await web?.close();
  });

  // ai.url is the provider's origin, the one its key was entered for.
  const record = (extra = {}) => ({
    endpoint: ai.endpoint, apiKey: 'sk-test-123', model: 'tally-mini',
    voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false, tglKeyOrigin: ai.url, ...extra,
  });

  async function newPage() {
    const page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
    // No test may reach the real OpenAI; the default endpoint's discovery just fails.
    await page.route('https://api.openai.com/**', (route) => route.abort());
    return page;
  }

  // The demo site as a stored site record; the add-site flow has its own tests.
  function siteItems() {
    const site = {
      id: 'demo-1', label: 'Demo', siteUrl: demo.url,
      credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
    };
    return { tgl_sites: [site], tgl_active: site.id };
  }

  // A dashboard on the demo site with the given provider record (or none) and chat history.
  async function dashboard({ provider = record(), history = null } = {}) {
    const page = await newPage();
    const items = siteItems();
    if (provider) items.tgl_ai_provider = provider;
    if (history) items[historyKey(demo.url)] = history;
    await seedStorage(page, items, { reload: false });
    await reload(page);
    return page;
  }

  async function reload(page) {
    await page.reload({ waitUntil: 'domcontentloaded' });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
  }

  const messageCount = (page) => page.locator('#tgl-ai-messages .tgl-ai-msg').count();

  async function ask(page, question) {
    const before = await messageCount(page);
    await page.fill('#tgl-ai-input', question);
    await page.press('#tgl-ai-input', 'Enter');
    await page.waitForFunction((n) => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length >= n, before + 2);
    return page.locator('#tgl-ai-messages .tgl-ai-msg').last();
  }

  it('saves the provider from the form, with models discovered from the endpoint', async () => {
    const page = await dashboard({ provider: null });
    await openView(page, 'ai-settings');

    // In a browser only OpenAI and Custom are offered; the OpenAI default needs a key.
    assert.deepEqual(await page.locator('#tgl-ai-provider option').allTextContents(), ['OpenAI', 'Custom']);
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), 'https://api.openai.com/v1/chat/completions');
    assert.equal(await page.getAttribute('#tgl-ai-endpoint', 'readonly'), '');
    await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === 'No models discovered. Using defaults.');
    assert.deepEqual(await page.locator('#tgl-ai-model option').evaluateAll((os) => os.map((o) => o.value)),
      ['gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', 'gpt-3.5-turbo', '__custom__']);

    await page.selectOption('#tgl-ai-provider', 'custom');
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), '');
    assert.deepEqual(await page.locator('#tgl-ai-model option').allTextContents(), ['Select a model\u2026', 'Custom model\u2026']);
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.fill('#tgl-ai-key', 'sk-test-123');
    const modelListsBefore = ai.requests.filter((r) => r.path === '/v1/models').length;
    await page.click('#tgl-ai-refresh-models');
    await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === '2 models found');
    const listRequests = ai.requests.filter((r) => r.path === '/v1/models' && r.method === 'GET');
    assert.equal(listRequests.length, modelListsBefore + 1);
    assert.equal(listRequests.at(-1).headers.authorization, 'Bearer sk-test-123');
    assert.deepEqual(await page.locator('#tgl-ai-model option').evaluateAll((os) => os.map((o) => o.value)),
      ['tally-mini', 'tally-large', '__custom__']);

    // Save refuses an empty custom model name without a word.
    await page.selectOption('#tgl-ai-model', '__custom__');
    await waitShown(page, '#tgl-ai-model-custom-row');
    await page.click('#tgl-ai-save');
    assert.equal(await page.textContent('#tgl-ai-save'), 'Save AI Settings');
    assert.equal(await readStorage(page, 'tgl_ai_provider'), null);

    await page.selectOption('#tgl-ai-model', 'tally-large');
    await page.check('#tgl-ai-voice-output');
    await page.selectOption('#tgl-ai-voice-lang', 'de-DE');
    await page.locator('#tgl-ai-voice-speed').fill('1.3');
    assert.equal(await page.textContent('#tgl-ai-speed-val'), '1.3');
    await page.click('#tgl-ai-save');
    await page.waitForFunction(() => document.getElementById('tgl-ai-save').textContent === 'Saved!');
    const stored = await readStorage(page, 'tgl_ai_provider');
    assert.equal(stored, JSON.stringify({
      endpoint: ai.endpoint, apiKey: 'sk-test-123', model: 'tally-large', voiceInput: false,
      voiceOutput: true, voiceLang: 'de-DE', voiceSpeed: 1.3, autoSpeak: false, tglKeyOrigin: ai.url,
    }));

    // Drawn again, the form shows the saved record and marks the model as current.
    await openView(page, 'overview');
    await openView(page, 'ai-settings');
    assert.equal(await page.inputValue('#tgl-ai-provider'), 'custom');
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), ai.endpoint);
    assert.equal(await page.inputValue('#tgl-ai-model'), 'tally-large');
    assert.equal(await page.isChecked('#tgl-ai-voice-output'), true);

    await page.click('#tgl-ai-clear');
    assert.equal(await readStorage(page, 'tgl_ai_provider'), null);
    assert.equal(await page.inputValue('#tgl-ai-provider'), 'openai');
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), 'https://api.openai.com/v1/chat/completions');
    assert.deepEqual(scriptErrors(page), []);
  });

  it('sends a key only to the origin it was entered for', async () => {
    const page = await dashboard({ provider: null });
    const toOpenAi = [];
    await page.route('https://api.openai.com/**', (route) => {
      toOpenAi.push(route.request().headers());
      return route.abort();
    });
    await openView(page, 'ai-settings');
    const status = (text) => page.waitForFunction((t) => document.getElementById('tgl-ai-model-status').textContent === t, text);
    const listAuth = () => ai.requests.filter((r) => r.path === '/v1/models').at(-1).headers.authorization;

    // A key typed for a custom provider, then the select moved to a preset elsewhere.
    await page.selectOption('#tgl-ai-provider', 'custom');
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.fill('#tgl-ai-key', 'sk-custom-1');
    const before = toOpenAi.length;
    await page.selectOption('#tgl-ai-provider', 'openai');
    assert.equal(await page.inputValue('#tgl-ai-key'), '');
    await status('No models discovered. Using defaults.');
    assert.equal(toOpenAi.length, before + 1);
    assert.equal(toOpenAi.at(-1).authorization, undefined);

    // The custom endpoint moved to another origin (the same server by another name).
    await page.selectOption('#tgl-ai-provider', 'custom');
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.fill('#tgl-ai-key', 'sk-custom-2');
    await page.fill('#tgl-ai-endpoint', ai.endpoint.replace('127.0.0.1', 'localhost'));
    await page.press('#tgl-ai-endpoint', 'Tab');
    assert.equal(await page.inputValue('#tgl-ai-key'), '');
    await page.fill('#tgl-ai-key', 'sk-custom-3');
    // Back to the first origin: the key typed for localhost stays there.
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.click('#tgl-ai-refresh-models');
    assert.equal(await page.inputValue('#tgl-ai-key'), '');
    await status('2 models found');
    assert.equal(listAuth(), undefined);

    // A key typed before the endpoint belongs to the endpoint then entered,
    // and a new path on the same origin keeps it.
    await page.fill('#tgl-ai-endpoint', '');
    await page.fill('#tgl-ai-key', 'sk-custom-4');
    await page.fill('#tgl-ai-endpoint', ai.endpoint + '?v=1');
    await page.click('#tgl-ai-refresh-models');
    await status('2 models found');
    assert.equal(listAuth(), 'Bearer sk-custom-4');
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.click('#tgl-ai-refresh-models');
    await status('2 models found');
    assert.equal(await page.inputValue('#tgl-ai-key'), 'sk-custom-4');
    assert.equal(listAuth(), 'Bearer sk-custom-4');
  });

  it('saves and sends a key only with the origin it was typed for, when Enter presses Save', async () => {
    const other = await startProvider();
    try {
      const page = await dashboard({ provider: null });
      await openView(page, 'ai-settings');
      await page.selectOption('#tgl-ai-provider', 'custom');
      await page.fill('#tgl-ai-endpoint', ai.endpoint);
      await page.fill('#tgl-ai-key', 'sk-for-first');
      await page.click('#tgl-ai-refresh-models');
      await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === '2 models found');
      assert.equal(ai.requests.filter((r) => r.path === '/v1/models').at(-1).headers.authorization, 'Bearer sk-for-first');

      // The endpoint typed over with another port and Enter pressed in it:
      // Save runs before any change event could move the key.
      await page.fill('#tgl-ai-endpoint', other.endpoint);
      await page.press('#tgl-ai-endpoint', 'Enter');
      await page.waitForFunction(() => document.getElementById('tgl-ai-save').textContent === 'Saved!');
      const withheld = `The API key was entered for another address and is not sent to ${other.url}. Enter the key for this endpoint and save.`;
      assert.equal(await page.textContent('#tgl-ai-key-status'), withheld);
      assert.equal(await page.inputValue('#tgl-ai-key'), '');
      assert.deepEqual(JSON.parse(await readStorage(page, 'tgl_ai_provider')), {
        endpoint: other.endpoint, apiKey: '', model: 'tally-mini', voiceInput: false,
        voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false, tglKeyOrigin: '',
      });
      await openView(page, 'ai-chat');
      await ask(page, 'What is my traffic overview?');
      const chats = other.requests.filter((r) => r.method === 'POST');
      assert.equal(chats.length, 1);
      assert.equal(chats[0].headers.authorization, undefined);

      // A record stored by an older version with the first key beside the
      // second endpoint: the chat says so and sends the question without it.
      const stale = await dashboard({ provider: record({ endpoint: other.endpoint, apiKey: 'sk-for-first', tglKeyOrigin: ai.url }) });
      await openView(stale, 'ai-chat');
      assert.equal(await stale.textContent('#tgl-ai-key-note'), withheld);
      await ask(stale, 'What is my traffic overview?');
      assert.equal(other.requests.filter((r) => r.method === 'POST').at(-1).headers.authorization, undefined);
      await openView(stale, 'ai-settings');
      assert.equal(await stale.inputValue('#tgl-ai-key'), '');
      assert.equal(await stale.textContent('#tgl-ai-key-status'), withheld);
      assert.ok(other.requests.every((r) => r.headers.authorization === undefined));
    } finally {
      await other.close();
    }
  });

  it('stores the provider as vault text while a passphrase is held', async () => {
    const page = await newPage();
    await seedStorage(page, siteItems());
    await setPassphrase(page, 'correct horse battery');
    await waitShown(page, '#tgl-app');
    await openView(page, 'ai-settings');
    await page.selectOption('#tgl-ai-provider', 'custom');
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.fill('#tgl-ai-key', 'sk-secret-vault');
    await page.click('#tgl-ai-refresh-models');
    await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === '2 models found');
    await page.click('#tgl-ai-save');
    await page.waitForFunction(() => document.getElementById('tgl-ai-save').textContent === 'Saved!');

    const stored = await readStorage(page, 'tgl_ai_provider');
    assert.ok(!stored.includes('sk-secret-vault'));
    assert.throws(() => JSON.parse(stored));

    await page.reload({ waitUntil: 'domcontentloaded' });
    await unlock(page, 'correct horse battery');
    await openView(page, 'ai-settings');
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), ai.endpoint);
    assert.equal(await page.inputValue('#tgl-ai-key'), 'sk-secret-vault');
    assert.equal(await page.inputValue('#tgl-ai-model'), 'tally-mini');
  });

  it('without a provider shows the notice, the snapshot and no greeting', async () => {
    const page = await dashboard({ provider: null });
    await openView(page, 'ai-chat');
    assert.equal(await page.textContent('.tgl-ai-notice strong'), 'AI provider not configured.');
    assert.equal(await page.isDisabled('#tgl-ai-input'), true);
    assert.equal(await page.isDisabled('#tgl-ai-send'), true);
    assert.equal(await page.getAttribute('#tgl-ai-input', 'placeholder'), 'Configure AI Settings first\u2026');
    assert.equal(await messageCount(page), 0);
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-insights .tgl-ai-snap-item').length > 0);
    await page.click('.tgl-ai-notice a[data-view="ai-settings"]');
    await waitShown(page, '#tgl-view-ai-settings');
  });

  it('sends the five tool requests and the provider request, and shows the answer with its chart', async () => {
    const page = await dashboard();
    const snapshotFrom = demo.requests.length;
    await openView(page, 'ai-chat');
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '0 messages');
    assert.match(await page.textContent('#tgl-ai-messages'), /Hello! I can analyze your Tallyglass data/);

    // Snapshot: five tools with limit 5, figures of the demo site.
    const overview = demo.expected('ai/tool', { tool: 'overview', period: '30d', limit: 5 }).data;
    const topPage = demo.expected('ai/tool', { tool: 'pages', period: '30d', limit: 5 }).data[0];
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-insights .tgl-ai-snap-item').length > 0);
    const snapshot = await page.textContent('#tgl-ai-insights');
    assert.match(snapshot, new RegExp(`${overview.bounce_rate}% bounce`));
    assert.ok(snapshot.includes(`Top page: ${topPage.page}`));
    const snapBodies = demo.requests.slice(snapshotFrom).filter((r) => r.path.endsWith('/ai/tool')).map((r) => r.body);
    assert.deepEqual(snapBodies.map((b) => b.tool).sort(), [...TOOLS].sort());
    for (const b of snapBodies) assert.deepEqual(b.params, { period: '30d', limit: 5 });

    const siteFrom = demo.requests.length;
    const aiFrom = ai.requests.length;
    const question = 'Show me my top pages';
    const answer = await ask(page, question);

    const toolCalls = demo.requests.slice(siteFrom).filter((r) => r.path.endsWith('/ai/tool'));
    // Sent together, they may reach the site in any order; the digest below
    // shows they are used in tool order.
    const byTool = (a, b) => a.tool.localeCompare(b.tool);
    assert.deepEqual(toolCalls.map((r) => r.body).sort(byTool),
      TOOLS.map((tool) => ({ tool, params: { period: '30d', limit: 10 } })).sort(byTool));
    for (const r of toolCalls) {
      assert.equal(r.method, 'POST');
      assert.equal(r.headers['content-type'], 'application/json');
      assert.equal(r.headers.accept, 'application/json');
      assert.match(r.headers.authorization, /^Basic /);
    }

    const chats = ai.requests.slice(aiFrom).filter((r) => r.method === 'POST');
    assert.equal(chats.length, 1);
    assert.equal(chats[0].path, '/v1/chat/completions');
    assert.equal(chats[0].headers.authorization, 'Bearer sk-test-123');
    assert.equal(chats[0].headers['content-type'], 'application/json');
    const digest = {};
    for (const tool of TOOLS) digest[tool] = demo.expected('ai/tool', { tool, period: '30d', limit: 10 }).data;
    // The 30 days before the digest's own (2025-02-14 to 2025-03-15), read from the overview endpoint.
    const previous = demo.expected('overview', { period: 'custom', date_from: '2025-01-15', date_to: '2025-02-13' });
    digest.previous_period = {
      from: '2025-01-15', to: '2025-02-13', compared_with: 'previous',
      overview: { pageviews: previous.pageviews, sessions: previous.sessions, avg_time: previous.avg_time, bounce_rate: previous.bounce_rate },
    };
    assert.deepEqual(chats[0].body, {
      model: 'tally-mini',
      messages: [
        { role: 'system', content: SYSTEM_PROMPT + '\n\nData:\n' + JSON.stringify(digest, null, 2) },
        { role: 'user', content: question },
      ],
      max_tokens: 800,
    });
    assert.equal(chats[0].body.messages[0].content, SYSTEM_PROMPT + '\n\nData:\n' + JSON.stringify(digest, null, 2));

    // The answer: markdown formatted, the demo's figures, a drawn chart, Copy and Read.
    const pages = digest.pages;
    assert.equal(await answer.locator('ol li').count(), Math.min(5, pages.length));
    assert.equal(await answer.locator('ol li code').first().textContent(), pages[0].page);
    assert.equal(await answer.locator('ol li strong').first().textContent(), String(pages[0].views));
    assert.deepEqual(await answer.locator('.tgl-ai-msg-actions button').allTextContents(), ['Copy', '\u{1F50A} Read']);
    await page.waitForFunction(() => {
      const canvas = document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child canvas');
      return canvas && /^c-ai-\d+-0-[0-9a-z]{4}$/.test(canvas.id) && window.Chart.getChart(canvas)?.config.type === 'bar';
    });
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '2 messages');
    assert.equal(await page.isDisabled('#tgl-ai-send'), false);
    assert.equal(await page.locator('#tgl-ai-typing').evaluate((el) => el.hidden), true);

    const stored = JSON.parse(await readStorage(page, historyKey(demo.url)));
    assert.deepEqual(stored.map((m) => m.role), ['user', 'ai']);
    assert.equal(stored[0].text, question);
    assert.match(stored[1].text, /```chart\n/);

    // A chip sends its question; the pageviews chart comes as a line chart.
    await page.click('.tgl-ai-chip[data-q="Show me a chart of daily pageviews"]');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length >= 5);
    await page.waitForFunction(() => {
      const canvas = document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child canvas');
      return canvas && window.Chart.getChart(canvas)?.config.type === 'line';
    });
    assert.equal(ai.requests.filter((r) => r.method === 'POST').at(-1).body.messages[1].content, 'Show me a chart of daily pageviews');
    // Whitespace and byte-order marks alone send nothing: the next real
    // question is the only one the provider receives.
    const sent = ai.requests.filter((r) => r.method === 'POST').length;
    await page.fill('#tgl-ai-input', '  \uFEFF \uFEFF ');
    await page.click('#tgl-ai-send');
    await ask(page, 'What is my bounce rate trend?');
    const after = ai.requests.filter((r) => r.method === 'POST');
    assert.deepEqual(after.slice(sent).map((r) => r.body.messages[1].content), ['What is my bounce rate trend?']);
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '6 messages');

    // Compared with the same dates a year earlier, the digest carries that window instead.
    await viewSettled(page, 'ai-chat', { by: () => page.selectOption('#tgl-compare-select', 'year') });
    await ask(page, 'How does this compare with last year?');
    const last = ai.requests.filter((r) => r.method === 'POST').at(-1).body.messages[0].content;
    const sentDigest = JSON.parse(last.slice(last.indexOf('Data:\n') + 'Data:\n'.length));
    assert.deepEqual([sentDigest.previous_period.from, sentDigest.previous_period.to, sentDigest.previous_period.compared_with],
      ['2024-02-14', '2024-03-15', 'year']);
    assert.deepEqual(scriptErrors(page), []);
  });

  it('shows the provider failures as answers', async () => {
    const page = await dashboard();
    await openView(page, 'ai-chat');
    const cases = [
      ['401 with an error message', { unauthorized: true }, UNAUTHORIZED_MESSAGE],
      ['empty content', { empty: true }, 'Unable to generate a response. Check your AI provider settings.'],
      ['not JSON', { notJson: true }, 'Connection error. Check your AI provider endpoint and network.'],
    ];
    try {
      for (const [name, switches, text] of cases) {
        ai.resetSwitches();
        ai.setSwitches(switches);
        const answer = await ask(page, 'What is my traffic overview?');
        assert.equal(await answer.locator('.tgl-ai-msg-text').textContent(), text, name);
      }
    } finally {
      ai.resetSwitches();
    }
    const stored = JSON.parse(await readStorage(page, historyKey(demo.url)));
    assert.deepEqual(stored.filter((m) => m.role === 'ai').map((m) => m.text), cases.map((c) => c[2]));
  });

  it('keeps the last 100 messages across reloads', async () => {
    const seeded = Array.from({ length: 99 }, (_, i) => ({ role: i % 2 ? 'ai' : 'user', text: `m${i + 1}` }));
    const page = await dashboard({ history: seeded });
    await openView(page, 'ai-chat');
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '99 messages');
    assert.equal(await messageCount(page), 99);
    // Restored answers carry no Copy or Read buttons.
    assert.equal(await page.locator('#tgl-ai-messages .tgl-ai-msg-actions').count(), 0);

    await ask(page, 'What is my bounce rate trend?');
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '101 messages');
    const stored = JSON.parse(await readStorage(page, historyKey(demo.url)));
    assert.equal(stored.length, 100);
    assert.equal(stored[0].text, 'm2');
    assert.equal(stored[98].text, 'What is my bounce rate trend?');

    await reload(page);
    await openView(page, 'ai-chat');
    assert.equal(await page.textContent('#tgl-ai-msg-count'), '100 messages');
    assert.equal(await page.locator('#tgl-ai-messages .tgl-ai-msg-text').first().textContent(), 'm2');

    const dialogs = answerDialogs(page, [true]);
    await page.click('#tgl-ai-clear-chat');
    await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '0 messages');
    dialogs.stop();
    assert.deepEqual(dialogs.seen, ['Clear this conversation?']);
    assert.equal(await readStorage(page, historyKey(demo.url)), null);
    assert.deepEqual(await page.locator('#tgl-ai-messages .tgl-ai-msg-text').allTextContents(), ['Conversation cleared. How can I help?']);
  });

  it('stores a late answer after a redraw without losing newer messages', async () => {
    const page = await dashboard();
    await openView(page, 'ai-chat');
    ai.setSwitches({ hold: true });
    try {
      await page.fill('#tgl-ai-input', 'first question');
      await page.press('#tgl-ai-input', 'Enter');
      await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '1 message');
      // Drawn again (as the auto-refresh does) while the first answer is on its way.
      await openView(page, 'overview');
      await openView(page, 'ai-chat');
      assert.equal(await page.textContent('#tgl-ai-msg-count'), '1 message');
      await page.fill('#tgl-ai-input', 'second question');
      await page.press('#tgl-ai-input', 'Enter');
      await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '2 messages');
      await ai.whenHeld(2);
      // The newer question is answered first, the one sent before the redraw last.
      ai.release(1);
      await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '3 messages');
      ai.release(0);
      await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '4 messages');
    } finally {
      ai.resetSwitches();
      ai.release();
    }
    const stored = JSON.parse(await readStorage(page, historyKey(demo.url)));
    assert.deepEqual(stored.map((m) => m.role), ['user', 'user', 'ai', 'ai']);
    assert.deepEqual(stored.slice(0, 2).map((m) => m.text), ['first question', 'second question']);
    // Both answers also show in the list now on screen.
    assert.deepEqual(await page.locator('#tgl-ai-messages .tgl-ai-msg').evaluateAll(
      (rows) => rows.map((r) => r.classList.contains('tgl-ai-msg--user'))), [true, true, false, false]);
  });

  it('takes questions from the keyboard and the microphone and reads answers aloud', async () => {
    const page = await newPage();
    // Recording stand-ins for the web view's speech interfaces.
    await page.addInitScript(() => {
      window.__spoken = [];
      window.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
      Object.defineProperty(window, 'speechSynthesis', {
        configurable: true,
        value: {
          cancel() {},
          speak(u) {
            window.__spoken.push({ text: u.text, lang: u.lang, rate: u.rate });
            window.__utterance = u;
            if (u.onstart) u.onstart();
          },
        },
      });
      window.SpeechRecognition = class {
        constructor() { window.__rec = this; }
        start() { window.__recStarted = { lang: this.lang, interim: this.interimResults, continuous: this.continuous }; }
        stop() { if (this.onend) this.onend(); }
      };
      window.__say = (transcript, isFinal) => {
        const result = Object.assign([{ transcript }], { isFinal });
        window.__rec.onresult({ resultIndex: 0, results: [result] });
      };
    });
    await seedStorage(page, {
      ...siteItems(),
      tgl_ai_provider: record({ voiceInput: true, voiceOutput: true, autoSpeak: true, voiceLang: 'de-DE', voiceSpeed: 1.5 }),
    });
    await skipPassphrase(page);
    await openView(page, 'ai-chat');
    assert.equal(await page.locator('#tgl-ai-stop-speech').evaluate((el) => el.hidden), true);

    // Shift+Enter adds a line, Enter sends.
    await page.click('#tgl-ai-input');
    await page.keyboard.type('first line');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('second line');
    assert.equal(await page.inputValue('#tgl-ai-input'), 'first line\nsecond line');
    await ask(page, await page.inputValue('#tgl-ai-input'));
    assert.equal(await page.locator('#tgl-ai-messages .tgl-ai-msg--user .tgl-ai-msg-text').last().innerHTML(), 'first line<br>second line');
    // Auto-speak reads a typed question's answer, tags removed, in the record's voice.
    await page.waitForFunction(() => window.__spoken.length === 1);
    const first = await page.evaluate(() => window.__spoken[0]);
    assert.deepEqual([first.lang, first.rate], ['de-DE', 1.5]);
    assert.ok(!/[<>]/.test(first.text));
    assert.equal(await page.textContent('#tgl-ai-voice-status'), 'Speaking\u2026');
    await page.click('#tgl-ai-stop-speech');
    assert.equal(await page.locator('#tgl-ai-stop-speech').evaluate((el) => el.hidden), true);
    assert.equal(await page.textContent('#tgl-ai-voice-status'), '');

    // An unfinished (grey) transcript sent with the button is answered but not read aloud.
    await page.click('#tgl-ai-mic');
    assert.deepEqual(await page.evaluate(() => window.__recStarted), { lang: 'de-DE', interim: true, continuous: false });
    assert.equal(await page.textContent('#tgl-ai-mic'), '\u23f9');
    assert.equal(await page.getAttribute('#tgl-ai-input', 'placeholder'), 'Listening\u2026 speak now');
    await page.evaluate(() => window.__say('where is my traffic', false));
    assert.equal(await page.inputValue('#tgl-ai-input'), 'where is my traffic');
    assert.equal(await page.locator('#tgl-ai-input').evaluate((el) => getComputedStyle(el).color), 'rgb(136, 136, 136)');
    const before = await messageCount(page);
    await page.click('#tgl-ai-send');
    await page.waitForFunction((n) => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length === n + 2, before);
    await page.evaluate(() => window.__rec.onend());
    assert.equal(await page.textContent('#tgl-ai-mic'), '\u{1F3A4}');

    // A final voice result sends itself and its answer is read aloud.
    await page.click('#tgl-ai-mic');
    await page.evaluate(() => window.__say('Show me my top pages', true));
    await page.waitForFunction((n) => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length === n + 4, before);
    await page.waitForFunction(() => window.__spoken.length === 2);
    assert.match(await page.evaluate(() => window.__spoken[1].text), /Top pages/);

    // Read on an answer speaks it with its chart blocks replaced.
    await page.locator('#tgl-ai-messages .tgl-ai-msg').last().locator('button', { hasText: 'Read' }).click();
    await page.waitForFunction(() => window.__spoken.length === 3);
    const read = await page.evaluate(() => window.__spoken[2].text);
    assert.match(read, /Chart shown\.$/);
    assert.ok(!read.includes('```'));
    assert.deepEqual(scriptErrors(page), []);
  });

  it('offers the local presets and finds Ollama through the shell commands inside the shell', async () => {
    const page = await newPage();
    // A stand-in bridge whose command answers each step sets in window.__answers.
    await page.addInitScript(() => {
      window.__calls = [];
      window.__answers = {};
      window.__DESKTOP_BRIDGE__ = {
        invoke(name) {
          window.__calls.push(name);
          const a = window.__answers[name];
          return typeof a === 'string' ? Promise.reject(a) : Promise.resolve(a);
        },
      };
    });
    // Inside the shell the page moves to the build of the site's plugin version; start there.
    await seedStorage(page, siteItems(), { reload: false });
    const info = demo.expected('info');
    await page.goto(`${web.url}/v/${info.version}/${info.channel || 'stable'}/index.html`);
    await skipPassphrase(page);
    await openView(page, 'ai-settings');
    assert.deepEqual(await page.locator('#tgl-ai-provider option').allTextContents(),
      ['OpenAI', 'Ollama', 'LM Studio', 'llama.cpp', 'Custom']);
    assert.equal(await page.locator('#tgl-ai-shell-row').evaluate((el) => el.hidden), true);

    await page.evaluate(() => {
      window.__answers = { check_ollama: { installed: true, running: false, models: [] }, start_ollama: null, list_ollama_models: ['llama3.2', 'qwen2.5:7b'] };
      window.__calls = [];
    });
    await page.selectOption('#tgl-ai-provider', 'ollama');
    assert.equal(await page.inputValue('#tgl-ai-endpoint'), 'http://localhost:11434/v1/chat/completions');
    await waitShown(page, '#tgl-ai-shell-row');
    await waitShown(page, '#tgl-ai-key-row', false);
    // Choosing the preset discovers through the shell, starting the server first.
    await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === '2 models found');
    assert.deepEqual(await page.evaluate(() => window.__calls), ['check_ollama', 'start_ollama', 'list_ollama_models']);

    const cases = [
      ['models found', { check_ollama: { installed: true, running: true, models: [] }, list_ollama_models: ['llama3.2', 'phi3'] },
        'Found 2 models: llama3.2, phi3', 'rgb(6, 95, 70)'],
      ['none installed in it', { check_ollama: { installed: true, running: true, models: [] }, list_ollama_models: [] },
        'Ollama is running but no models found. Pull a model', 'rgb(153, 27, 27)'],
      ['not installed', { check_ollama: { installed: false, running: false, models: [] } },
        'Ollama not installed', 'rgb(153, 27, 27)'],
      ['shell command failed', { check_ollama: { installed: true, running: false, models: [] }, start_ollama: 'Ollama started but did not respond after 30 seconds.' },
        'Could not reach Ollama. Make sure it is installed.', 'rgb(153, 27, 27)'],
    ];
    for (const [name, answers, text, colour] of cases) {
      await page.evaluate((a) => { window.__answers = a; }, answers);
      await page.click('#tgl-ai-shell-detect');
      await page.waitForFunction(() => !document.getElementById('tgl-ai-shell-detect').disabled
        && document.getElementById('tgl-ai-shell-status').textContent !== 'Checking for Ollama\u2026');
      const status = page.locator('#tgl-ai-shell-status');
      assert.equal(await status.textContent(), text, name);
      assert.equal(await status.evaluate((el) => getComputedStyle(el).color), colour, name);
    }
    assert.equal(await page.locator('#tgl-ai-pull-link').count(), 0);
    await page.selectOption('#tgl-ai-provider', 'openai');
    await waitShown(page, '#tgl-ai-shell-row', false);
  });

  it('keeps the start of a long new answer in view', async () => {
    const page = await dashboard();
    await openView(page, 'ai-chat');
    const long = Array.from({ length: 80 }, (_, i) => `Line ${i + 1} of a long answer.`).join('\n\n');
    ai.setSwitches({ reply: long });
    try {
      await ask(page, 'Tell me everything');
    } finally {
      ai.resetSwitches();
    }
    const where = await page.evaluate(() => {
      const list = document.getElementById('tgl-ai-messages');
      const row = list.querySelector('.tgl-ai-msg:last-child');
      return {
        // Within a pixel of the top; 0 rather than -0.
        rowTop: Math.round(row.getBoundingClientRect().top - list.getBoundingClientRect().top) || 0,
        fromEnd: list.scrollHeight - list.scrollTop - list.clientHeight,
        taller: row.offsetHeight > list.clientHeight,
      };
    });
    assert.equal(where.taller, true);
    assert.equal(where.rowTop, 0);
    assert.ok(where.fromEnd > 0, `the list scrolled to its end (${where.fromEnd} px left)`);
  });

  it('shows a hostile answer as text', async () => {
    const page = await dashboard();
    await openView(page, 'ai-chat');
    const hostile = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script> **done**\n'
      + '```chart\n{"type":"bar","labels":["<img src=y onerror=window.__pwned=3>"],"datasets":[{"label":"<b>x</b>","data":[1]}]}\n```';
    ai.setSwitches({ reply: hostile });
    let answer;
    try {
      answer = await ask(page, 'Show me my top pages');
    } finally {
      ai.resetSwitches();
    }
    const text = answer.locator('.tgl-ai-msg-text');
    assert.equal(await text.locator('img, script').count(), 0);
    assert.equal(await text.locator('strong').textContent(), 'done');
    assert.match(await text.textContent(), /^<img src=x onerror="window.__pwned=1"><script>window.__pwned=2<\/script> done$/);
    await page.waitForFunction(() => window.Chart.getChart(document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child canvas')));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('#tgl-ai-messages img').count(), 0);
  });
});
