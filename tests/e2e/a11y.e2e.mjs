// Accessibility, measured with axe-core in Chromium: the welcome screen, both
// add-site steps, the vault overlays, every view on the demo site, AI settings
// and a chat with messages, in the light and the dark theme. Any violation of
// impact serious or critical fails; the test prints every state it checked.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { openAddSite, verifyCode, connect, setPassphrase, waitShown, seedStorage, openView } from './flows.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const VIEWS = ['overview', 'alerts', 'pages', 'audience', 'referrers', 'behavior', 'woocommerce', 'campaigns',
  'user-flow', 'clicks', 'heatmap', 'export', 'install', 'ai-settings', 'ai-chat'];
const PASSPHRASE = 'correct horse battery';

let stack;

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
});

after(async () => {
  await stack?.close();
});

// Runs axe over the whole document (hidden parts are skipped by axe itself) and
// answers the serious and critical violations as readable lines.
async function audit(page) {
  const found = await page.evaluate(async (source) => {
    // Evaluated through the debugging protocol, so the page's script policy does not apply.
    if (!globalThis.axe) (0, eval)(source);
    const result = await globalThis.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' ')).slice(0, 6).join(', '));
  }, AXE_SOURCE);
  return found;
}

for (const theme of ['light', 'dark']) {
  describe(`accessibility, ${theme} theme`, () => {
    let page;
    const checked = [];
    const problems = [];

    async function check(name) {
      const found = await audit(page);
      checked.push(name);
      for (const line of found) problems.push(`${name}: ${line}`);
    }

    before(async () => {
      page = await newAppPage(stack.browser, null, {
        contextOptions: { serviceWorkers: 'block', colorScheme: theme === 'dark' ? 'light' : 'dark' },
      });
      page.setDefaultTimeout(60000);
      // The explicit choice, against the opposite desktop preference, so the choice is what shows.
      await page.context().addInitScript((t) => localStorage.setItem('tgl_theme', t), theme);
      await page.route('https://api.openai.com/**', (route) => route.abort());
      await page.goto(stack.appUrl);
      await page.waitForFunction(() => document.readyState === 'complete');
    });

    after(async () => {
      await page?.context().close();
    });

    test('no serious or critical violation on any screen', async () => {
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      await waitShown(page, '#tgl-login');
      await check('welcome');
      await openAddSite(page);
      await check('add site, step 1');
      await verifyCode(page, stack.demo.url, stack.demo.appCode);
      await waitShown(page, '#tgl-add-step-2');
      await check('add site, step 2');
      await connect(page, stack.demo.appPassword);
      await waitShown(page, '#tgl-app');

      // Plain stored data on the next start asks for a passphrase; a provider
      // and a chat history come along for the AI views.
      const history = [
        { role: 'user', text: 'How many pageviews this week?' },
        { role: 'ai', text: 'You had **1,204** pageviews, most of them on `/menu`.' },
      ];
      await seedStorage(page, {
        tgl_ai_provider: {
          endpoint: 'https://api.openai.com/v1/chat/completions', apiKey: 'sk-test', model: 'gpt-4o-mini',
          voiceInput: false, voiceOutput: true, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
        },
        ['tgl_chat_' + stack.demo.url.replace(/[^A-Za-z0-9]/g, '_')]: history,
      });
      await waitShown(page, '#tgl-set-pass');
      await check('set passphrase');
      await setPassphrase(page, PASSPHRASE);
      await waitShown(page, '#tgl-app');

      for (const view of VIEWS) {
        await openView(page, view);
        if (view === 'ai-chat') await page.waitForSelector('#tgl-ai-messages .tgl-ai-msg');
        await check('view ' + view);
      }
      await page.keyboard.press('Control+k');
      await waitShown(page, '#tgl-palette');
      await check('command palette');
      await page.keyboard.press('Escape');
      await waitShown(page, '#tgl-palette', false);
      await page.focus('.tgl-nav-link[data-view="overview"]');
      await page.keyboard.press('?');
      await waitShown(page, '#tgl-shortcuts');
      await check('shortcut list');
      await page.keyboard.press('Escape');
      await waitShown(page, '#tgl-shortcuts', false);

      await page.reload({ waitUntil: 'domcontentloaded' });
      await waitShown(page, '#tgl-unlock');
      await check('unlock');

      console.log(`axe (${theme}) checked: ${checked.join(', ')}`);
      assert.deepEqual(problems, [], 'serious or critical violations');
      assert.deepEqual(takePageErrors(page), [], 'no page errors');
    });
  });
}
