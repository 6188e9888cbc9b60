// AI answers you can check, in Chromium against the demo site (at a fixed
// moment, so its figures are stated literally) and the stand-in provider:
// the data behind an answer, the one invented figure marked, the same after
// a reload, and gone with the cleared chat.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, readStorage, answerDialogs, waitShown, openView } from './flows.mjs';

// Figures of the demo site over the last 30 days at DEMO_NOW: 2,142 pageviews
// in 901 sessions, 243 s a visit, 47.5 % bounce, Chrome 512 and Safari 237,
// /shop/ 280 and / 239 views. 7,777 and 9999 are in no digest.
const REPLY = [
  'Over the last 30 days you had **2,142** pageviews (2.1K) in 901 sessions, a bounce rate of 47.5%',
  'and visits of 4m 3s on average. Chrome led with 512 visitors, 57% of sessions.',
  'Conversions rose to 7,777.',
  '',
  '1. `/shop/` \u2014 280 views',
  '2. `/` \u2014 239 views',
  '',
  '```chart',
  '{"type":"doughnut","labels":["Chrome","Safari","Other"],"datasets":[{"label":"Visitors","data":[512,237,9999]}]}',
  '```',
].join('\n');
const QUESTION = 'Summarise the last 30 days';

describe('AI answers you can check', () => {
  let stack;
  let web;
  let demo;
  let ai;
  let browser;

  before(async () => {
    stack = await startStack({ demo: { now: new Date(DEMO_NOW) }, ai: true });
    ({ web, demo, ai, browser } = stack);
  });
  after(() => stack?.close());

  const openChat = (page) => openView(page, 'ai-chat');

  // What a reader sees of the last answer: marks, count line, chart note, disclosure.
  async function lastAnswer(page) {
    const answer = page.locator('#tgl-ai-messages .tgl-ai-msg').last();
    return {
      marked: await answer.locator('.tgl-ai-msg-text span.tgl-ai-unverified').allTextContents(),
      titles: await answer.locator('span.tgl-ai-unverified').evaluateAll((els) => els.map((e) => e.title)),
      chartNote: await answer.locator('.tgl-ai-unverified-note').allTextContents(),
      count: await answer.locator('.tgl-ai-unverified-count').allTextContents(),
      summary: await answer.locator('details.tgl-ai-sources > summary').textContent(),
      meta: await answer.locator('.tgl-ai-sources-meta').textContent(),
      captions: await answer.locator('.tgl-ai-sources-table caption').allTextContents(),
      overview: await answer.locator('.tgl-ai-sources-table').first().locator('tbody tr')
        .evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent))),
      lastChild: await answer.locator('.tgl-ai-bubble > *').last().evaluate((el) => el.tagName + '.' + el.className),
    };
  }

  const EXPECTED = {
    marked: ['7,777'],
    titles: ['Not found in the data sent to the assistant'],
    chartNote: ['1 value of this chart could not be found in the data sent to the assistant.'],
    count: ['2 figures could not be found in the data sent to the assistant.'],
    summary: 'Data used',
    meta: 'Period: Last 30 days \u00b7 Sent to: this computer',
    captions: ['Overview', 'Previous period 2025-01-15 \u2013 2025-02-13', 'Top pages', 'Browsers', 'Systems', 'Referrers', 'Entry pages'],
    overview: [['Pageviews', '2.1K'], ['Sessions', '901'], ['Avg. Time', '4m 3s'], ['Bounce Rate', '47.5%']],
  };

  it('marks exactly the invented figures, shows the data used, and keeps both across a reload', async () => {
    const page = await newAppPage(browser, `${web.url}/index.html`, { contextOptions: { serviceWorkers: 'block' } });
    const site = {
      id: 'demo-1', label: 'Demo', siteUrl: demo.url,
      credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64'),
    };
    await seedStorage(page, {
      tgl_sites: [site], tgl_active: site.id,
      tgl_ai_provider: {
        endpoint: ai.endpoint, apiKey: '', model: 'tally-mini',
        voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
      },
    });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openChat(page);
    // The stand-in provider listens on loopback: questions stay on this computer.
    assert.equal(await page.textContent('#tgl-ai-where'), 'Local');

    ai.setSwitches({ reply: REPLY });
    try {
      await page.fill('#tgl-ai-input', QUESTION);
      await page.press('#tgl-ai-input', 'Enter');
      await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages details.tgl-ai-sources').length === 1);
    } finally {
      ai.resetSwitches();
    }
    const { lastChild, ...shown } = await lastAnswer(page);
    assert.deepEqual(shown, EXPECTED);
    // The disclosure comes before the Copy and Read buttons of a new answer.
    assert.equal(lastChild, 'DIV.tgl-ai-msg-actions');
    // The doughnut's slices each take their own colour.
    await page.waitForFunction(() => window.Chart.getChart(document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child canvas')));
    assert.deepEqual(await page.evaluate(() => window.Chart.getChart(document.querySelector('#tgl-ai-messages .tgl-ai-msg:last-child canvas'))
      .data.datasets[0].backgroundColor), ['#4a90b8cc', '#6aaed6cc', '#8ec6e0cc']);

    const historyKey = 'tgl_chat_' + demo.url.replace(/[^A-Za-z0-9]/g, '_');
    const stored = JSON.parse(await readStorage(page, historyKey));
    assert.deepEqual(stored.map((m) => [m.role, m.text]), [['user', QUESTION], ['ai', REPLY]]);
    assert.deepEqual(stored[1].sources.unverified.text.map(([, raw]) => raw), ['7,777']);
    assert.deepEqual(stored[1].sources.unverified.charts, [[0, 0, 2]]);

    await page.reload({ waitUntil: 'domcontentloaded' });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openChat(page);
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages details.tgl-ai-sources').length === 1);
    const { lastChild: restoredLast, ...restored } = await lastAnswer(page);
    assert.deepEqual(restored, EXPECTED);
    assert.equal(restoredLast, 'DETAILS.tgl-ai-sources');

    const dialogs = answerDialogs(page, [true]);
    await page.click('#tgl-ai-clear-chat');
    await page.waitForFunction(() => document.getElementById('tgl-ai-msg-count').textContent === '0 messages');
    dialogs.stop();
    assert.equal(await readStorage(page, historyKey), null);
    assert.equal(await page.locator('#tgl-ai-messages details.tgl-ai-sources, #tgl-ai-messages .tgl-ai-unverified').count(), 0);
    assert.deepEqual(takePageErrors(page), []);
  });
});
