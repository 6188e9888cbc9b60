// First screen of the built page in Chromium: the welcome screen's texts, the
// one-screen rule, the page policy, and the layout at both sides of 768 px.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWebServer, launchBrowser, newAppPage, WEB_ROOT } from './harness.mjs';

// The offline worker reloads a page once after its first installation; these checks are about the page alone.
const NO_WORKER = { contextOptions: { serviceWorkers: 'block' } };
function openPage(browser, url, viewport) {
  return newAppPage(browser, url, viewport ? { ...NO_WORKER, viewport } : NO_WORKER);
}

const SCREENS = ['tgl-login', 'tgl-app', 'tgl-add-site', 'tgl-unlock', 'tgl-set-pass'];

function visibleScreens(page) {
  return page.evaluate((ids) => ids.filter((id) => {
    const el = document.getElementById(id);
    return el && getComputedStyle(el).display !== 'none';
  }), SCREENS);
}

// Shows the app shell without a site, to look at its layout alone.
async function showShell(page) {
  await page.evaluate(() => {
    document.getElementById('tgl-login').hidden = true;
    document.getElementById('tgl-app').hidden = false;
  });
}

describe('page skeleton', () => {
  let web;
  let browser;
  before(async () => {
    web = await startWebServer(WEB_ROOT);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await web?.close();
  });

  it('opens on the welcome screen with its exact texts and nothing else visible', async () => {
    const page = await openPage(browser, `${web.url}/index.html`);
    await page.waitForLoadState('load');
    const texts = await page.evaluate(() => {
      const t = (sel) => document.querySelector(sel)?.textContent.trim();
      return {
        title: document.title,
        heading: t('#tgl-login h1'),
        tagline: t('.tgl-login-tagline'),
        start: t('#tgl-get-started-btn'),
        installLabel: t('.tgl-login-install-btn'),
        blockTitle: t('.tgl-welcome-install-title'),
        blockSubtitle: t('.tgl-welcome-install-subtitle'),
        platforms: [...document.querySelectorAll('.tgl-install-platform h3')].map((h) => h.textContent),
        note: t('.tgl-install-note'),
        lang: document.documentElement.lang,
      };
    });
    assert.deepEqual(texts, {
      title: 'Tallyglass',
      heading: 'Tallyglass',
      tagline: 'Analytics dashboard for your WordPress site.',
      start: 'Add Your Site',
      installLabel: 'Install PWA',
      blockTitle: 'Install the desktop app',
      blockSubtitle: 'Native experience with offline support and auto-updates.',
      platforms: ['Linux (APT)', 'Windows', 'Linux (.deb direct)'],
      note: 'Already installed? Open Tallyglass from your application menu.',
      lang: 'en',
    });
    assert.deepEqual(await visibleScreens(page), ['tgl-login']);
    const installButtons = await page.$$eval('.tgl-install-btn', (els) => els.map((e) => getComputedStyle(e).display));
    assert.deepEqual(installButtons, ['none', 'none']);
    const logo = await page.$eval('.tgl-login-logo', (img) => {
      const r = img.getBoundingClientRect();
      return { w: r.width, h: r.height, radius: getComputedStyle(img).borderRadius, loaded: img.naturalWidth };
    });
    assert.deepEqual(logo, { w: 80, h: 80, radius: '12px', loaded: 192 });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  it('declares its policy before any script or style and admits https and loopback sites', async () => {
    const page = await openPage(browser, `${web.url}/index.html`);
    const head = await page.evaluate(() => [...document.head.children].map((el) => el.outerHTML.slice(0, 60)));
    assert.match(head[0], /charset="UTF-8"/);
    assert.match(head[1], /http-equiv="Content-Security-Policy"/);
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
    const connect = policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('connect-src'));
    // The start-up rewrite may narrow the attribute, but the parsed policy is the one shipped.
    const shipped = await (await fetch(`${web.url}/index.html`)).text();
    assert.match(shipped, /connect-src 'self' https: http:\/\/localhost:\* http:\/\/127\.0\.0\.1:\*;/);
    assert.ok(connect.startsWith("connect-src 'self'"));
    assert.doesNotMatch(shipped, /<script>|<script [^>]*>[^<]|\son[a-z]+="/);
    // Ignored inside a meta element (Chromium logs an error for it); framing is refused by default-src 'none'
    // for the page's own frames and belongs in a response header for embedders.
    assert.doesNotMatch(shipped, /frame-ancestors/);
    const scripts = await page.$$eval('body > script', (els) => els.map((s) => s.getAttribute('src')));
    assert.deepEqual(scripts, ['config.js', 'app.js', 'sw-init.js']);
    // The first screen draws no chart: the page loads Chart.js itself once that screen is up.
    await page.waitForFunction(() => typeof window.Chart === 'function');
    assert.deepEqual(await page.$$eval('head > script', (els) => els.map((s) => s.getAttribute('src'))), ['./chart.min.js']);
    await page.context().close();
  });

  it('loads its manifest from its own origin with no policy violation', async () => {
    for (const name of ['index.html', 'index-dev.html', 'index-test.html']) {
      const page = await newAppPage(browser, null, NO_WORKER);
      await page.addInitScript(() => {
        const seen = [];
        Object.defineProperty(window, '__tglTestViolations', { value: seen });
        document.addEventListener('securitypolicyviolation', (e) => seen.push(`${e.effectiveDirective} ${e.blockedURI}`));
      });
      await page.goto(`${web.url}/${name}`);
      // Asking for the manifest makes Chromium fetch it under the page's policy now.
      const cdp = await page.context().newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.equal(manifest.url, `${web.url}/manifest.json`, name);
      assert.deepEqual(manifest.errors, [], name);
      assert.equal(JSON.parse(manifest.data).name, 'Tallyglass', name);
      assert.deepEqual(await page.evaluate(() => window.__tglTestViolations), [], name);
      assert.deepEqual(page.errors.filter((e) => /manifest/i.test(e)), [], name);
      await page.context().close();
    }
  });

  it('keeps the hidden attribute stronger than class display rules', async () => {
    const page = await openPage(browser, `${web.url}/index.html`);
    const displays = await page.evaluate(() => ['tgl-loading', 'tgl-custom-dates', 'tgl-add-site', 'tgl-site-menu']
      .map((id) => getComputedStyle(document.getElementById(id)).display));
    assert.deepEqual(displays, ['none', 'none', 'none', 'none']);
    const emptyAlert = await page.$eval('#tgl-add-otp-error', (el) => getComputedStyle(el).display);
    assert.equal(emptyAlert, 'none');
    await page.context().close();
  });

  const layouts = [
    { name: 'narrow window: off-canvas navigation', width: 600, navX: -220, toggle: true, viewPad: '20px 16px' },
    { name: 'exactly 768 px: navigation column', width: 768, navX: 0, toggle: false, viewPad: '24px 28px' },
    { name: 'wide window: navigation column', width: 1280, navX: 0, toggle: false, viewPad: '24px 28px' },
  ];
  for (const c of layouts) {
    it(`lays out the app shell on a ${c.name}`, async () => {
      const page = await openPage(browser, `${web.url}/index.html`, { width: c.width, height: 700 });
      await page.waitForLoadState('load');
      await showShell(page);
      const got = await page.evaluate(() => {
        const nav = document.getElementById('tgl-nav').getBoundingClientRect();
        const scroll = document.querySelector('.tgl-main-scroll');
        const main = document.getElementById('tgl-main').getBoundingClientRect();
        const topbar = getComputedStyle(document.querySelector('.tgl-topbar'));
        return {
          navX: Math.round(nav.x),
          navW: nav.width,
          toggle: getComputedStyle(document.getElementById('tgl-menu-toggle')).display !== 'none',
          viewPad: getComputedStyle(document.getElementById('tgl-view-overview')).padding,
          mainH: main.height,
          docScrolls: document.documentElement.scrollHeight > window.innerHeight,
          scrollY: getComputedStyle(scroll).overflowY,
          topbarH: topbar.height,
          topbarZ: topbar.zIndex,
        };
      });
      assert.deepEqual(got, {
        navX: c.navX, navW: 220, toggle: c.toggle, viewPad: c.viewPad, mainH: 700,
        docScrolls: false, scrollY: 'auto', topbarH: '52px', topbarZ: '50',
      });
      await page.context().close();
    });
  }

  it('slides the drawer in over a dimmed main column on a narrow window, never on a wide one', async () => {
    for (const [width, expectOpen] of [[500, true], [1024, false]]) {
      const page = await openPage(browser, `${web.url}/index.html`, { width, height: 700 });
      await page.waitForLoadState('load');
      await showShell(page);
      // Waits for the slide (a transition where the drawer slides) to end.
      await page.evaluate(async () => {
        const nav = document.getElementById('tgl-nav');
        nav.classList.add('tgl-nav-open');
        getComputedStyle(nav).transform;
        await Promise.all(nav.getAnimations().map((a) => a.finished));
      });
      const got = await page.evaluate(() => {
        const before = getComputedStyle(document.getElementById('tgl-main'), '::before');
        return {
          navX: Math.round(document.getElementById('tgl-nav').getBoundingClientRect().x),
          navZ: getComputedStyle(document.getElementById('tgl-nav')).zIndex,
          backdrop: before.content !== 'none' && before.display !== 'none',
          backdropZ: before.zIndex,
          backdropBg: before.backgroundColor,
        };
      });
      assert.equal(got.navX, 0);
      assert.equal(got.backdrop, expectOpen, `backdrop at ${width}px`);
      if (expectOpen) {
        assert.equal(got.navZ, '100');
        assert.equal(got.backdropZ, '99');
        assert.equal(got.backdropBg, 'rgba(0, 0, 0, 0.4)');
      }
      await page.context().close();
    }
  });

  const variants = [
    { page: 'index-dev.html', title: 'Tallyglass - DEV', marker: '(DEV)' },
    { page: 'index-test.html', title: 'Tallyglass - TEST', marker: '(TEST)' },
  ];
  for (const v of variants) {
    it(`serves the ${v.marker} page without AI views or vault overlays`, async () => {
      const page = await openPage(browser, `${web.url}/${v.page}`);
      await page.waitForLoadState('load');
      const got = await page.evaluate(() => ({
        title: document.title,
        heading: document.querySelector('#tgl-login h1').textContent,
        brand: document.querySelector('.tgl-brand-name').textContent,
        ai: document.querySelectorAll('[data-view^="ai-"], [id^="tgl-view-ai-"]').length,
        overlays: ['tgl-unlock', 'tgl-set-pass'].filter((id) => document.getElementById(id)).length,
        welcomeBlock: Boolean(document.getElementById('tgl-welcome-install')),
        install: document.querySelector('.tgl-login-install-btn').textContent.trim(),
        stripe: getComputedStyle(document.body, '::before').height,
        env: window.TGL_CONFIG && window.TGL_CONFIG.env,
        policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      }));
      assert.equal(got.title, v.title);
      assert.equal(got.heading, `Tallyglass ${v.marker}`);
      assert.equal(got.brand, `Tallyglass ${v.marker}`);
      assert.equal(got.ai, 0);
      assert.equal(got.overlays, 0);
      assert.equal(got.welcomeBlock, false);
      assert.equal(got.install, 'Install App');
      assert.equal(got.stripe, '4px');
      assert.equal(got.env, v.marker === '(DEV)' ? 'development' : 'test');
      assert.match(got.policy, /^default-src 'none';/);
      assert.deepEqual(await visibleScreens(page), ['tgl-login']);
      await page.context().close();
    });
  }
});
