// The top bar's data age and the connection banner while the site is down and
// the browser stays online, in Chromium against the demo site: the age speaks
// for the figures on screen (hidden when a read failed with nothing stored,
// "Cached" with the stored answer's own time), the banner says "cached" only
// when a stored answer is shown, names host and port when two sites share a
// host, and its Retry reads the view again.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, DEMO_NOW } from './harness.mjs';
import { addDemoSite, waitShown, freshPages, openView, choosePeriod as choosePeriodIn, viewSettled } from './flows.mjs';

let stack;
let page;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

async function openWith(...sites) {
  page = await app.openPage();
  page.setDefaultTimeout(30000);
  // No refresh tick within a test: only the reads a test asks for happen.
  await page.context().addInitScript(() => { window.__tglRefreshTest = { ms: 1e9 }; });
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  for (const site of sites) await addDemoSite(page, site);
}

// The top bar's age as shown: its text, or null while it is hidden.
function waitAge(text) {
  return page.waitForFunction((want) => {
    const el = document.getElementById('tgl-data-age');
    return (el.hidden ? null : el.textContent) === want;
  }, text);
}

// The site-down banner's message, without its button.
const bannerText = () => page.$eval('#tgl-banner-site-down', (el) => el.querySelector('span').textContent);

const choosePeriod = (period) => choosePeriodIn(page, period);

// Every stored answer now reads as fetched 3 h 1 min ago.
function ageStore() {
  return page.evaluate(() => {
    for (const key of Object.keys(localStorage).filter((k) => k.startsWith('tgl_dc_'))) {
      const rec = JSON.parse(localStorage.getItem(key));
      rec.ts = Date.now() - (3 * 3600 + 60) * 1000;
      localStorage.setItem(key, JSON.stringify(rec));
    }
  });
}

describe('data age and banner with the site down', () => {
  // view, and the text its container shows when its read fails with nothing stored.
  const views = [
    ['overview', 'Could not load data'],
    ['pages', 'Could not load data'],
    ['referrers', 'Could not load data'],
    ['campaigns', 'Could not load data'],
    ['user-flow', 'Could not load data'],
    ['heatmap', 'Could not load heatmap data'],
  ];

  test('every view with figures: hidden without a stored answer, "Cached" with one, live again after Retry', async () => {
    await openWith(stack.demo);
    for (const [view, failed] of views) {
      await openView(page, view);
      await waitAge('Updated just now');
      await ageStore();
      stack.demo.setSwitches({ down: true });

      // Nothing stored for 7 days: an error, no age, a banner that promises nothing cached.
      await choosePeriod('7d');
      await page.waitForFunction((v) => document.getElementById('tgl-view-' + v).textContent.includes('Could not load'), view);
      await waitAge(null);
      await waitShown(page, '#tgl-banner-site-down');
      assert.equal(await bannerText(), 'Can\u2019t reach 127.0.0.1.', view);
      assert.ok((await page.textContent(`#tgl-view-${view}`)).includes(failed), view);

      // 30 days are stored: shown with their own time, and the banner says so.
      await choosePeriod('30d');
      await waitAge('Cached 3 h ago');
      assert.equal(await page.$eval('#tgl-data-age', (el) => el.dataset.cached), 'true', view);
      assert.equal(await bannerText(), 'Can\u2019t reach 127.0.0.1. Showing cached data.', view);

      // The site answers again: Retry reads it.
      stack.demo.resetSwitches();
      const before = stack.demo.requests.length;
      await viewSettled(page, view, { by: () => page.click('#tgl-banner-retry') });
      await waitAge('Updated just now');
      await waitShown(page, '#tgl-banner-site-down', false);
      assert.ok(stack.demo.requests.length > before, `${view}: Retry read the site`);
      assert.equal(await page.$eval('#tgl-data-age', (el) => el.dataset.cached), 'false', view);
    }
  });

  test('two sites on one host: the banner names host and port', async () => {
    const second = await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW });
    try {
      await openWith(stack.demo, second);
      const port = new URL(second.url).port;
      second.setSwitches({ down: true });
      await choosePeriod('7d');
      await waitShown(page, '#tgl-banner-site-down');
      assert.equal(await bannerText(), `Can\u2019t reach 127.0.0.1:${port}.`);
    } finally {
      await app.closePage();
      await second.close();
    }
  });
});
