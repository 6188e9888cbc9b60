// What a newcomer meets in the first minutes, in Chromium: the welcome
// screen says what a connection needs in the add-site overlay's words, the
// password field can be shown, an error does not move the dialog, the
// passphrase offer states its rules up front, the navigation scrolls under a
// brand and site switcher that stay at 900×650, and the keys are on screen.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  freshPages, appStarted, openAddSite, verifyCode, waitShown, seedStorage, demoSiteItems, skipPassphrase, viewSettled, isShown, openView,
} from './flows.mjs';
import { DEMO_NOW } from './harness.mjs';

let stack;
// Figures are stated as the demo site shows them at its fixed time.
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

// A page on the dashboard of the demo site, the passphrase offer skipped.
async function dashboard(viewport) {
  const page = await app.openPage({ url: stack.appUrl, viewport });
  await seedStorage(page, demoSiteItems(stack.demo));
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
  return page;
}

describe('the welcome screen', () => {
  it('says what a connection needs, in the words the add-site overlay uses', async () => {
    const page = await app.openPage({ url: stack.appUrl });
    await appStarted(page);
    const seen = await page.evaluate(() => {
      const texts = (sel) => [...document.querySelectorAll(sel)].map((el) => el.textContent.trim());
      const needs = document.getElementById('tgl-login-needs');
      return {
        shown: Boolean(needs) && needs.getBoundingClientRect().height > 0,
        afterTagline: Boolean(needs) && Boolean(document.querySelector('.tgl-login-tagline')
          .compareDocumentPosition(needs) & Node.DOCUMENT_POSITION_FOLLOWING),
        items: texts('#tgl-login-needs li'),
        strong: texts('#tgl-login-needs strong'),
        overlayStrong: texts('#tgl-add-step-1 .tgl-hint strong').concat(texts('#tgl-add-step-2 .tgl-field-hint')),
        overlayHint: texts('#tgl-add-step-1 .tgl-field-hint'),
        note: texts('#tgl-login-needs .tgl-login-needs-note'),
      };
    });
    assert.deepEqual(seen, {
      shown: true,
      afterTagline: true,
      items: [
        'The Tallyglass plugin, active on your WordPress site.',
        'An app code: in WordPress, go to Profile → Tallyglass App and click Generate App Code. 6-digit code · expires in 15 min',
        'An Application Password: WordPress → Users → Profile → Application Passwords',
      ],
      strong: ['Profile → Tallyglass App', 'Generate App Code', 'WordPress → Users → Profile → Application Passwords'],
      overlayStrong: ['Profile → Tallyglass App', 'Generate App Code', 'WordPress → Users → Profile → Application Passwords'],
      overlayHint: ['6-digit code · expires in 15 min'],
      note: ['6-digit code · expires in 15 min'],
    });
  });
});

describe('the add-site overlay', () => {
  it('shows and hides the application password on request, hidden again on the next visit', async () => {
    const page = await app.openPage({ url: stack.appUrl });
    await openAddSite(page);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    await waitShown(page, '#tgl-add-step-2');
    await page.fill('#tgl-add-app-pass', 'abcd efgh');
    const look = () => page.evaluate(() => {
      const button = document.getElementById('tgl-add-app-pass-toggle');
      return {
        type: document.getElementById('tgl-add-app-pass').type,
        text: button.textContent,
        name: button.getAttribute('aria-label'),
        controls: button.getAttribute('aria-controls'),
      };
    });
    const hidden = { type: 'password', text: 'Show', name: 'Show password', controls: 'tgl-add-app-pass' };
    const shown = { type: 'text', text: 'Hide', name: 'Hide password', controls: 'tgl-add-app-pass' };
    assert.deepEqual(await look(), hidden);
    await page.click('#tgl-add-app-pass-toggle');
    assert.deepEqual(await look(), shown);
    assert.equal(await page.inputValue('#tgl-add-app-pass'), 'abcd efgh');
    await page.click('#tgl-add-app-pass-toggle');
    assert.deepEqual(await look(), hidden);

    // Shown, then Back and a second verification: the field starts hidden again.
    await page.click('#tgl-add-app-pass-toggle');
    await page.click('#tgl-add-back-btn');
    await waitShown(page, '#tgl-add-step-1');
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    await waitShown(page, '#tgl-add-step-2');
    assert.deepEqual(await look(), hidden);
  });

  it('keeps the card and its fields in place when an error appears', async () => {
    const cases = [
      { name: 'no address', step: 1, act: async () => {}, button: '#tgl-add-verify-btn', error: '#tgl-add-otp-error',
        text: 'Please enter a valid URL (including https://).' },
      { name: 'no password', step: 2, act: async () => {}, button: '#tgl-add-confirm-btn', error: '#tgl-add-error',
        text: 'Application Password is required.' },
      { name: 'wrong password', step: 2, act: (page) => page.fill('#tgl-add-app-pass', 'wrong wrong wrong'),
        button: '#tgl-add-confirm-btn', error: '#tgl-add-error',
        text: 'Authentication failed. Check your Application Password.' },
    ];
    for (const c of cases) {
      const page = await app.openPage({ url: stack.appUrl });
      await openAddSite(page);
      if (c.step === 2) await verifyCode(page, stack.demo.url, stack.demo.appCode);
      await waitShown(page, `#tgl-add-step-${c.step}`);
      await c.act(page);
      const places = () => page.evaluate((step) => {
        const rect = (el) => { const r = el.getBoundingClientRect(); return [r.top, r.height]; };
        return {
          card: rect(document.querySelector('#tgl-add-site .tgl-overlay-card')),
          fields: [...document.querySelectorAll(`#tgl-add-step-${step} input, #tgl-add-step-${step} button`)].map(rect),
        };
      }, c.step);
      const before = await places();
      await page.click(c.button);
      await page.waitForFunction((sel) => document.querySelector(sel).textContent !== '', c.error);
      assert.equal(await page.textContent(c.error), c.text, c.name);
      assert.deepEqual(await places(), before, c.name);
      await app.closePage();
    }
  });
});

describe('the passphrase offer', () => {
  it('states its rules before anything is refused', async () => {
    const page = await app.openPage({ url: stack.appUrl });
    await seedStorage(page, demoSiteItems(stack.demo));
    await waitShown(page, '#tgl-set-pass');
    const seen = await page.evaluate(() => {
      const rules = document.getElementById('tgl-set-pass-rules');
      return {
        shown: Boolean(rules) && rules.getBoundingClientRect().height > 0,
        beforeFields: Boolean(rules) && Boolean(rules.compareDocumentPosition(document.getElementById('tgl-set-pass-1')) &
          Node.DOCUMENT_POSITION_FOLLOWING),
        rules: [...document.querySelectorAll('#tgl-set-pass-rules li')].map((li) => li.textContent.trim()),
        error: document.getElementById('tgl-set-pass-error').textContent,
      };
    });
    assert.deepEqual(seen, {
      shown: true,
      beforeFields: true,
      rules: [
        'At least 6 characters.',
        'Asked at every start.',
        'Cannot be recovered if forgotten: only “Clear All Data” on the unlock screen gets past it, and that removes your connected sites and settings.',
      ],
      error: '',
    });
  });
});

describe('a 900×650 window', () => {
  it('scrolls the navigation links inside their own area, under the brand and the site switcher', async () => {
    const page = await dashboard({ width: 900, height: 650 });
    // Focus on the last link scrolls whatever holds it.
    await page.focus('.tgl-nav-link[data-view="ai-chat"]');
    const seen = await page.evaluate(() => {
      const inView = (el) => { const r = el.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; };
      return {
        navScrolled: document.getElementById('tgl-nav').scrollTop,
        linksScrolled: document.querySelector('.tgl-nav-links').scrollTop > 0,
        brand: inView(document.querySelector('.tgl-brand')),
        switcher: inView(document.getElementById('tgl-switcher-btn')),
        lastLink: inView(document.querySelector('.tgl-nav-link[data-view="ai-chat"]')),
        signOut: inView(document.getElementById('tgl-signout')),
      };
    });
    assert.deepEqual(seen, { navScrolled: 0, linksScrolled: true, brand: true, switcher: true, lastLink: true, signOut: true });
  });
});

describe('the keys', () => {
  it('names the command palette and the shortcut list in the top bar', async () => {
    const page = await dashboard();
    const hint = await page.evaluate(() => {
      const el = document.getElementById('tgl-keys-hint');
      const r = el ? el.getBoundingClientRect() : null;
      return el && {
        text: el.textContent,
        title: el.title,
        inTopbar: Boolean(el.closest('.tgl-topbar')),
        shown: r.width > 0 && r.height > 0,
        keys: [...el.querySelectorAll('kbd')].map((k) => k.textContent),
      };
    });
    assert.deepEqual(hint, {
      text: 'Ctrl+K commands · ? shortcuts',
      title: 'Ctrl+K opens the command palette; ? lists the keyboard shortcuts',
      inTopbar: true,
      shown: true,
      keys: ['Ctrl', 'K', '?'],
    });
  });

  it('offers "Skip to content" as the first Tab stop, before the navigation links, and it lands on the view', async () => {
    const page = await dashboard();
    // The Tab stop just before the site switcher, the navigation's first control.
    await page.focus('#tgl-switcher-btn');
    await page.keyboard.press('Shift+Tab');
    const link = await page.evaluate(() => {
      const el = document.activeElement;
      const r = el.getBoundingClientRect();
      return {
        text: el.textContent,
        id: el.id,
        target: el.getAttribute('href'),
        first: el === document.getElementById('tgl-app').firstElementChild,
        inView: r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.width > 0,
      };
    });
    assert.deepEqual(link, { text: 'Skip to content', id: 'tgl-skip-link', target: '#tgl-content', first: true, inView: true });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'tgl-content');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('tgl-main-scroll')), true);
    // The next Tab goes on into the view, not back to the navigation.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('#tgl-view-overview'))), true);
  });
});

describe("the chart's table alternative", () => {
  it('heads the days as days, keeps its button clear of the header and names the way back', async () => {
    const page = await dashboard({ width: 900, height: 650 });
    const card = page.locator('.tgl-chart-wrap:has(#c-overview-daily)');
    const toggle = card.locator('.tgl-chart-table-toggle');
    await page.waitForFunction(() => document.querySelector('#c-overview-daily')?.getAttribute('aria-label'));
    assert.equal(await toggle.textContent(), 'Table');
    await toggle.click();
    const seen = await card.evaluate((box) => {
      const button = box.querySelector('.tgl-chart-table-toggle').getBoundingClientRect();
      const overlaps = (r) => r.left < button.right && button.left < r.right && r.top < button.bottom && button.top < r.bottom;
      const heads = [...box.querySelectorAll('.tgl-chart-table th[scope="col"]')];
      return {
        head: heads.map((th) => th.textContent),
        firstRowADay: /^\d{4}-\d{2}-\d{2}$/.test(box.querySelector('.tgl-chart-table tbody th[scope="row"]').textContent),
        covered: heads.filter((th) => overlaps(th.getBoundingClientRect())).map((th) => th.textContent),
        button: box.querySelector('.tgl-chart-table-toggle').textContent,
      };
    });
    assert.deepEqual(seen, {
      head: ['Day', 'Pageviews', 'Previous period', 'Note'],
      firstRowADay: true,
      covered: [],
      button: 'Chart',
    });
    await toggle.click();
    assert.equal(await toggle.textContent(), 'Table');
    assert.equal(await isShown(page, '#c-overview-daily'), true);
  });
});

describe('the audience view', () => {
  it("names a slice and its share in the doughnut's tooltip, and its table has a share column", async () => {
    const page = await dashboard();
    await openView(page, 'audience');
    // The tooltip Chart.js builds for the pointer on the first slice of the browsers.
    const tooltip = await page.evaluate(() => {
      const chart = window.Chart.getChart(document.getElementById('c-aud-br'));
      const arc = chart.getDatasetMeta(0).data[0];
      chart.tooltip.setActiveElements([{ datasetIndex: 0, index: 0 }], arc.tooltipPosition());
      chart.update('none');
      return { title: chart.tooltip.title, body: chart.tooltip.body.map((b) => b.lines).flat() };
    });
    const card = page.locator('.tgl-chart-card:has(#c-aud-br)');
    await card.locator('.tgl-chart-table-toggle').click();
    const table = await card.evaluate((box) => ({
      head: [...box.querySelectorAll('.tgl-chart-table th[scope="col"]')].map((th) => th.textContent),
      first: [...box.querySelector('.tgl-chart-table tbody tr').cells].map((c) => c.textContent),
    }));
    assert.deepEqual({ tooltip, table }, {
      tooltip: { title: ['Chrome'], body: ['512 (56.8% of all)'] },
      table: { head: ['Browser', 'Value', 'Share'], first: ['Chrome', '512', '56.8%'] },
    });
  });
});

describe('two sites of one name', () => {
  it('are told apart by their address in the site menu and in All Sites, and the highlight differs from the current site', async () => {
    const page = await app.openPage({ url: stack.appUrl });
    const items = demoSiteItems(stack.demo, ['Shop', 'Shop']);
    // The second record reaches the same demo site under another host name.
    const other = stack.demo.url.replace('127.0.0.1', 'localhost');
    items.tgl_sites[1].siteUrl = other;
    await seedStorage(page, items);
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    await page.click('#tgl-switcher-btn');
    await waitShown(page, '#tgl-site-menu');
    await page.keyboard.press('ArrowDown');
    const rows = await page.$$eval('#tgl-site-menu-list .tgl-site-menu-item', (els) => els.map((el) => {
      const style = getComputedStyle(el);
      return {
        id: el.dataset.id,
        label: el.querySelector('.tgl-site-menu-label').textContent,
        host: el.querySelector('.tgl-site-menu-host')?.textContent,
        mark: el.querySelector('.tgl-site-menu-current')?.textContent,
        current: el.getAttribute('aria-current'),
        highlighted: el.classList.contains('tgl-highlight'),
        ring: style.boxShadow !== 'none',
        bold: Number(style.fontWeight) >= 700,
      };
    }));
    const host = (url) => new URL(url).host;
    assert.deepEqual(rows, [
      { id: 'd1', label: 'Shop', host: host(stack.demo.url), mark: '\u2713', current: 'true', highlighted: false, ring: false, bold: true },
      { id: 'd2', label: 'Shop', host: host(other), mark: '', current: null, highlighted: true, ring: true, bold: false },
    ]);
    await page.keyboard.press('Escape');
    await openView(page, 'sites');
    assert.deepEqual(await page.$$eval('#tgl-sites-table tbody .tgl-sites-label', (els) => els.map((el) => [el.textContent, el.title])),
      [['Shop', 'Shop \u2014 ' + host(stack.demo.url)], ['Shop', 'Shop \u2014 ' + host(other)]]);
  });
});

describe('messages', () => {
  it("a download's notice goes with the view it came up on", async () => {
    const page = await dashboard();
    await openView(page, 'export');
    const saved = page.waitForEvent('download');
    await page.click('#tgl-export-csv');
    await saved;
    await waitShown(page, '#tgl-saved-notice');
    assert.equal(await page.textContent('#tgl-saved-notice .tgl-saved-notice-text'),
      'Download started: tgl-pageviews-30d.csv. The file is the site\u2019s own export.');
    await openView(page, 'overview');
    assert.equal(await isShown(page, '#tgl-saved-notice'), false);
  });

  it('names the part of an answer it cannot read in words, its path in the title', async () => {
    const page = await dashboard();
    stack.demo.setSwitches({ malformed: 'null-items', only: 'pages' });
    await openView(page, 'pages');
    const error = await page.$eval('#tgl-view-pages .tgl-empty', (el) => [el.textContent, el.title]);
    assert.deepEqual(error, ['The site sent data this app cannot read: the list of pages', 'pages.pages']);
  });
});

describe('the notes import', () => {
  it('says how many notes were new and how many already known, and the chooser asks for JSON files', async () => {
    const page = await app.openPage({ url: stack.appUrl });
    const note = (id, date, text) => ({ id, date, text });
    await seedStorage(page, {
      ...demoSiteItems(stack.demo),
      tgl_notes_d1: [note('a', '2025-03-10', 'Newsletter sent'), note('b', '2025-03-11', 'Sale')],
    });
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    await openView(page, 'export');
    const file = { kind: 'tallyglass-notes', version: 1, sites: [{ id: 'd1', siteUrl: stack.demo.url,
      notes: [note('a', '2025-03-10', 'Newsletter sent'), note('b', '2025-03-11', 'Sale'), note('c', '2025-03-12', 'Launch')] }] };
    await page.setInputFiles('#tgl-notes-import', { name: 'notes.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)) });
    await page.waitForFunction(() => document.getElementById('tgl-notes-status').textContent !== '');
    assert.equal(await page.textContent('#tgl-notes-status'), 'Imported 3 notes for 1 site: 1 new, 2 already known.');
    assert.equal(await page.getAttribute('#tgl-notes-import', 'accept'), 'application/json,.json');
  });
});

describe('the add-site overlay, verified', () => {
  it("shows the site's name as its plugin gave it, under the address", async () => {
    const page = await app.openPage({ url: stack.appUrl });
    await openAddSite(page);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    await waitShown(page, '#tgl-add-step-2');
    const seen = await page.evaluate(() => {
      const name = document.getElementById('tgl-add-site-name');
      const field = document.getElementById('tgl-add-site-label').getBoundingClientRect();
      const r = name ? name.getBoundingClientRect() : null;
      return name && {
        text: name.textContent,
        address: document.getElementById('tgl-add-site-label').value,
        under: r.height > 0 && r.top >= field.bottom && r.top - field.bottom < 12,
      };
    });
    assert.deepEqual(seen, { text: 'Named \u201cNorthwind Coffee\u201d by its plugin', address: stack.demo.url, under: true });
  });

  it('puts an error under the field it is about, the step’s error region still holding it', async () => {
    const cases = [
      { name: 'no address', step: 1, act: async () => {}, button: '#tgl-add-verify-btn', region: 'tgl-add-otp-error',
        field: 'tgl-add-site-url', slot: 'tgl-add-site-url-error', text: 'Please enter a valid URL (including https://).' },
      { name: 'a short code', step: 1, act: (page) => page.fill('#tgl-add-site-url', stack.demo.url).then(() => page.fill('#tgl-add-otp', '123')),
        button: '#tgl-add-verify-btn', region: 'tgl-add-otp-error', field: 'tgl-add-otp', slot: 'tgl-add-otp-field-error',
        text: 'Please enter the 6-digit code from your profile.' },
      { name: 'a refused code', step: 1,
        act: (page) => page.fill('#tgl-add-site-url', stack.demo.url).then(() => page.fill('#tgl-add-otp', '000000')),
        button: '#tgl-add-verify-btn', region: 'tgl-add-otp-error', field: 'tgl-add-otp', slot: 'tgl-add-otp-field-error',
        text: 'Invalid app code. Check the six digits under Profile → Tallyglass App.' },
      { name: 'a wrong password', step: 2, act: (page) => page.fill('#tgl-add-app-pass', 'wrong wrong wrong'),
        button: '#tgl-add-confirm-btn', region: 'tgl-add-error', field: 'tgl-add-app-pass', slot: 'tgl-add-app-pass-error',
        text: 'Authentication failed. Check your Application Password.' },
    ];
    for (const c of cases) {
      const page = await app.openPage({ url: stack.appUrl });
      await openAddSite(page);
      if (c.step === 2) await verifyCode(page, stack.demo.url, stack.demo.appCode);
      await waitShown(page, `#tgl-add-step-${c.step}`);
      await c.act(page);
      await page.click(c.button);
      await page.waitForFunction((id) => document.getElementById(id).textContent !== '', c.region);
      const seen = await page.evaluate(({ field, slot, region }) => {
        const input = document.getElementById(field);
        const box = input.closest('.tgl-pass-field') || input.closest('.tgl-field');
        const at = document.getElementById(slot);
        const shown = at && at.getBoundingClientRect();
        const below = box.getBoundingClientRect().bottom;
        return {
          slot: at ? at.textContent : null,
          nextToField: Boolean(at) && box.nextElementSibling === at && shown.top >= below && shown.top - below < 8,
          invalid: input.getAttribute('aria-invalid'),
          describedBy: input.getAttribute('aria-describedby'),
          region: document.getElementById(region).textContent,
          regionSeen: getComputedStyle(document.getElementById(region)).color !== 'rgba(0, 0, 0, 0)',
        };
      }, { field: c.field, slot: c.slot, region: c.region });
      assert.deepEqual(seen, {
        slot: c.text, nextToField: true, invalid: 'true', describedBy: c.region, region: c.text, regionSeen: false,
      }, c.name);
      await app.closePage();
    }
  });
});

describe('AI settings, first visit', () => {
  // A stand-in desktop bridge answering the shell's commands from `answers`.
  async function shellPage(answers) {
    const page = await app.openPage();
    await page.addInitScript((a) => {
      window.__DESKTOP_BRIDGE__ = { invoke: (name) => Promise.resolve(a[name]) };
    }, answers);
    await page.goto(stack.appUrl);
    await seedStorage(page, demoSiteItems(stack.demo), { reload: false });
    // Inside the shell the page moves to the build of the site's plugin version; start there.
    const info = stack.demo.expected('info');
    await page.goto(stack.appUrl.replace(/index\.html$/, `v/${info.version}/${info.channel || 'stable'}/index.html`));
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
    await openView(page, 'ai-settings');
    return page;
  }

  it('chooses a local runtime the desktop program finds, and says how to get one when there is none', async () => {
    const cases = [
      { name: 'Ollama installed', answers: { check_ollama: { installed: true, running: false, models: [] }, start_ollama: null,
        list_ollama_models: ['llama3.2:1b'] }, provider: 'ollama', tone: 'good',
      note: 'Ollama runs on this computer: it is chosen, so questions and site data stay here.' },
      { name: 'nothing local', answers: { check_ollama: { installed: false, running: false, models: [] } }, provider: 'openai', tone: 'muted',
        note: 'No local model runtime found. To keep questions on this computer, install Ollama from ollama.com and open this view again.' },
    ];
    for (const c of cases) {
      const page = await shellPage(c.answers);
      await page.waitForFunction(() => document.getElementById('tgl-ai-local-note')?.textContent !== '');
      const seen = await page.evaluate(() => ({
        provider: document.getElementById('tgl-ai-provider').value,
        note: document.getElementById('tgl-ai-local-note').textContent,
        tone: document.getElementById('tgl-ai-local-note').dataset.tglTone,
      }));
      assert.deepEqual(seen, { provider: c.provider, note: c.note, tone: c.tone }, c.name);
      await app.closePage();
    }
  });

  it('says in a browser how to keep questions local, and tests a connection with one models request', async () => {
    const { startAiProvider } = await import('../../tools/ai-provider/server.mjs');
    const provider = await startAiProvider();
    const gone = await startAiProvider();
    await gone.close();
    try {
      const page = await dashboard();
      await openView(page, 'ai-settings');
      assert.equal(await page.textContent('#tgl-ai-local-note'),
        'To keep questions on this computer, install Ollama from ollama.com and use the Tallyglass desktop program.');
      await page.selectOption('#tgl-ai-provider', 'custom');
      const origin = (url) => new URL(url).origin;
      const cases = [
        { name: 'a provider', endpoint: provider.endpoint, text: `Connected to ${origin(provider.endpoint)}: it lists 2 models.` },
        { name: 'an address with no model list', endpoint: provider.url + '/elsewhere/chat/completions',
          text: `${origin(provider.endpoint)} answered with an error (HTTP 404).` },
        { name: 'nothing there', endpoint: gone.endpoint, text: `Could not reach ${origin(gone.endpoint)}.` },
      ];
      for (const c of cases) {
        await page.fill('#tgl-ai-endpoint', c.endpoint);
        await page.evaluate(() => { document.getElementById('tgl-ai-test-status').textContent = ''; });
        const before = provider.requests.filter((r) => r.path === '/v1/models').length;
        await page.click('#tgl-ai-test-connection');
        await page.waitForFunction(() => !['', 'Testing the connection\u2026'].includes(document.getElementById('tgl-ai-test-status').textContent));
        assert.equal(await page.textContent('#tgl-ai-test-status'), c.text, c.name);
        const asked = provider.requests.filter((r) => r.path === '/v1/models').length - before;
        assert.equal(asked, c.endpoint === provider.endpoint ? 1 : 0, c.name);
      }
      // Beside the model list.
      assert.equal(await page.evaluate(() => document.getElementById('tgl-ai-test-connection').parentElement
        === document.getElementById('tgl-ai-model').parentElement), true);
    } finally {
      await provider.close();
    }
  });
});
