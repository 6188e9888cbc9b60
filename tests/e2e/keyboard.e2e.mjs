// Keyboard alone in Chromium: overlays take and give back focus, keep Tab
// inside, close on Escape and submit on Enter; the side navigation moves with
// the arrows; the command palette and the shortcut list; the theme choice;
// chart descriptions and their table view.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import {
  waitShown, isShown, readStorage, connectedDashboard, viewSettled, openView, choosePeriod,
} from './flows.mjs';

let stack;
let page;

// The tests connect the site themselves, by keyboard, from the welcome screen.
connectedDashboard({
  demo: { now: DEMO_NOW },
  contextOptions: { colorScheme: 'light' },
  dialogs: (d) => d.accept().catch(() => {}),
  connect: false,
  ready: (fx) => ({ stack, page } = fx),
});

// Presses the key and waits for the view's new drawing.
const pressRedraws = (view, key) => viewSettled(page, view, { by: () => page.keyboard.press(key) });

const focusedId = () => page.evaluate(() => document.activeElement && document.activeElement.id);
const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  return el ? (el.id || el.dataset.view || el.textContent.trim()) : null;
});

describe('overlays by keyboard', () => {
  test('add site opens on Enter with focus in its first field, keeps Tab inside and closes on Escape back to its opener', async () => {
    await waitShown(page, '#tgl-login');
    await page.focus('#tgl-get-started-btn');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-add-site');
    assert.equal(await focusedId(), 'tgl-add-site-url');

    // Step 1 holds the address, the code and two buttons; Tab wraps round them.
    const seen = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      seen.push(await focusedId());
    }
    assert.deepEqual(seen, ['tgl-add-otp', 'tgl-add-verify-btn', 'tgl-add-cancel-btn', 'tgl-add-site-url']);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedId(), 'tgl-add-cancel-btn');

    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-add-site', false);
    assert.equal(await isShown(page, '#tgl-login'), true);
    assert.equal(await focusedId(), 'tgl-get-started-btn');
  });

  test('both add-site steps submit on Enter', async () => {
    await page.focus('#tgl-get-started-btn');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-add-site');
    await page.keyboard.type(stack.demo.url);
    await page.keyboard.press('Tab');
    await page.keyboard.type(stack.demo.appCode);
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-add-step-2');
    assert.equal(await focusedId(), 'tgl-add-app-pass');
    await page.keyboard.type(stack.demo.appPassword);
    await page.keyboard.press('Enter');
    // The first site brings the passphrase offer, focus in its first field;
    // Skip is a button away and asks once more before storing plain text
    // (every dialog of this file is accepted).
    await waitShown(page, '#tgl-set-pass');
    assert.equal(await focusedId(), 'tgl-set-pass-1');
    await page.focus('#tgl-set-pass-skip-btn');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');
  });
});

describe('dashboard by keyboard', () => {
  test('the side navigation moves with the arrow keys and opens a view on Enter', async () => {
    await page.focus('.tgl-nav-link[data-view="overview"]');
    const seen = [];
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home', 'ArrowUp']) {
      await page.keyboard.press(key);
      seen.push(await focused());
    }
    assert.deepEqual(seen, ['alerts', 'pages', 'alerts', 'ai-chat', 'overview', 'ai-chat']);
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await pressRedraws('pages', 'Enter');
    assert.equal(await page.textContent('#tgl-view-title'), 'Top Pages');
  });

  test('the palette opens on Ctrl+K, filters as typed, runs on Enter and hands focus back', async () => {
    await page.focus('#tgl-period-select');
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    assert.equal(await page.getAttribute('#tgl-palette', 'role'), 'dialog');
    assert.equal(await page.getAttribute('#tgl-palette-list', 'role'), 'listbox');
    assert.equal(await focusedId(), 'tgl-palette-input');

    await page.keyboard.type('ref');
    assert.equal(await page.textContent('#tgl-palette-list [role="option"][aria-selected="true"]'), 'Go to Referrers');
    await pressRedraws('referrers', 'Enter');
    await waitShown(page, '#tgl-palette', false);
    assert.equal(await focusedId(), 'tgl-period-select');

    // Arrows move the choice; the theme commands come Dark, Light, System.
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.type('theme');
    const options = await page.$$eval('#tgl-palette-list [role="option"]', (els) => els.map((e) => e.textContent));
    assert.deepEqual(options, ['Theme: Dark', 'Theme: Light', 'Theme: System']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-palette', false);
    assert.equal(await readStorage(page, 'tgl_theme'), 'light');

    await page.keyboard.press('Meta+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.type('period 7');
    await pressRedraws('referrers', 'Enter');
    await waitShown(page, '#tgl-palette', false);
    assert.equal(await page.inputValue('#tgl-period-select'), '7d');

    // Views as the side navigation offers them: All Sites stays out with one site.
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.type('go to');
    assert.deepEqual(await page.$$eval('#tgl-palette-list [role="option"]', (els) => els.map((e) => e.textContent)), [
      'Go to Overview', 'Go to Alerts', 'Go to Pages', 'Go to Audience', 'Go to Referrers', 'Go to Behavior', 'Go to WooCommerce',
      'Go to Campaigns', 'Go to User Flow', 'Go to Clicks', 'Go to Heatmap', 'Go to Export', 'Go to Install',
      'Go to AI Settings', 'Go to AI Chat',
    ]);
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-palette', false);

    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.type('qqq');
    assert.equal(await page.textContent('#tgl-palette-list'), 'No matching command');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-palette', false);
    assert.equal(await focusedId(), 'tgl-period-select');
  });

  test('"?" shows the shortcut list outside a text field only', async () => {
    await page.focus('.tgl-nav-link[data-view="overview"]');
    await page.keyboard.press('?');
    await waitShown(page, '#tgl-shortcuts');
    assert.match(await page.textContent('#tgl-shortcuts'), /Command palette/);
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-shortcuts', false);
    assert.equal(await focused(), 'overview');

    // The palette opened with nothing focused: closed, its hidden field keeps
    // no focus, so "?" is heard next, and focus is back on the page.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Control+k');
    await waitShown(page, '#tgl-palette');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-palette', false);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('?');
    await waitShown(page, '#tgl-shortcuts');
    await page.keyboard.press('Escape');
    await waitShown(page, '#tgl-shortcuts', false);

    await openView(page, 'pages');
    await page.selectOption('#tgl-period-select', 'custom');
    await page.focus('#tgl-date-from');
    await page.keyboard.press('?');
    assert.equal(await isShown(page, '#tgl-shortcuts'), false);
  });

  test('the custom range applies on Enter and Escape leaves it for the period select', async () => {
    const before = stack.demo.requests.length;
    await page.fill('#tgl-date-from', '2025-03-01');
    await page.evaluate(() => { document.getElementById('tgl-date-to').value = '2025-03-10'; });
    await page.focus('#tgl-date-to');
    await pressRedraws('pages', 'Enter');
    const sent = stack.demo.requests.slice(before).filter((r) => r.path.endsWith('/tgl/v1/pages'));
    assert.ok(sent.some((r) => r.query.date_from === '2025-03-01' && r.query.date_to === '2025-03-10'),
      'the view was read for the range');
    await page.keyboard.press('Escape');
    assert.equal(await focusedId(), 'tgl-period-select');
    await choosePeriod(page, '30d');
  });

  test('the footer theme choice: System follows the platform live, an explicit choice holds', async () => {
    const theme = () => page.getAttribute('html', 'data-theme');
    await page.selectOption('#tgl-theme-select', 'system');
    assert.equal(await readStorage(page, 'tgl_theme'), 'system');
    assert.equal(await theme(), 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await page.selectOption('#tgl-theme-select', 'light');
    assert.equal(await theme(), 'light');
    await page.selectOption('#tgl-theme-select', 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    assert.equal(await theme(), 'dark');
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    assert.equal(await page.inputValue('#tgl-theme-select'), 'dark');
  });

  test('set passphrase and unlock take focus and submit on Enter', async () => {
    // The reload above met the plain stored site: the passphrase is asked for.
    await waitShown(page, '#tgl-set-pass');
    assert.equal(await focusedId(), 'tgl-set-pass-1');
    await page.keyboard.type('keyboard only');
    await page.keyboard.press('Tab');
    await page.keyboard.type('keyboard only');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');

    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitShown(page, '#tgl-unlock');
    assert.equal(await focusedId(), 'tgl-unlock-pass');
    await page.keyboard.type('keyboard only');
    await page.keyboard.press('Enter');
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');
    await page.selectOption('#tgl-theme-select', 'system');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  });
});

describe('charts for a screen reader', () => {
  test('every chart canvas is an image with its key figures, and its card shows the data as a table', async () => {
    await openView(page, 'overview');
    await page.waitForSelector('#c-overview-daily[role="img"]');
    assert.equal(await page.getAttribute('#c-overview-daily', 'aria-label'),
      'Pageviews and Previous period, 30 days, Pageviews highest 139 on 2025-02-18, Previous period highest 121 on 2025-02-28');

    await openView(page, 'audience');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-view-audience canvas[role="img"]').length === 5);
    const labels = await page.$$eval('#tgl-view-audience canvas', (els) => els.map((c) => [c.id, c.getAttribute('aria-label')]));
    assert.deepEqual(labels, [
      ['c-aud-os', 'Operating System, 7 entries: Windows 254, Android 244, iOS 151, and 4 more'],
      ['c-aud-br', 'Browser, 6 entries: Chrome 512, Safari 237, Firefox 63, and 3 more'],
      ['c-aud-vp', 'Viewport, 10 entries: 1920x1080 164, 390x844 120, 1536x864 91, and 7 more'],
      ['c-aud-lang', 'Language, 10 entries: en-US 363, en-GB 114, de-DE 83, and 7 more'],
      ['c-aud-tz', 'Timezone, 10 entries: America/New_York 257, Europe/London 114, America/Los_Angeles 106, and 7 more'],
    ]);

    const card = page.locator('.tgl-chart-card', { has: page.locator('#c-aud-br') });
    const toggle = card.locator('.tgl-chart-table-toggle');
    assert.equal(await toggle.textContent(), 'Table');
    await toggle.focus();
    await page.keyboard.press('Enter');
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    assert.equal(await isShown(page, '#c-aud-br'), false);
    const head = await card.locator('.tgl-chart-table th[scope="col"]').allTextContents();
    assert.deepEqual(head, ['Browser', 'Value', 'Share']);
    const rows = await card.locator('.tgl-chart-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows, [['Chrome', '512', '56.8%'], ['Safari', '237', '26.3%'], ['Firefox', '63', '7.0%'], ['Edge', '45', '5.0%'],
      ['Samsung Internet', '36', '4.0%'], ['Opera', '8', '0.9%']]);
    await page.keyboard.press('Enter');
    assert.equal(await toggle.getAttribute('aria-pressed'), 'false');
    assert.equal(await isShown(page, '#c-aud-br'), true);
    assert.equal(await card.locator('.tgl-chart-table').isHidden(), true);
  });
});
