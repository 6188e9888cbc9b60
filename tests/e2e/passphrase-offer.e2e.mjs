// The passphrase offer right after the first site is connected, in a
// browser: a passphrase seals the stored list at once; Skip opens the
// dashboard and holds for the rest of the start.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setPassphrase, readStorage, waitShown, openAddSite, verifyCode, freshPages } from './flows.mjs';

let stack;
let page;
const app = freshPages({ ready: (fx) => ({ stack } = fx) });

async function openApp() {
  page = await app.openPage({ url: stack.appUrl });
}

describe('the passphrase offer after the first site', () => {
  // Connects the demo site by hand and waits for the screen that follows.
  async function connectFirstSite() {
    await openAddSite(page);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    await page.fill('#tgl-add-app-pass', stack.demo.appPassword);
    await page.click('#tgl-add-confirm-btn');
    await waitShown(page, '#tgl-add-site', false);
  }

  it('shows right after connecting; a passphrase seals the stored site list', async () => {
    await openApp();
    await connectFirstSite();
    await waitShown(page, '#tgl-set-pass');
    assert.equal(JSON.parse(await readStorage(page, 'tgl_sites')).length, 1, 'plain until the offer is answered');
    await setPassphrase(page, 'secret1');
    await waitShown(page, '#tgl-app');
    const stored = await readStorage(page, 'tgl_sites');
    assert.match(stored, /^[A-Za-z0-9+/]+=*$/, 'vault text');
    assert.doesNotMatch(stored, /demo|Basic|siteUrl/);
  });

  it('Skip opens the dashboard and the offer does not come again in the same start', async () => {
    await openApp();
    await connectFirstSite();
    await waitShown(page, '#tgl-set-pass');
    page.once('dialog', (d) => d.accept());
    await page.click('#tgl-set-pass-skip-btn');
    await waitShown(page, '#tgl-app');
    assert.equal(JSON.parse(await readStorage(page, 'tgl_sites')).length, 1);
    // Signed out and connected again as a first site: no second offer.
    await page.click('#tgl-signout');
    await waitShown(page, '#tgl-login');
    await connectFirstSite();
    const opened = await page.waitForFunction(() => ['tgl-app', 'tgl-set-pass'].find((id) => {
      const el = document.getElementById(id);
      return el && !el.hidden && !el.closest('[hidden]');
    }));
    assert.equal(await opened.jsonValue(), 'tgl-app', 'no second offer');
  });
});
