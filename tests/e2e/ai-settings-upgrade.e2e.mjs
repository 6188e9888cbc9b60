// AI settings across an upgrade and a long day, in Chromium against the demo
// site and the stand-in provider: a provider record stored before keys kept
// their origin still sends its key (and gains the origin when saved), a key
// never follows Enter to another origin; the endpoint field in the dark theme;
// drawings of the view that never get a model list keep no old form alive.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  freshPages, seedStorage, demoSiteItems, skipPassphrase, waitShown, readStorage, viewSettled,
} from './flows.mjs';
import { startAiProvider } from '../../tools/ai-provider/server.mjs';

// A port with ":1234", ":8080" or ":11434" in it would make the view infer a
// local preset for the stand-in.
async function startProvider() {
  for (;;) {
    const ai = await startAiProvider();
    if (!/:(1234|8080|11434)/.test(ai.url)) return ai;
    await ai.close();
  }
}

describe('AI settings after an upgrade', () => {
  const fx = freshPages();
  let ai;
  let other;
  before(async () => {
    ai = await startProvider();
    other = await startProvider();
  });
  after(async () => {
    await ai?.close();
    await other?.close();
  });

  // The record exactly as versions before the key's origin stored it: the
  // eight members, in their order.
  const eightMembers = () => ({
    endpoint: ai.endpoint, apiKey: 'sk-before-upgrade', model: 'tally-mini',
    voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
  });

  async function dashboard({ provider, contextOptions } = {}) {
    const page = await fx.openPage({ url: fx.stack.appUrl, contextOptions });
    page.setDefaultTimeout(60000);
    // Nothing may reach the real OpenAI.
    await page.route('https://api.openai.com/**', (route) => route.abort());
    const items = demoSiteItems(fx.demo);
    if (provider) items.tgl_ai_provider = provider;
    await seedStorage(page, items);
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');
    return page;
  }

  const open = (page, view) => viewSettled(page, view, { by: () => page.click(`.tgl-nav-link[data-view="${view}"]`) });

  async function ask(page, provider) {
    const before = provider.requests.filter((r) => r.method === 'POST').length;
    const shown = await page.locator('#tgl-ai-messages .tgl-ai-msg').count();
    await page.fill('#tgl-ai-input', 'What is my traffic overview?');
    await page.press('#tgl-ai-input', 'Enter');
    // The question, then the answer.
    await page.waitForFunction((n) => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length >= n, shown + 2);
    const chats = provider.requests.filter((r) => r.method === 'POST');
    assert.equal(chats.length, before + 1);
    return chats.at(-1);
  }

  it('sends the key of an eight-member record to its endpoint and adds the origin when saved', async () => {
    const page = await dashboard({ provider: eightMembers() });
    await open(page, 'ai-chat');
    assert.equal(await page.locator('#tgl-ai-key-note').count(), 0);
    const chat = await ask(page, ai);
    assert.equal(chat.headers.authorization, 'Bearer sk-before-upgrade');
    assert.match(await page.textContent('#tgl-ai-messages .tgl-ai-msg:last-child .tgl-ai-msg-text'), /^In this period your site had /);

    await open(page, 'ai-settings');
    assert.equal(await page.inputValue('#tgl-ai-key'), 'sk-before-upgrade');
    assert.equal(await page.textContent('#tgl-ai-key-status'), '');
    await page.click('#tgl-ai-save');
    await page.waitForFunction(() => document.getElementById('tgl-ai-save').textContent === 'Saved!');
    assert.deepEqual(JSON.parse(await readStorage(page, 'tgl_ai_provider')), { ...eightMembers(), tglKeyOrigin: ai.url });
  });

  it('keeps the key of an eight-member record off another origin saved with Enter', async () => {
    const page = await dashboard({ provider: eightMembers() });
    await open(page, 'ai-settings');
    await page.fill('#tgl-ai-endpoint', other.endpoint);
    await page.press('#tgl-ai-endpoint', 'Enter');
    await page.waitForFunction(() => document.getElementById('tgl-ai-save').textContent === 'Saved!');
    assert.equal(await page.inputValue('#tgl-ai-key'), '');
    assert.equal(await page.textContent('#tgl-ai-key-status'),
      `The API key was entered for another address and is not sent to ${other.url}. Enter the key for this endpoint and save.`);
    assert.deepEqual(JSON.parse(await readStorage(page, 'tgl_ai_provider')),
      { ...eightMembers(), endpoint: other.endpoint, apiKey: '', tglKeyOrigin: '' });
    await open(page, 'ai-chat');
    const chat = await ask(page, other);
    assert.equal(chat.headers.authorization, undefined);
  });

  it('draws the endpoint field in the dark theme as the other fields, editable or read-only', async () => {
    const page = await dashboard({ provider: eightMembers(), contextOptions: { colorScheme: 'dark' } });
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
    await open(page, 'ai-settings');
    const colours = () => page.evaluate(() => {
      const bg = (id) => getComputedStyle(document.getElementById(id)).backgroundColor;
      return { readOnly: document.getElementById('tgl-ai-endpoint').readOnly, endpoint: bg('tgl-ai-endpoint'), key: bg('tgl-ai-key') };
    });
    // The stored endpoint is a custom one: editable, like the key field.
    assert.deepEqual(await colours(), { readOnly: false, endpoint: 'rgb(15, 23, 42)', key: 'rgb(15, 23, 42)' });
    await page.selectOption('#tgl-ai-provider', 'openai');
    assert.deepEqual(await colours(), { readOnly: true, endpoint: 'rgb(39, 52, 73)', key: 'rgb(15, 23, 42)' });
    await page.selectOption('#tgl-ai-provider', 'custom');
    assert.deepEqual(await colours(), { readOnly: false, endpoint: 'rgb(15, 23, 42)', key: 'rgb(15, 23, 42)' });
  });

  it('keeps no earlier form alive while model lists never come', async () => {
    const page = await dashboard();
    // The OpenAI preset's model list is asked for and never answered, as on
    // a machine whose connection hangs.
    await page.unroute('https://api.openai.com/**');
    const waiting = [];
    await page.route('https://api.openai.com/**', (route) => { waiting.push(route); });
    await page.evaluate(() => { window.tglForms = []; });
    const visits = 4;
    for (let i = 0; i < visits; i++) {
      await open(page, 'ai-settings');
      await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').textContent === 'Fetching models\u2026');
      await page.evaluate(() => window.tglForms.push(new WeakRef(document.querySelector('#tgl-view-ai-settings .tgl-ai-settings'))));
      await open(page, 'overview');
    }
    assert.equal(waiting.length, visits);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    // The last form is still in its (hidden) view; every one before it is gone.
    const alive = await page.evaluate(() => window.tglForms.map((ref) => Boolean(ref.deref())));
    assert.deepEqual(alive, [false, false, false, true]);
    await cdp.detach();
  });
});
