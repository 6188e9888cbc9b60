// The screens whose texts are in every language, at 900×650 in German (the
// longest texts) and Japanese: no button, link, label or figure is cut or runs
// past the window, and the page never scrolls sideways. With TGL_SHOTS set,
// the welcome screen of each language is saved there as welcome-<lang>.png.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { DEMO_NOW } from './harness.mjs';
import {
  freshPages, appStarted, seedStorage, waitShown, viewSettled, demoSiteItems, skipPassphrase, setPassphrase, unlock, answerDialogs,
} from './flows.mjs';

let stack;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });
const VIEWPORT = { width: 900, height: 650 };

// What of the visible controls and texts under `scope` is cut (its content
// wider than its box) or lies outside the window, by a short name.
function faults(scope) {
  const out = [];
  const name = (el) => (el.id ? '#' + el.id : el.tagName.toLowerCase() + '.' + (el.classList[0] || '')) +
    ' "' + (el.textContent || el.getAttribute('aria-label') || '').trim().slice(0, 40) + '"';
  const root = document.querySelector(scope);
  if (!root) return [`no ${scope}`];
  const sel = 'button, a, label, select, input, h1, h2, h3, li, dt, dd, p, .tgl-kpi-value, .tgl-kpi-label, .tgl-theme-label';
  for (const el of root.querySelectorAll(sel)) {
    if (!el.checkVisibility() || el.closest('.tgl-sr-only, .tgl-skip-link')) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    // A cut that the element means (an ellipsis, its full text in a title) is no fault.
    const meant = getComputedStyle(el).textOverflow === 'ellipsis' && el.title;
    if (!['SELECT', 'INPUT'].includes(el.tagName) && el.scrollWidth > el.clientWidth + 1 && !meant) {
      out.push('cut: ' + name(el));
    }
    if (r.left < -0.5 || r.right > innerWidth + 0.5) out.push('outside the window: ' + name(el));
  }
  if (document.documentElement.scrollWidth > innerWidth) out.push('the page scrolls sideways');
  return out;
}

async function pageIn(lang) {
  const page = await app.openPage({ url: stack.appUrl, viewport: VIEWPORT });
  page.setDefaultTimeout(60000);
  await appStarted(page);
  await seedStorage(page, { tgl_language: lang });
  await appStarted(page);
  assert.equal(await page.getAttribute('html', 'lang'), lang);
  return page;
}

const check = async (page, scope, what) => assert.deepEqual(await page.evaluate(faults, scope), [], what);

for (const lang of ['de', 'ja']) {
  describe(`${lang} at 900×650`, () => {
    it('the welcome screen and the add-site steps', async () => {
      const page = await pageIn(lang);
      await check(page, '#tgl-login', 'welcome');
      if (process.env.TGL_SHOTS) {
        await page.screenshot({ path: path.join(process.env.TGL_SHOTS, `welcome-${lang}.png`), fullPage: true });
      }
      await page.click('#tgl-get-started-btn');
      await waitShown(page, '#tgl-add-site');
      await page.click('#tgl-add-verify-btn');
      await page.waitForFunction(() => document.getElementById('tgl-add-otp-error').textContent !== '');
      await check(page, '#tgl-add-site', 'add site, its first step with an error');
      await page.fill('#tgl-add-site-url', stack.demo.url);
      await page.fill('#tgl-add-otp', stack.demo.appCode);
      await page.click('#tgl-add-verify-btn');
      await waitShown(page, '#tgl-add-step-2');
      await check(page, '#tgl-add-site', 'add site, the application password');
    });

    it('the dashboard, its figures, menus and dialogs, and the passphrase overlays', async () => {
      const page = await pageIn(lang);
      await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_language: lang });
      await waitShown(page, '#tgl-set-pass');
      await check(page, '#tgl-set-pass', 'the passphrase offer');
      await setPassphrase(page, 'secret-words');
      await viewSettled(page, 'overview');
      await check(page, '#tgl-app', 'the dashboard with the overview');
      await page.click('#tgl-switcher-btn');
      await waitShown(page, '#tgl-site-menu');
      await check(page, '#tgl-site-menu', 'the site menu');
      await page.keyboard.press('Escape');
      await waitShown(page, '#tgl-site-menu', false);
      await page.keyboard.press('Control+k');
      await waitShown(page, '#tgl-palette');
      await check(page, '#tgl-palette', 'the palette');
      await page.keyboard.press('Escape');
      await waitShown(page, '#tgl-palette', false);
      await page.locator('#tgl-content').focus();
      await page.keyboard.press('?');
      await waitShown(page, '#tgl-shortcuts');
      await check(page, '#tgl-shortcuts', 'the shortcuts');
      await page.click('#tgl-shortcuts-close');
      await page.reload();
      await waitShown(page, '#tgl-unlock');
      await check(page, '#tgl-unlock', 'the unlock overlay');
      await unlock(page, 'secret-words');
      await viewSettled(page, 'overview');
    });
  });
}

describe('a plain start in German', () => {
  it('the passphrase offer\'s warning and account sync\'s question are German', async () => {
    const page = await pageIn('de');
    const dialogs = answerDialogs(page);
    await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_language: 'de' });
    await skipPassphrase(page, dialogs);
    await viewSettled(page, 'overview');
    await page.waitForFunction(() => document.documentElement.dataset.tglAccountSync === 'done');
    assert.deepEqual(dialogs.seen, [
      'Ohne Verschlüsselung werden Ihre Zugangsdaten als Klartext gespeichert. Fortfahren?',
      'Die folgenden Websites sind auf diesem Gerät, aber nicht in Ihrem Kontoabgleich:\n\n\u2022 Demo\n\n' +
        'Zum Abgleich hinzufügen?\n\nDer Kontoabgleich speichert Ihre Website-Liste (Namen und Adressen, nie ' +
        'Passwörter) auf jeder verbundenen Website.',
    ]);
  });
});
