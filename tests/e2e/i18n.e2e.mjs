// The app in the user's language: the language follows the browser's and the
// select, applies at once (overlays and typed text kept), and English markup
// is what the English catalogue says. In the pseudo-language every text the
// catalogue gives is marked ⟦…⟧; a walk through every view and overlay it can
// reach lists the visible texts that are not, by the module that holds them.
//
// The rule for a text on screen: it is read token by token (split at white
// space) outside the ⟦ ⟧ marks; a token with no letter or with a digit is a
// figure, a date, an address or a code and passes, as do the product names
// below; everything under an EXEMPT selector is outside input (what a site
// sent, what the user typed, commands and keys) and passes whole. Anything
// else is an unmarked text. aria-label, title, placeholder and alt follow the
// same rule.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_NOW, takePageErrors } from './harness.mjs';
import {
  freshPages, appStarted, seedStorage, waitShown, openView, verifyCode, setPassphrase, unlock, viewSettled,
  demoSiteItems, skipPassphrase, drawingCount, choosePeriod, addDemoSite,
} from './flows.mjs';
import { startAiProvider } from '../../tools/ai-provider/server.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// Modules whose texts do not go through the catalogue yet. The list only
// shrinks: a module that no longer shows an unmarked text must leave it.
const UNCONVERTED = [];

const EXEMPT = [
  '#tgl-language-select option', '.tgl-welcome-language-select option', // each language named in its own language
  '.tgl-env-marker', 'code', 'kbd', 'pre', 'textarea',
  // What the AI provider answered (an answer with its sources), and what the
  // user asked it; the greeting and the app's own notices are read.
  '.tgl-ai-bubble:has(> .tgl-ai-sources) > .tgl-ai-msg-text', '.tgl-ai-msg--user .tgl-ai-msg-text',
  // What a site sent: its label, the rows of its tables (a cell across the
  // whole table is the app's own empty or error text and is read).
  '#tgl-active-label', '.tgl-site-menu-label', '.tgl-site-menu-host', '.tgl-report-site', 'tbody td:not([colspan])',
  '.tgl-sites-label', '.tgl-hm-path', '.tgl-explorer-item:not(.is-exit) .tgl-explorer-item-label',
  // Placeholders that show what to type: an address, an application password's layout.
  '#tgl-add-site-url', '#tgl-add-app-pass',
];
const NAMES = ['Tallyglass', 'WordPress', 'WooCommerce', 'Linux', 'Windows', 'APT', 'Ollama', 'OpenAI', '.deb', '.exe'];

// Every visible text node and labelling attribute whose words lie outside the
// marks, with the selector path of its element.
function scanPage({ exempt, names }) {
  const found = [];
  const isExempt = (el) => exempt.some((sel) => el.closest(sel));
  const unmarked = (text, depthBefore = 0) => {
    let depth = depthBefore;
    let outside = '';
    for (const c of text) {
      if (c === '⟦') depth++;
      else if (c === '⟧') depth = Math.max(0, depth - 1);
      else outside += depth > 0 ? ' ' : c;
    }
    return outside.split(/\s+/).filter((tok) => /\p{L}/u.test(tok) && !/\d/.test(tok) &&
      !names.includes(tok) && !names.includes(tok.replace(/^[(“"]+|[)”":,.;!?]+$/g, ''))).join(' ');
  };
  // The element's short path, and after " in " the ids of the elements around it.
  const where = (el) => {
    const parts = [];
    const ids = [];
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      if (parts.length < 4 && !ids.length) {
        parts.unshift(e.id ? '#' + e.id : e.tagName.toLowerCase() + (e.classList[0] ? '.' + e.classList[0] : ''));
      }
      if (e.id) ids.push('#' + e.id);
    }
    return parts.join(' > ') + ' in ' + ids.join(' ');
  };
  const blockOf = (el) => {
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      if (!getComputedStyle(e).display.startsWith('inline')) return e;
    }
    return document.body;
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || ['SCRIPT', 'STYLE', 'OPTION'].includes(el.tagName) || !node.data.trim()) continue;
    if (!el.checkVisibility() || isExempt(el)) continue;
    const range = document.createRange();
    range.setStart(blockOf(el), 0);
    range.setEnd(node, 0);
    const before = range.toString();
    const depth = Math.max(0, (before.match(/⟦/g) || []).length - (before.match(/⟧/g) || []).length);
    const words = unmarked(node.data, depth);
    if (words) found.push({ text: node.data.trim(), words, where: where(el) });
  }
  for (const select of document.querySelectorAll('select')) {
    if (!select.checkVisibility()) continue;
    for (const option of select.options) {
      // An option that is its own value is a site's (a page, a source).
      if (isExempt(option) || (option.value && option.value === option.textContent)) continue;
      const words = unmarked(option.textContent);
      if (words) found.push({ text: option.textContent.trim(), words, where: where(select).replace(' in ', ' option in ') });
    }
  }
  for (const el of document.body.querySelectorAll('[aria-label], [title], [placeholder], [alt]')) {
    if (!el.checkVisibility() || isExempt(el)) continue;
    for (const attr of ['aria-label', 'title', 'placeholder', 'alt']) {
      const value = el.getAttribute(attr);
      const words = value ? unmarked(value) : '';
      if (words) found.push({ text: value, words, where: where(el).replace(' in ', ` [${attr}] in `) });
    }
  }
  return found;
}

// The module a text comes from: the source file that holds it as a literal
// (the one of the screen's own module first), else the module of the screen.
const REGIONS = [
  ['#c-', 'charts.js'], ['#tgl-report', 'report-model.js'], ['#tgl-notes', 'views/notes-ui.js'],
  ['#tgl-view-title', 'view-table.js'], ['#tgl-data-age', 'views/data-age.js'],
  ['#tgl-site-menu', 'sites/switcher.js'], ['#tgl-active-label', 'sites/switcher.js'],
  ['#tgl-palette', 'palette.js'], ['#tgl-view-sites', 'views/sites.js'],
  ['#tgl-view-pages', 'views/tables.js'], ['#tgl-view-referrers', 'views/tables.js'],
  ['#tgl-view-campaigns', 'views/tables.js'], ['#tgl-view-user-flow', 'views/userflow.js'],
  ['#tgl-view-heatmap', 'views/heatmap.js'], ['#tgl-view-export', 'views/export.js'],
  ['#tgl-view-install', 'install.js'], ['#tgl-view-ai-settings', 'ai/settings.js'],
  ['#tgl-view-ai-chat', 'ai/chat.js'], ['#tgl-view-', 'views/summary.js'],
];

function sourceFiles() {
  const files = [['page.template.html', fs.readFileSync(path.join(repo, 'web', 'page.template.html'), 'utf8')]];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js')) {
        // Comments left out: a text they quote is not shown from there.
        const source = fs.readFileSync(full, 'utf8').replace(/^\s*\/\/.*$/gm, '');
        files.push([path.relative(path.join(repo, 'web', 'src'), full), source]);
      }
    }
  };
  walk(path.join(repo, 'web', 'src'));
  return files;
}

function moduleOf(item, files) {
  const region = REGIONS.find(([sel]) => item.where.includes(' ' + sel) || item.where.startsWith(sel))?.[1];
  const text = item.text.replace(/\s+/g, ' ');
  const whole = new RegExp('[\'"`>]' + text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '[\'"`<]');
  const flat = files.map(([file, source]) => [file, source.replace(/\s+/g, ' ')]);
  const holding = flat.filter(([, source]) => whole.test(source)).map(([file]) => file);
  const found = holding.length ? holding : flat.filter(([, source]) => source.includes(text)).map(([file]) => file);
  // Inside a screen a script draws, a text the template also holds was copied from there by that script.
  const near = region ? found.filter((file) => file !== 'page.template.html') : found;
  if (region && near.includes(region)) return region;
  const folder = region?.includes('/') ? region.split('/')[0] + '/' : '';
  // A word such as "Page" is held by many modules; one whose texts go
  // through the catalogue does not show it, so of the others holding it the
  // text is one not converted yet. A text that only converted modules hold
  // is still theirs.
  const likely = near.find((file) => UNCONVERTED.includes(file)) || near[0];
  return near.find((file) => folder && file.startsWith(folder)) || likely || region || 'page.template.html';
}

// The stand-in AI provider, on a port no local preset claims (":1234",
// ":8080" or ":11434" in an address picks one).
let ai;
before(async () => {
  for (ai = await startAiProvider(); /:(1234|8080|11434)/.test(ai.url); ai = await startAiProvider()) await ai.close();
});
after(async () => {
  await ai?.close();
});

let stack;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

async function pageIn(options) {
  const page = await app.openPage({ url: stack.appUrl, ...options });
  // The settings view's default provider is a cloud one: no test reaches it.
  await page.route('https://api.openai.com/**', (route) => route.abort());
  page.setDefaultTimeout(60000);
  await appStarted(page);
  return page;
}

describe('language', () => {
  it('follows a German browser, the select applies a language at once and English comes back as it was', async () => {
    const page = await pageIn({ contextOptions: { locale: 'de-DE' } });
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
    await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_language: 'en' });
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    // What the page shows, and every text and attribute the catalogue gives the
    // markup, hidden screens and overlays included: English comes back as the template has it.
    const texts = () => page.evaluate(() => ({
      shown: document.body.innerText,
      marked: [...document.querySelectorAll('[data-i18n]')].map((el) => el.textContent),
      attrs: [...document.querySelectorAll('[data-i18n-attr]')].map((el) =>
        el.dataset.i18nAttr.split(';').map((pair) => el.getAttribute(pair.split(':')[0]))),
    }));
    const english = await texts();
    // A custom range half typed in the top bar while the language changes.
    await page.selectOption('#tgl-period-select', 'custom');
    await waitShown(page, '#tgl-custom-dates');
    await page.fill('#tgl-date-from', '2025-02-01');
    const drawn = await drawingCount(page, 'overview');
    await page.selectOption('#tgl-language-select', 'de');
    await viewSettled(page, 'overview', { after: drawn });
    assert.deepEqual(await page.evaluate(() => [
      document.documentElement.lang, localStorage.getItem('tgl_language'),
      document.querySelector('.tgl-language-choice .tgl-theme-label').textContent,
      document.getElementById('tgl-custom-dates').hidden, document.getElementById('tgl-date-from').value,
      // The key as a German keyboard names it, beside the title that says "Strg+K".
      ['#tgl-keys-hint kbd', '#tgl-shortcuts dt kbd'].map((sel) => document.querySelector(sel).textContent),
    ]), ['de', 'de', 'Sprache', false, '2025-02-01', ['Strg', 'Strg']]);
    await page.fill('#tgl-date-from', '');
    await page.selectOption('#tgl-period-select', '30d');
    const again = await drawingCount(page, 'overview');
    await page.selectOption('#tgl-language-select', 'en');
    await viewSettled(page, 'overview', { after: again });
    assert.deepEqual(await texts(), english);
  });

  it('the assistant speaks the new language at once and keeps what the user typed', async () => {
    const page = await pageIn({ contextOptions: { locale: 'en-US' } });
    const provider = {
      endpoint: ai.endpoint, apiKey: 'sk-test-123', model: 'tally-mini', voiceInput: false, voiceOutput: false,
      voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false, tglKeyOrigin: ai.url,
    };
    await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_ai_provider: JSON.stringify(provider) });
    await skipPassphrase(page);
    await viewSettled(page, 'overview');

    // Settings: another endpoint and key typed, not saved.
    await openView(page, 'ai-settings');
    await page.fill('#tgl-ai-endpoint', 'http://127.0.0.1:9/v1/chat/completions');
    await page.dispatchEvent('#tgl-ai-endpoint', 'change');
    await page.fill('#tgl-ai-key', 'sk-typed');
    await page.check('#tgl-ai-auto-speak');
    let drawn = await drawingCount(page, 'ai-settings');
    await page.selectOption('#tgl-language-select', 'de');
    await viewSettled(page, 'ai-settings', { after: drawn });
    assert.deepEqual(await page.evaluate(() => [
      document.querySelector('#tgl-view-ai-settings h2').textContent, document.getElementById('tgl-ai-save').textContent,
      document.getElementById('tgl-ai-endpoint').value, document.getElementById('tgl-ai-key').value,
      document.getElementById('tgl-ai-auto-speak').checked, document.getElementById('tgl-ai-provider').value,
    ]), ['Anbieter des KI-Assistenten', 'KI-Einstellungen speichern', 'http://127.0.0.1:9/v1/chat/completions', 'sk-typed', true, 'custom']);

    // Chat: German greeting and quick questions, a half-typed question kept.
    await openView(page, 'ai-chat');
    await page.fill('#tgl-ai-input', 'Wie viele Besucher');
    drawn = await drawingCount(page, 'ai-chat');
    await page.selectOption('#tgl-language-select', 'ja');
    await viewSettled(page, 'ai-chat', { after: drawn });
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('tgl-ai-input').value, document.getElementById('tgl-ai-send').textContent,
      document.querySelector('#tgl-ai-messages .tgl-ai-msg-text').textContent,
      document.querySelector('.tgl-ai-chip').textContent, document.querySelector('.tgl-ai-chip').dataset.q,
    ]), ['Wie viele Besucher', '送信',
      'こんにちは。Tallyglass のデータを分析できます。何でも質問してください。上のクイック質問から選ぶこともできます。',
      'トラフィックの概要', 'トラフィックの概要を教えてください。']);
  });

  it('a German answer\'s figures are read as German writes them', async () => {
    const pageviews = stack.demo.expected('ai/tool', { tool: 'overview', period: '30d', limit: 10 }).data.pageviews;
    const german = new Intl.NumberFormat('de-DE', { useGrouping: 'always' }).format(pageviews);
    ai.setSwitches({ reply: `Im Zeitraum gab es ${german} Seitenaufrufe und 3.100 Käufe.` });
    try {
      const page = await pageIn({ contextOptions: { locale: 'de-DE' } });
      const provider = {
        endpoint: ai.endpoint, apiKey: 'sk-test-123', model: 'tally-mini', voiceInput: false, voiceOutput: false,
        voiceLang: 'de-DE', voiceSpeed: 1, autoSpeak: false, tglKeyOrigin: ai.url,
      };
      await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_ai_provider: JSON.stringify(provider) });
      await skipPassphrase(page);
      await viewSettled(page, 'overview');
      await openView(page, 'ai-chat');
      await page.fill('#tgl-ai-input', 'Wie viele Seitenaufrufe?');
      await page.click('#tgl-ai-send');
      await waitShown(page, '#tgl-ai-messages .tgl-ai-sources');
      assert.deepEqual(await page.evaluate(() => [
        [...document.querySelectorAll('#tgl-ai-messages .tgl-ai-unverified')].map((el) => el.textContent),
        document.querySelector('#tgl-ai-messages .tgl-ai-unverified-count').textContent,
      ]), [['3.100'], '1 Zahl wurde in den Daten, die der Assistent erhielt, nicht gefunden.']);
      const sent = ai.requests.filter((r) => r.path === '/v1/chat/completions').at(-1).body.messages[0].content;
      assert.ok(sent.includes("\n\nAnswer in German, the user's language.\n\nData:\n"), 'the prompt names German');
    } finally {
      ai.resetSwitches();
    }
  });

  it('the compatibility banner is written again in the new language, where it stands', async () => {
    stack.demo.setSwitches({ appUrl: 'https://staging-app.example.com/app/', env: 'staging' });
    const page = await pageIn({ contextOptions: { locale: 'en-US' } });
    await seedStorage(page, demoSiteItems(stack.demo));
    await skipPassphrase(page);
    const banner = () => page.evaluate(() => {
      const el = document.getElementById('tgl-compat-banner');
      return el && [document.body.firstElementChild === el, el.querySelector('.tgl-compat-message').textContent,
        el.querySelector('button').getAttribute('aria-label')];
    });
    await page.waitForFunction(() => document.getElementById('tgl-compat-banner'));
    assert.deepEqual(await banner(), [true,
      'This is a staging site. For best compatibility, use the matching staging app at https://staging-app.example.com/app/.', 'Dismiss']);
    await page.selectOption('#tgl-language-select', 'de');
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    assert.deepEqual(await banner(), [true,
      'Dies ist eine Website der Umgebung „staging“. Verwenden Sie am besten die passende App dieser Umgebung unter https://staging-app.example.com/app/.',
      'Ausblenden']);
  });

  it('the stored choice wins over the browser\'s languages after a reload', async () => {
    const page = await pageIn({ contextOptions: { locale: 'fr-FR' } });
    await seedStorage(page, { tgl_language: 'ja' });
    await appStarted(page);
    assert.deepEqual(await page.evaluate(() => [document.documentElement.lang,
      document.getElementById('tgl-language-select').value]), ['ja', 'ja']);
  });
});

describe('language before the dashboard', () => {
  it('the welcome screen\'s choice applies at once and is the side menu\'s once the dashboard opens', async () => {
    const page = await pageIn({ contextOptions: { locale: 'en-US' } });
    await page.selectOption('#tgl-welcome-language-select', 'de');
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    assert.deepEqual(await page.evaluate(() => [
      document.querySelector('.tgl-login-tagline').textContent, document.getElementById('tgl-get-started-btn').textContent,
      document.querySelector('.tgl-welcome-language span').textContent, localStorage.getItem('tgl_language'),
    ]), ['Analyse-Dashboard für Ihre WordPress-Website.', 'Website hinzufügen', 'Sprache', 'de']);
    await addDemoSite(page, stack.demo);
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('tgl-language-select').value, document.querySelector('.tgl-language-choice .tgl-theme-label').textContent,
    ]), ['de', 'Sprache']);
    // And back: the side menu's choice is what the welcome and the unlock prompt show.
    await page.selectOption('#tgl-language-select', 'ja');
    await page.waitForFunction(() => document.documentElement.lang === 'ja');
    assert.deepEqual(await page.evaluate(() => ['tgl-welcome-language-select', 'tgl-unlock-language-select']
      .map((id) => document.getElementById(id).value)), ['ja', 'ja']);
  });

  it('the unlock prompt\'s choice applies at once, the passphrase typed kept', async () => {
    const page = await pageIn({ contextOptions: { locale: 'en-US' } });
    await seedStorage(page, demoSiteItems(stack.demo));
    await setPassphrase(page, 'secret-words');
    await viewSettled(page, 'overview');
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitShown(page, '#tgl-unlock');
    await page.fill('#tgl-unlock-pass', 'secret');
    await page.selectOption('#tgl-unlock-language-select', 'de');
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    assert.deepEqual(await page.evaluate(() => [
      document.querySelector('#tgl-unlock .tgl-overlay-title').textContent, document.getElementById('tgl-unlock-pass').value,
      localStorage.getItem('tgl_language'),
    ]), ['App entsperren', 'secret', 'de']);
  });
});

describe('language at start', () => {
  // What a German browser starts with when its catalogue comes, fails or
  // never answers: a failed or hanging catalogue still gives a working app,
  // in English.
  const GERMAN = ['de', 'Analyse-Dashboard für Ihre WordPress-Website.', 'Tallyglass',
    'Analyse-Dashboard für Ihre WordPress-Website. Tracking nach Sitzungen, ohne Cookies und ohne gespeicherte personenbezogene Daten.'];
  const ENGLISH = ['en', 'Analytics dashboard for your WordPress site.', 'Tallyglass',
    'Analytics dashboard for your WordPress site. Session-based tracking with no cookies, no PII storage.'];
  const cases = [
    ['the catalogue comes', null, GERMAN],
    ['the catalogue request fails', (route) => route.abort(), ENGLISH],
    ['the catalogue never answers', () => {}, ENGLISH],
  ];
  for (const [name, answer, expected] of cases) {
    it(`a German browser starts when ${name}`, async () => {
      const page = await app.openPage({ contextOptions: { locale: 'de-DE' } });
      page.setDefaultTimeout(60000);
      if (answer) await page.route('**/locales/de.json', answer);
      await page.goto(stack.appUrl);
      await appStarted(page);
      assert.deepEqual(await page.evaluate(() => [
        document.documentElement.lang, document.querySelector('.tgl-login-tagline').textContent, document.title,
        document.querySelector('meta[name="description"]').content,
      ]), expected);
      await page.click('#tgl-get-started-btn');
      await waitShown(page, '#tgl-add-site');
    });
  }
});

describe('language in two tabs', () => {
  it('a choice made in one tab applies in the other at once', async () => {
    const page = await pageIn({});
    const other = await page.context().newPage();
    await other.goto(stack.appUrl);
    await appStarted(other);
    await page.evaluate(() => {
      const select = document.getElementById('tgl-language-select');
      select.value = 'fr';
      select.dispatchEvent(new Event('change'));
    });
    await other.waitForFunction(() => document.documentElement.lang === 'fr');
    assert.deepEqual(await other.evaluate(() => [
      document.querySelector('.tgl-login-tagline').textContent, document.getElementById('tgl-language-select').value,
    ]), ['Tableau de bord d’analyse pour votre site WordPress.', 'fr']);
  });

  it('the palette open in one tab is written again in the language chosen in the other, its query kept', async () => {
    const page = await pageIn({ contextOptions: { locale: 'en-US' } });
    await seedStorage(page, demoSiteItems(stack.demo));
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.type('heatmap');
    assert.equal(await page.textContent('#tgl-palette-list'), 'Go to Heatmap');
    const other = await page.context().newPage();
    await other.goto(stack.appUrl);
    // Its language is started before it offers a passphrase for the plain stored data.
    await waitShown(other, '#tgl-set-pass');
    await other.evaluate(() => {
      const select = document.getElementById('tgl-language-select');
      select.value = 'de';
      select.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('tgl-palette').hidden, document.getElementById('tgl-palette-input').value,
      document.getElementById('tgl-palette-input').placeholder, document.getElementById('tgl-palette-list').textContent,
    ]), [false, 'heatmap', 'Befehl oder Ansicht eingeben…', 'Gehe zu Heatmap']);
  });
});

describe('pseudo-language', () => {
  it('every view and overlay it reaches shows only marked texts, but for the modules not converted yet', async () => {
    let page = await pageIn();
    // The site's day is the page's: This month is projected to its end.
    await page.clock.setFixedTime(new Date(DEMO_NOW));
    await seedStorage(page, { tgl_language: 'en-XA' });
    await appStarted(page);
    const scan = () => page.evaluate(scanPage, { exempt: EXEMPT, names: NAMES });
    const seen = [];
    const look = async (screen) => { for (const item of await scan()) seen.push({ screen, ...item }); };
    await look('welcome');
    await page.click('#tgl-get-started-btn');
    await waitShown(page, '#tgl-add-site');
    await look('add site, app code');
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    await waitShown(page, '#tgl-add-step-2');
    await look('add site, application password');
    await page.fill('#tgl-add-app-pass', stack.demo.appPassword);
    await page.click('#tgl-add-confirm-btn');
    await waitShown(page, '#tgl-set-pass');
    await look('passphrase offer');
    await setPassphrase(page, 'secret-words');
    await viewSettled(page, 'overview');
    await look('overview');
    // This month with its projection; the same dates a year before; a custom
    // range with one date picked; the report as it prints.
    await choosePeriod(page, 'thismonth');
    await waitShown(page, '#tgl-view-overview .tgl-kpi-projection');
    await look('overview, this month');
    await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'year') });
    await look('overview, vs last year');
    await page.evaluate(() => {
      window.print = () => { window.__tglPrinted = true; };
    });
    // The chart's picture is taken at its animation's end, which needs a clock that moves.
    await page.clock.setSystemTime(new Date(DEMO_NOW));
    await page.click('#tgl-report-btn');
    await page.waitForFunction(() => window.__tglPrinted === true);
    await page.clock.setFixedTime(new Date(DEMO_NOW));
    await page.emulateMedia({ media: 'print' });
    await look('report');
    await page.emulateMedia({ media: 'screen' });
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'previous') });
    await choosePeriod(page, 'custom');
    await viewSettled(page, 'overview', { by: () => page.fill('#tgl-date-from', '2025-02-01').then(() => page.dispatchEvent('#tgl-date-from', 'change')) });
    await waitShown(page, '#tgl-view-overview .tgl-pick-dates');
    await look('custom range, one date');
    await page.fill('#tgl-date-from', '');
    await choosePeriod(page, '30d');
    const views = await page.$$eval('.tgl-nav-link', (links) =>
      links.filter((a) => a.checkVisibility()).map((a) => a.dataset.view).filter((v) => v !== 'overview'));
    for (const view of views) {
      await openView(page, view);
      await look(view);
    }
    await openView(page, 'overview');
    // The site down (its stored answers shown under the banner), then failing with 500.
    stack.demo.setSwitches({ down: true });
    await choosePeriod(page, '7d');
    await choosePeriod(page, '30d');
    await waitShown(page, '#tgl-banner-site-down');
    await look('site down');
    stack.demo.setSwitches({ down: false, status500: true, only: 'overview' });
    await choosePeriod(page, '90d');
    await look('a failed read');
    stack.demo.resetSwitches();
    await choosePeriod(page, '30d');
    await page.click('#tgl-switcher-btn');
    await waitShown(page, '#tgl-site-menu');
    await look('site menu');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-site-menu', false);
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await look('palette');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-palette', false);
    await page.locator('#tgl-content').focus();
    await page.keyboard.press('?');
    await waitShown(page, '#tgl-shortcuts');
    await look('shortcuts');
    await page.click('#tgl-shortcuts-close');

    // The assistant set up through its form, then a question and its answer.
    await openView(page, 'ai-settings');
    await page.selectOption('#tgl-ai-provider', 'custom');
    await page.fill('#tgl-ai-endpoint', ai.endpoint);
    await page.fill('#tgl-ai-key', 'sk-test-123');
    await page.click('#tgl-ai-refresh-models');
    await page.waitForFunction(() => document.getElementById('tgl-ai-model-status').dataset.tglTone === 'good');
    await page.click('#tgl-ai-test-connection');
    await page.waitForFunction(() => document.getElementById('tgl-ai-test-status').dataset.tglTone === 'good');
    await page.selectOption('#tgl-ai-model', '__custom__');
    await waitShown(page, '#tgl-ai-model-custom-row');
    await look('AI settings, models found and the connection tested');
    await page.selectOption('#tgl-ai-model', 'tally-mini');
    const saveText = await page.textContent('#tgl-ai-save');
    await page.click('#tgl-ai-save');
    await page.waitForFunction((before) => document.getElementById('tgl-ai-save').textContent !== before, saveText);
    await look('AI settings saved');
    await openView(page, 'ai-chat');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-insights .tgl-ai-snap-item').length > 0
      && document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg').length === 1);
    await look('AI chat with its greeting');
    await page.click('.tgl-ai-chip');
    await waitShown(page, '#tgl-ai-messages .tgl-ai-sources');
    await page.click('#tgl-ai-messages .tgl-ai-sources summary');
    await waitShown(page, '#tgl-ai-messages .tgl-ai-sources-table');
    await look('AI chat, an answer and the data it used');
    await page.reload();
    await waitShown(page, '#tgl-unlock');
    await look('unlock');
    await unlock(page, 'secret-words');
    await waitShown(page, '#tgl-unlock', false);
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
    await app.closePage();

    // Two sites (All Sites and its filter), a note added and its form's
    // error, the user flow's journey table and a heatmap hotspot's tooltip.
    page = await pageIn();
    await seedStorage(page, { ...demoSiteItems(stack.demo, ['Demo', 'Second']), tgl_language: 'en-XA' });
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    await openView(page, 'sites');
    await look('all sites, two sites');
    await page.fill('#tgl-sites-filter', 'Second');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-sites-table tbody tr').length === 1);
    await look('all sites, filtered');
    await openView(page, 'overview');
    await page.click('#tgl-note-add');
    await waitShown(page, '#tgl-note-form');
    await page.click('#tgl-note-save');
    await page.waitForFunction(() => document.getElementById('tgl-note-error').textContent !== '');
    await look('note form, its error');
    await page.fill('#tgl-note-text', 'Newsletter sent');
    await page.click('#tgl-note-save');
    await waitShown(page, '#tgl-note-form', false);
    await look('a note');
    await openView(page, 'user-flow');
    await viewSettled(page, 'user-flow', { by: () => page.click('#tgl-uf-btn-journey') });
    await page.waitForSelector('#tgl-uf-view table');
    await look('user flow, journey table');
    await openView(page, 'heatmap');
    const hotspot = stack.demo.expected('heatmap', { period: '30d', page: await page.inputValue('#tgl-hm-page') })[0];
    await page.evaluate(() => document.getElementById('c-heatmap').scrollIntoView({ block: 'center' }));
    const box = await page.locator('#c-heatmap').boundingBox();
    await page.mouse.move(box.x + (hotspot.x / 100) * box.width, box.y + (hotspot.y / 100) * box.height);
    await waitShown(page, '#tgl-hm-tip');
    await look('heatmap, a hotspot\'s tooltip');

    const files = sourceFiles();
    const byModule = new Map();
    for (const item of seen) {
      const mod = moduleOf(item, files);
      if (!byModule.has(mod)) byModule.set(mod, new Set());
      byModule.get(mod).add(`"${item.text}" (${item.where.split(' in ')[0]})`);
    }
    const modules = [...byModule.keys()].sort();
    const lines = modules.map((m) => `${m}:\n  ${[...byModule.get(m)].slice(0, 8).join('\n  ')}`);
    if (modules.length) console.log('Unmarked texts by module:\n' + lines.join('\n'));
    assert.deepEqual(modules.filter((m) => !UNCONVERTED.includes(m)), [], 'modules with unmarked texts outside the list');
    assert.deepEqual(UNCONVERTED.filter((m) => !modules.includes(m)), [], 'listed modules that show no unmarked text: drop them');
  });
});
