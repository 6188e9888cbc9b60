// The plugin check in a browser deployment: version badge, first-visit memory,
// cache purge and a single reload on a new plugin version, and the environment
// message when the plugin names another app host.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { RELEASE } from './harness.mjs';
import { seedStorage, skipPassphrase, readStorage, waitShown, freshPages } from './flows.mjs';

let stack;
let page;
const app = freshPages({ ready: (fx) => ({ stack } = fx) });

// The check's reload starts by listing the caches to purge, in the same
// turn that writes the badge; counting the listings (across reloads) tells
// whether a page that shows its badge has taken that branch, without
// waiting to see whether a reload follows.
function countCacheListings() {
  const list = CacheStorage.prototype.keys;
  CacheStorage.prototype.keys = function keys(...args) {
    sessionStorage.setItem('tgl-test-listings', String(Number(sessionStorage.getItem('tgl-test-listings') || 0) + 1));
    return list.apply(this, args);
  };
}

// Worker-free pages: its own first-install reload would blur the count of reloads made by the check.
async function openApp() {
  page = await app.openPage();
  await page.addInitScript(countCacheListings);
  let loads = 0;
  page.on('load', () => { loads++; });
  await page.goto(stack.appUrl);
  return { loads: () => loads };
}

const purgesStarted = async () => Number(await page.evaluate(() => sessionStorage.getItem('tgl-test-listings') || 0));

// The badge is written in the same turn as the decision to reload or not.
async function badgeShows(version) {
  await page.waitForFunction((want) => document.getElementById('tgl-plugin-version').textContent === want, 'v' + version);
}

const SITE_ID = 'demo1';

// The site's account list already names the stored site, so account sync asks
// nothing: a sync question open in the page while the check reloads it holds
// the reload up.
async function syncListMatches() {
  const { url, user, appPassword } = stack.demo;
  const res = await fetch(url + '/wp-json/tgl/v1/user-settings', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Basic ' + Buffer.from(`${user}:${appPassword}`).toString('base64') },
    body: JSON.stringify({ sites: [{ id: SITE_ID, label: 'Demo', siteUrl: url, appUrl: '' }] }),
  });
  assert.equal(res.status, 200);
}

// The site stored as a user who added it earlier would have it; `extra` adds further stored keys.
async function seedSite(extra = {}) {
  const { url, user, appPassword } = stack.demo;
  await syncListMatches();
  await seedStorage(page, {
    tgl_sites: [{ id: SITE_ID, label: 'Demo', siteUrl: url, credentials: Buffer.from(`${user}:${appPassword}`).toString('base64') }],
    tgl_active: SITE_ID,
    ...extra,
  });
}

// The check runs when the dashboard opens at start, so start with the demo site stored.
async function startDashboard() {
  await seedSite();
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
}

async function cacheNames() {
  return page.evaluate(() => caches.keys());
}

describe('plugin check in a browser', () => {
  it('first visit shows the badge and stores the version without reloading', async () => {
    const counter = await openApp();
    await startDashboard();
    const id = SITE_ID;
    await page.waitForFunction((k) => localStorage.getItem(k) !== null, 'tgl_pv_' + id);
    assert.equal(await readStorage(page, 'tgl_pv_' + id), RELEASE.version);
    assert.equal(await page.textContent('#tgl-plugin-version'), 'v' + RELEASE.version);
    const compat = JSON.parse(await readStorage(page, 'tgl_compat_' + id));
    assert.deepEqual(Object.keys(compat), ['status', 'pluginVersion', 'appVersion', 'timestamp']);
    assert.deepEqual([compat.status, compat.pluginVersion, compat.appVersion], ['ok', RELEASE.version, null]);
    assert.equal(await page.$('#tgl-compat-banner'), null);
    assert.equal(await purgesStarted(), 0, 'no purge, so no reload');
    assert.equal(counter.loads(), 2, 'the first load and the one that starts on the seeded site, none by the check');
  });

  it('a new plugin version purges the app caches and reloads exactly once', async () => {
    const counter = await openApp();
    await startDashboard();
    const id = SITE_ID;
    await page.waitForFunction(([k, v]) => localStorage.getItem(k) === v, ['tgl_pv_' + id, RELEASE.version]);
    await page.evaluate(async () => {
      for (const name of ['tgl-2-4-27', 'tgl-v2-4-19', 'other-app']) {
        const cache = await caches.open(name);
        await cache.put('/marker', new Response('x'));
      }
    });

    stack.demo.setSwitches({ version: '9.9.9' });
    // A reload by the user is a new start, which offers the passphrase again.
    await page.reload();
    // Skipping opens the dashboard, whose check reloads the page: the wait
    // for that load is in place before the click that leads to it, and
    // nothing waits for the overlay to close, which the reload may undo.
    const checkReload = page.waitForEvent('load');
    await waitShown(page, '#tgl-set-pass');
    page.once('dialog', (d) => d.accept());
    await page.click('#tgl-set-pass-skip-btn');
    await checkReload;
    // The check's reload continues the same start: the offer was answered,
    // so the dashboard opens without asking again.
    const opened = await page.waitForFunction(() => ['tgl-app', 'tgl-set-pass'].find((id) => {
      const el = document.getElementById(id);
      return el && !el.hidden && !el.closest('[hidden]');
    }));
    assert.equal(await opened.jsonValue(), 'tgl-app', 'no second passphrase offer');
    await badgeShows('9.9.9');
    assert.equal(await readStorage(page, 'tgl_pv_' + id), '9.9.9');
    assert.equal(await purgesStarted(), 1, 'one purge: the reloaded page kept its place');
    assert.deepEqual(await cacheNames(), ['other-app']);
    assert.equal(counter.loads(), 4, 'the first load, the seeded start, the test reload and one reload by the check');
  });

  it('a site whose version changes on every read reloads the page once, then shows the changing-versions banner', async () => {
    await openApp();
    stack.demo.setSwitches({ flipVersions: ['2.4.20', '2.4.27'] });
    // A visit yesterday saw another version, so the first read of this start reloads.
    await seedSite({ tgl_pv_demo1: '2.4.19' });
    const navigations = [];
    let secondNavigation;
    const twice = new Promise((resolve) => { secondNavigation = resolve; });
    page.on('framenavigated', (frame) => {
      if (frame !== page.mainFrame()) return;
      navigations.push(new URL(frame.url()).pathname);
      if (navigations.length === 2) secondNavigation('moved twice');
    });
    const checkReload = page.waitForEvent('load');
    await waitShown(page, '#tgl-set-pass');
    page.once('dialog', (d) => d.accept());
    await page.click('#tgl-set-pass-skip-btn');
    await checkReload;
    const banner = page.waitForFunction(() => document.querySelector('#tgl-compat-banner .tgl-compat-message')?.textContent)
      .then((text) => text.jsonValue());
    // Either the banner shows or the page moves a second time, whichever comes first.
    assert.equal(await Promise.race([banner, twice]),
      'The site reports changing plugin versions (v2.4.20, now v2.4.27). The app stays as it is until its next start.');
    assert.deepEqual(navigations, ['/index.html']);
    await waitShown(page, '#tgl-app');
    assert.equal(await page.textContent('#tgl-plugin-version'), 'v2.4.27');
    assert.equal(await readStorage(page, 'tgl_pv_' + SITE_ID), '2.4.20');
    assert.equal(JSON.parse(await readStorage(page, 'tgl_compat_' + SITE_ID)).status, 'versionChanging');
    assert.equal(await purgesStarted(), 1, 'one purge, by the one reload');
  });

  const envCases = [
    ['another host', 'https://staging-app.example.com/app/', 'staging', true],
    ['the same host on another port', 'http://127.0.0.1:1/app/', 'staging', false],
  ];
  for (const [name, appUrl, env, mismatch] of envCases) {
    it(`an app_url on ${name} ${mismatch ? 'shows' : 'does not show'} the environment message`, async () => {
      stack.demo.setSwitches({ appUrl, env });
      await openApp();
      await startDashboard();
      const id = SITE_ID;
      await page.waitForFunction((k) => localStorage.getItem(k) !== null, 'tgl_compat_' + id);
      const status = JSON.parse(await readStorage(page, 'tgl_compat_' + id)).status;
      assert.equal(status, mismatch ? 'envMismatch' : 'ok');
      if (!mismatch) {
        assert.equal(await page.$('#tgl-compat-banner'), null);
        return;
      }
      const banner = await page.evaluate(() => {
        const el = document.getElementById('tgl-compat-banner');
        return {
          first: document.body.firstElementChild === el,
          text: el.querySelector('.tgl-compat-message').textContent,
          icon: el.querySelector('.tgl-compat-icon').textContent,
          position: getComputedStyle(el).position,
          z: getComputedStyle(el).zIndex,
          // The banner shortens the app shell rather than pushing its bottom out of the window.
          mainFits: document.getElementById('tgl-main').getBoundingClientRect().bottom <= window.innerHeight,
        };
      });
      assert.deepEqual(banner, {
        first: true,
        text: `This is a ${env} site. For best compatibility, use the matching ${env} app at ${appUrl}.`,
        icon: '\u26A0',
        position: 'sticky',
        z: '999',
        mainFits: true,
      });
      await page.click('#tgl-switcher-btn');
      assert.equal(await page.locator('#tgl-site-menu .tgl-site-compat-warn').count(), 1);
      await page.click('#tgl-compat-dismiss');
      assert.equal(await page.$('#tgl-compat-banner'), null);
    });
  }
});
