// A hostile site: every text field of every endpoint carries script payloads,
// javascript: links, right-to-left text, emoji and 10 kB strings. The walk goes
// through the add-site overlay, every view, the AI chat and the site switcher,
// and nothing may run, break the page policy or get into the page.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import {
  addDemoSite, answerDialogs, skipPassphrase, waitShown, seedStorage, openView, viewSettled, shownView,
} from './flows.mjs';
import { startAiProvider } from '../../tools/ai-provider/server.mjs';
import { EVIL_GLOBAL, EVIL_ID } from '../../tools/demo-site/log.mjs';

const FIGURE_VIEWS = ['overview', 'pages', 'audience', 'referrers', 'behavior', 'woocommerce', 'campaigns',
  'user-flow', 'clicks', 'heatmap'];
const VIEWS = ['overview', 'pages', 'audience', 'referrers', 'behavior', 'woocommerce', 'campaigns',
  'user-flow', 'clicks', 'heatmap', 'export', 'install', 'ai-settings', 'ai-chat'];

let stack;
let ai;
let page;

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
  ai = await startAiProvider();
});
after(async () => {
  await stack?.close();
  await ai?.close();
});

// Policy violations are recorded from the first script on; only loopback
// hosts are ever reached (the hostile site list names hosts on the internet).
async function openPage() {
  page = await newAppPage(stack.browser, null, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(60000);
  await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/]|localhost[:/])/, (route) => route.abort());
  await page.addInitScript(() => {
    const seen = [];
    Object.defineProperty(window, '__tglTestViolations', { value: seen });
    document.addEventListener('securitypolicyviolation', (e) => seen.push(`${e.effectiveDirective} ${e.blockedURI}`));
  });
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
}

// Nothing ran (the payloads' global is unset), nothing got in (no element the
// payloads name), nothing broke the policy or threw.
async function assertClean(where) {
  const got = await page.evaluate(([name, prefix]) => ({
    ran: Object.hasOwn(window, name),
    injected: [...document.querySelectorAll(`[id^="${prefix}"]`)].map((el) => el.id),
    violations: window.__tglTestViolations,
  }), [EVIL_GLOBAL, EVIL_ID]);
  assert.deepEqual(got, { ran: false, injected: [], violations: [] }, where);
  const errors = takePageErrors(page);
  assert.deepEqual(errors, [], where + ': page errors or policy messages');
}

describe('a hostile site', () => {
  it('runs no script, breaks no policy and injects nothing, from adding it through every view, the chat and the switcher', async () => {
    stack.demo.setSwitches({ evil: true });
    await openPage();
    await addDemoSite(page, stack.demo);
    await assertClean('add site');

    // An AI provider, and the start that runs account sync (which offers the hostile remote site).
    const provider = {
      endpoint: ai.endpoint, apiKey: 'sk-test-123', model: 'tally-mini',
      voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
    };
    // Yes to the sync question (queued first); skipPassphrase queues the yes to its warning.
    const dialogs = answerDialogs(page, [true]);
    await seedStorage(page, { tgl_ai_provider: provider });
    await skipPassphrase(page, dialogs);
    await waitShown(page, '#tgl-app');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-site-menu .tgl-site-menu-item').length === 2);
    assert.equal(dialogs.seen.length >= 2, true, 'the sync question was asked');
    assert.ok(dialogs.seen[1].includes('<img id="tgl-evil-img"'), 'the hostile label shows as text in the question');
    await assertClean('account sync');

    const shown = [];
    for (const key of VIEWS) {
      await openView(page, key, { timeout: 60000 });
      await assertClean(key);
      // The payloads did arrive in the views drawn from site figures: they
      // show as text (or as option text in a picker).
      if (FIGURE_VIEWS.includes(key) && await page.evaluate((k) => document.getElementById('tgl-view-' + k).innerHTML.includes('&lt;img id="tgl-evil-img"'), key)) shown.push(key);
    }
    // The audience view draws its names into charts, not markup.
    assert.deepEqual(shown, ['overview', 'pages', 'referrers', 'behavior', 'woocommerce', 'campaigns',
      'user-flow', 'clicks', 'heatmap']);

    // The chat: a question and the provider's answer, built from the hostile figures.
    const messages = () => page.locator('#tgl-ai-messages .tgl-ai-msg').count();
    const before = await messages();
    await page.fill('#tgl-ai-input', 'Which pages did best?');
    await page.press('#tgl-ai-input', 'Enter');
    await page.waitForFunction((n) => document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length >= n, before + 2);
    await waitShown(page, '#tgl-ai-typing', false);
    await assertClean('AI chat');

    // The switcher: the hostile labels, and a site whose app address is a javascript: link.
    await page.click('#tgl-switcher-btn');
    await waitShown(page, '#tgl-site-menu');
    const labels = await page.locator('#tgl-site-menu .tgl-site-menu-label').allTextContents();
    assert.ok(labels.every((l) => l.includes('<img id="tgl-evil-img"')), 'labels shown as text');
    await viewSettled(page, await shownView(page), {
      by: () => page.locator('#tgl-site-menu .tgl-site-menu-item').nth(1).locator('.tgl-site-menu-label').click(),
      timeout: 60000,
    });
    assert.equal(new URL(page.url()).pathname, '/index.html', 'the javascript: app address was not followed');
    await assertClean('switcher');
    dialogs.stop();
    await page.context().close();
  });
});
