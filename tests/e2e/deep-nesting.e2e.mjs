// A site whose every answer is half a megabyte of padding followed by 60,000
// nested lists (about 620 kB), in headless Chromium against demo sites: the
// answer is refused in plain words as soon as it arrives, and the page stays
// usable. North Shop (seed 42) over 30 days has 2142 pageviews (2.1K).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, DEMO_NOW } from './harness.mjs';
import { freshPages, seedStorage, skipPassphrase, viewSettled, openAddSite, verifyCode } from './flows.mjs';

const HOSTILE = '{"ok":true,"data":{"pad":"' + ' '.repeat(500000) + '","pages":' + '['.repeat(60000);
const REFUSED = 'The site sent data this app cannot read: overview (nested deeper than 64 levels)';

let broken;
const app = freshPages({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });
before(async () => {
  broken = await startDemoSite({ seed: 7, siteLabel: 'Broken Shop', now: DEMO_NOW });
});
after(() => broken?.close());

const credentials = (demo) => Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');

// A page whose every answer from the broken site (plugin check, account
// sync, statistics) is the hostile text, with both sites stored and `active`
// the one it starts on.
async function pageWithBrokenSite(active) {
  const page = await app.openPage({ url: app.stack.appUrl });
  page.setDefaultTimeout(60000);
  await page.route(broken.url + '/wp-json/tgl/v1/**', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: HOSTILE });
  });
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, {
    tgl_sites: [
      { id: 'b1', label: 'Broken Shop', siteUrl: broken.url, credentials: credentials(broken) },
      { id: 'n1', label: 'North Shop', siteUrl: app.demo.url, credentials: credentials(app.demo) },
    ],
    tgl_active: active,
    tgl_period: '30d',
  });
  await skipPassphrase(page);
  return page;
}

const kpis = (page) => page.$$eval('#tgl-view-overview .tgl-kpi-value', (els) => els.map((e) => e.childNodes[0].textContent.trim()));

test('the active site sends deep nesting: its view says so plainly, and another site opens', async () => {
  const page = await pageWithBrokenSite('b1');
  await viewSettled(page, 'overview');
  assert.equal(await page.textContent('#tgl-view-overview'), REFUSED);

  await page.click('#tgl-switcher-btn');
  await viewSettled(page, 'overview', { by: () => page.click('.tgl-site-menu-item[data-id="n1"]') });
  assert.equal((await kpis(page))[0], '2.1K');
});

test('a site that is not active sends deep nesting: All Sites shows it in its row beside the good one', async () => {
  const page = await pageWithBrokenSite('n1');
  await viewSettled(page, 'overview');
  await page.click('.tgl-nav-link[data-view="sites"]');
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('#tgl-sites-table tbody tr[data-site-id]');
    return rows.length === 2 && [...rows].every((r) => r.dataset.status !== 'loading');
  });
  const rows = await page.$$eval('#tgl-sites-table tbody tr[data-site-id]', (trs) => trs.map((r) => [
    r.querySelector('.tgl-sites-label').textContent,
    r.dataset.status,
    r.querySelector('td.tgl-sites-num')?.childNodes[0].textContent.trim() || '',
    r.querySelector('.tgl-sites-error')?.textContent || '',
  ]));
  assert.deepEqual(rows, [
    ['Broken Shop', 'error', '', REFUSED],
    ['North Shop', 'ok', '2.1K', ''],
  ]);
  assert.equal(await page.textContent('#tgl-sites-table tfoot tr > :first-child'), 'Total (1 of 2 sites)');
});

test('the add-site connection test meets deep nesting: the overlay answers and stays usable', async () => {
  const page = await app.openPage({ url: app.stack.appUrl });
  page.setDefaultTimeout(60000);
  await page.route(broken.url + '/wp-json/tgl/v1/overview**', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: HOSTILE });
  });
  await openAddSite(page);
  await verifyCode(page, broken.url, broken.appCode);
  await page.fill('#tgl-add-app-pass', broken.appPassword);
  await page.click('#tgl-add-confirm-btn');
  await page.waitForFunction(() => document.getElementById('tgl-add-error').textContent !== '');
  assert.equal(await page.textContent('#tgl-add-error'), 'Could not reach the site. Please try again.');
  assert.equal(await page.isEnabled('#tgl-add-confirm-btn'), true);
});
