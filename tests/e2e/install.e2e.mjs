// Install buttons driven by a synthetic beforeinstallprompt, and the install
// view reached from the navigation.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { RELEASE } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, demoSiteItems, freshPages, openView } from './flows.mjs';

let stack;
let page;
const app = freshPages({ ready: (fx) => ({ stack } = fx) });

async function openApp() {
  page = await app.openPage({ url: stack.appUrl });
  await page.waitForFunction(() => document.readyState === 'complete');
}

// Sends a browser-like install event whose choice the test settles later.
function offerInstall() {
  return page.evaluate(() => {
    const ev = new Event('beforeinstallprompt', { cancelable: true });
    window.__prompts = window.__prompts || 0;
    ev.prompt = () => { window.__prompts++; return Promise.resolve(); };
    ev.userChoice = new Promise((resolve) => { window.__choose = (outcome) => resolve({ outcome, platform: 'web' }); });
    window.dispatchEvent(ev);
    return ev.defaultPrevented;
  });
}

const buttonsHidden = () => page.$$eval('.tgl-install-btn', (els) => els.map((e) => e.hidden));
const prompts = () => page.evaluate(() => window.__prompts);
const choose = async (outcome) => {
  await page.evaluate((o) => window.__choose(o), outcome);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
};

describe('install buttons', () => {
  it('appear on the browser offer and hide when the install is accepted', async () => {
    await openApp();
    assert.deepEqual(await buttonsHidden(), [true, true]);
    assert.equal(await offerInstall(), true, 'the browser hint is held back');
    assert.deepEqual(await buttonsHidden(), [false, false]);
    const glyph = await page.$eval('.tgl-login-install-btn svg', (svg) => {
      const r = svg.getBoundingClientRect();
      return [r.width, r.height, svg.getAttribute('stroke')];
    });
    assert.deepEqual(glyph, [14, 14, 'currentColor']);
    await page.click('.tgl-login-install-btn svg'); // the glyph counts as the button
    assert.equal(await prompts(), 1);
    await choose('accepted');
    assert.deepEqual(await buttonsHidden(), [true, true]);
  });

  it('stay after a dismissed prompt but do nothing until the next offer', async () => {
    await openApp();
    await offerInstall();
    await page.click('.tgl-login-install-btn span');
    await choose('dismissed');
    assert.deepEqual(await buttonsHidden(), [false, false]);
    await page.click('.tgl-login-install-btn');
    assert.equal(await prompts(), 1, 'a second click does nothing');
    await offerInstall();
    await page.click('.tgl-login-install-btn');
    assert.equal(await prompts(), 2);
  });

  it('hide when the app was installed by other means, and a click elsewhere never prompts', async () => {
    await openApp();
    await offerInstall();
    await page.click('.tgl-login-card h1');
    assert.equal(await prompts(), 0);
    await page.evaluate(() => window.dispatchEvent(new Event('appinstalled')));
    assert.deepEqual(await buttonsHidden(), [true, true]);
  });
});

describe('install view', () => {
  it('opens from the navigation with the desktop downloads', async () => {
    await openApp();
    await seedStorage(page, demoSiteItems(stack.demo));
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openView(page, 'install');
    const view = await page.evaluate(() => {
      const v = document.getElementById('tgl-view-install');
      return {
        heading: v.querySelector('h2').textContent,
        code: v.querySelector('.tgl-install-code').textContent.split('\n'),
        links: [...v.querySelectorAll('a')].map((a) => [a.textContent, new URL(a.href).pathname, a.target]),
        width: v.querySelector('.tgl-install-view').getBoundingClientRect().width,
      };
    });
    assert.equal(view.heading, 'Install Tallyglass Desktop App');
    assert.equal(view.code.length, 8);
    assert.equal(view.code[7], 'sudo apt update && sudo apt install tallyglass');
    assert.deepEqual(view.links, [
      ['x86-64', '/dist/tallyglass-linux-amd64.deb', ''],
      ['ARM64', '/dist/tallyglass-linux-arm64.deb', ''],
      ['Download Windows .exe', '/dist/tallyglass-windows.exe', ''],
    ]);
    assert.ok(view.width <= 800);
  });
});

describe('install view inside the desktop program', () => {
  it('names the installed version and how to update instead of offering the program', async () => {
    page = await app.openPage();
    // The shell's bridge, as the shell defines it before any page script; nothing here calls it.
    await page.addInitScript(() => {
      window.__DESKTOP_BRIDGE__ = { invoke: () => Promise.reject(new Error('not in this test')) };
    });
    await page.goto(stack.appUrl);
    await seedStorage(page, demoSiteItems(stack.demo), { reload: false });
    // Inside the shell the page moves to the build of the site's plugin version; start there.
    await page.goto(`${stack.web.url}/v/${RELEASE.version}/stable/index.html`);
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openView(page, 'install');
    const view = await page.evaluate(() => {
      const v = document.getElementById('tgl-view-install');
      return {
        heading: v.querySelector('h2').textContent,
        lead: v.querySelector('.tgl-install-view-lead').textContent,
        update: v.querySelector('.tgl-install-code').textContent,
        links: [...v.querySelectorAll('a')].map((a) => [a.textContent, new URL(a.href).pathname]),
        windows: /Windows|\.exe/.test(v.textContent),
      };
    });
    assert.deepEqual(view, {
      heading: 'Tallyglass Desktop',
      lead: `Installed version: ${RELEASE.version}`,
      update: 'sudo apt update && sudo apt install tallyglass',
      links: [['x86-64', '/dist/tallyglass-linux-amd64.deb'], ['ARM64', '/dist/tallyglass-linux-arm64.deb']],
      windows: false,
    });
  });
});
