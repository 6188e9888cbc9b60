// A hostile or broken AI provider, in headless Chromium against the demo site
// and the stand-in provider (or a loopback server that never answers): an
// answer too long to keep is cut and says so, a body too large is not read,
// and a provider that never answers ends the question with a plain error.
// Nothing of it costs the site's cached answers or freezes the chat.
import http from 'node:http';
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, readStorage, waitShown, openView } from './flows.mjs';

// An answer built to be slow to check and show: chart fences that never
// close, inline code and dates between figures, list lines; 780,000 characters.
const PART = '```chart\nx `a` 12 2025-03-01 12 \n1. /p 7 ';
const HOSTILE = PART.repeat(Math.ceil(780000 / PART.length)).slice(0, 780000);
const CUT_LINE = 'The AI provider sent a longer answer: only its first 32,000 characters are shown and kept.';

describe('a hostile or broken AI provider', () => {
  let stack;
  let web;
  let demo;
  let ai;
  let browser;
  let page;

  before(async () => {
    stack = await startStack({ demo: { now: new Date(DEMO_NOW) }, ai: true });
    ({ web, demo, ai, browser } = stack);
  });
  after(() => stack?.close());
  afterEach(async () => {
    ai.resetSwitches();
    const errors = page ? takePageErrors(page) : [];
    await page?.context().close();
    page = null;
    assert.deepEqual(errors, [], 'no page errors');
  });

  const historyKey = () => 'tgl_chat_' + demo.url.replace(/[^A-Za-z0-9]/g, '_');
  const cachedKeys = () => page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('tgl_dc_')).sort());

  // A page with the demo site and the given provider endpoint, on the chat.
  async function chatPage(endpoint, { clock = false, history = null } = {}) {
    page = await newAppPage(browser, null, { contextOptions: { serviceWorkers: 'block' } });
    if (clock) await page.clock.install();
    await page.goto(`${web.url}/index.html`);
    await page.waitForFunction(() => document.readyState === 'complete');
    await seedStorage(page, {
      tgl_sites: [{
        id: 'demo-1', label: 'Demo', siteUrl: demo.url,
        credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
      }],
      tgl_active: 'demo-1',
      tgl_ai_provider: {
        endpoint, apiKey: '', model: 'tally-mini',
        voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
      },
      ...(history ? { [historyKey()]: history } : {}),
    });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openView(page, 'overview');
    await openView(page, 'ai-chat');
  }

  async function ask(question) {
    await page.fill('#tgl-ai-input', question);
    await page.press('#tgl-ai-input', 'Enter');
  }

  // Waits for the answer to the latest question: the second message of the chat.
  const answerShown = () => page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length === 3
    && !document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child.tgl-ai-msg--user'), null, { timeout: 60000 });
  const lastAnswer = () => page.$eval('#tgl-ai-messages .tgl-ai-msg:last-child', (row) => ({
    text: row.querySelector('.tgl-ai-msg-text').textContent,
    cutNote: [...row.querySelectorAll('.tgl-ai-cut-note')].map((n) => n.textContent),
  }));

  it('cuts an answer of 780 kB to 32,000 characters, says so, and keeps it so across a redraw', async () => {
    await chatPage(ai.endpoint);
    const cachedBefore = await cachedKeys();
    assert.ok(cachedBefore.length > 0, 'the overview left cached answers');
    ai.setSwitches({ reply: HOSTILE });
    await ask('Summarise the last 30 days');
    await answerShown();
    const shown = await lastAnswer();
    assert.deepEqual(shown.cutNote, [CUT_LINE]);
    assert.ok(shown.text.length <= 32000, shown.text.length + ' characters shown');

    const stored = JSON.parse(await readStorage(page, historyKey()));
    assert.deepEqual(stored.map((m) => [m.role, m.text.length, m.cut === true]),
      [['user', 26, false], ['ai', 32000, true]]);
    assert.equal(stored[1].text, HOSTILE.slice(0, 32000));
    const cachedAfter = await cachedKeys();
    assert.deepEqual(cachedBefore.filter((k) => !cachedAfter.includes(k)), [], 'no cached answer given up');

    // Drawn again from the stored history, the answer comes back cut, with its line.
    await openView(page, 'overview');
    await openView(page, 'ai-chat');
    assert.deepEqual((await lastAnswer()).cutNote, [CUT_LINE]);
  });

  it('opens a chat whose stored history holds an answer of 780 kB, shown cut with its line', async () => {
    // As an earlier version stored it: whole, without the mark of a cut.
    await chatPage(ai.endpoint, { history: [{ role: 'user', text: 'Summarise' }, { role: 'ai', text: HOSTILE }] });
    assert.deepEqual((await lastAnswer()).cutNote, [CUT_LINE]);
    assert.ok((await lastAnswer()).text.length <= 32000);
  });

  it('does not read a body of 6 million characters, says so plainly, and evicts nothing', async () => {
    await chatPage(ai.endpoint);
    const cachedBefore = await cachedKeys();
    ai.setSwitches({ reply: 'x'.repeat(6000000) });
    await ask('Summarise the last 30 days');
    await answerShown();
    assert.deepEqual(await lastAnswer(), { text: 'The AI provider sent more than 1 MB; its answer was not read.', cutNote: [] });
    const stored = JSON.parse(await readStorage(page, historyKey()));
    assert.deepEqual(stored.map((m) => m.text), ['Summarise the last 30 days', 'The AI provider sent more than 1 MB; its answer was not read.']);
    assert.deepEqual(await cachedKeys(), cachedBefore);
  });

  it('ends a question to a provider that never answers with a plain error at its time limit', async () => {
    // Accepts every connection and answers nothing, not even the preflight.
    const seen = [];
    let heard;
    const asked = new Promise((resolve) => { heard = resolve; });
    const silent = http.createServer((req) => {
      seen.push(req.method);
      heard();
    });
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    try {
      await chatPage(`http://127.0.0.1:${silent.address().port}/v1/chat/completions`, { clock: true });
      await ask('Summarise the last 30 days');
      await asked;
      assert.equal(await page.isVisible('#tgl-ai-typing'), true, 'still thinking');
      // A loopback provider is a local model: ten minutes.
      await page.clock.fastForward(10 * 60 * 1000);
      await page.waitForFunction(() => document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child .tgl-ai-msg-text')
        ?.textContent === 'The AI provider did not answer within 10 minutes.');
      assert.equal(await page.isVisible('#tgl-ai-typing'), false);
      assert.equal(await page.isEnabled('#tgl-ai-send'), true);
      assert.ok(seen.length >= 1);
    } finally {
      silent.closeAllConnections();
      await new Promise((resolve) => silent.close(resolve));
    }
  });
});
