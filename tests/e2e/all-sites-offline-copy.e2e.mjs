// All Sites with the offline worker in control (the other All Sites tests
// block it): the worker answers a read the site dropped from the copy it
// kept, so a site that stopped answering must still be marked in its own
// row, and left out of the total, however its figures reached the page.
// Figures at DEMO_NOW over 30 days: North Shop (seed 42) 2142 pageviews,
// South Blog (seed 7) 2265.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, startDemoSite, DEMO_NOW } from './harness.mjs';
import { firstVisit, seedStorage, skipPassphrase, waitShown, openView, choosePeriod } from './flows.mjs';

let stack;
let south;

after(async () => {
  await south?.close();
  await stack?.close();
});

const credentialsOf = (demo) => Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
const record = (id, label, demo) => ({ id, label, siteUrl: demo.url, credentials: credentialsOf(demo) });

// Per row: label, status, first figure.
const table = (page) => page.$$eval('#tgl-sites-table tbody tr[data-site-id]', (rows) => rows.map((r) => [
  r.querySelector('.tgl-sites-label').textContent,
  r.dataset.status,
  r.querySelector('td.tgl-sites-num')?.childNodes[0].textContent.trim() || '',
]));
const totalLabel = (page) => page.textContent('#tgl-sites-table tfoot tr > *');

test('a site that stopped answering is marked in its row even when the offline worker answers for it', async () => {
  stack = await startStack({ demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW } });
  south = await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW });
  const north = stack.demo;
  const { page } = await firstVisit(stack.browser, stack.appUrl);
  page.setDefaultTimeout(60000);
  await seedStorage(page, { tgl_sites: [record('n', 'North Shop', north), record('s', 'South Blog', south)], tgl_active: 'n' });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await page.waitForSelector('#tgl-view-overview .tgl-kpi-delta');
  assert.equal(await page.evaluate(() => Boolean(navigator.serviceWorker.controller)), true, 'the worker controls the page');
  await openView(page, 'sites');
  assert.deepEqual(await table(page), [['North Shop', 'ok', '2.1K'], ['South Blog', 'ok', '2.3K']]);

  north.setSwitches({ down: true });
  // A period the worker holds no copy of: the overview finds the site down.
  await openView(page, 'overview');
  await choosePeriod(page, '7d');
  await waitShown(page, '#tgl-banner-site-down');
  await choosePeriod(page, '30d');
  await openView(page, 'sites');
  const rows = await table(page);
  assert.deepEqual(rows[1], ['South Blog', 'ok', '2.3K'], 'the healthy site stands as read');
  assert.deepEqual(rows[0], ['North Shop', 'error', '2.1K'], 'the site that dropped every read is marked, its kept figures shown');
  assert.equal(await totalLabel(page), 'Total (1 of 2 sites)');
  await page.context().close();
});
