// Account sync at start against three demo sites on their own ports: sites it
// removes come back with Undo, an offer answered "no" stays answered, the
// setting that turns it off, and site text cut before it enters a question;
// and the add-site probe's own period.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, DEMO_NOW } from './harness.mjs';
import {
  freshPages, answerDialogs, seedStorage, readStorage, waitShown, addDemoSite, openAddSite, verifyCode,
} from './flows.mjs';

const extra = [];
const fx = freshPages({
  demo: { seed: 42, siteLabel: 'North Shop', now: DEMO_NOW },
  // The sites' stored lists and request logs start empty in every test.
  afterEach: () => Promise.all(demos().map(resetDemo)),
});

after(async () => {
  await Promise.all(extra.map((d) => d.close()));
});

function demos() {
  return [fx.demo, ...extra].filter(Boolean);
}

async function resetDemo(demo) {
  const res = await fetch(demo.url + '/__demo/reset', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  assert.equal(res.status, 200);
}

// North (the active site), South and East.
async function threeSites() {
  if (!extra.length) {
    extra.push(await startDemoSite({ seed: 7, siteLabel: 'South Blog', now: DEMO_NOW }));
    extra.push(await startDemoSite({ seed: 99, siteLabel: 'East Store', now: DEMO_NOW }));
  }
  return demos();
}

const credentials = (d) => Buffer.from(`${d.user}:${d.appPassword}`).toString('base64');
const record = (d, i) => ({ id: 's' + (i + 1), label: d.siteLabel, siteUrl: d.url, credentials: credentials(d) });

async function postSiteList(demo, sites) {
  const res = await fetch(demo.url + '/wp-json/tgl/v1/user-settings', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Basic ' + credentials(demo) },
    body: JSON.stringify({ sites }),
  });
  assert.equal(res.status, 200);
}

const WARNING = 'Without encryption, your credentials are stored as plain text. Continue?';
const KEPT = 'Account sync keeps your site list (names and addresses, never passwords) on each connected site.';
const localOffer = (names) => 'The following sites are on this device but not in your account sync:\n\n' +
  names.map((n) => '\u2022 ' + n).join('\n') + '\n\nAdd them to sync?\n\n' + KEPT;
const REMOVE_LOCAL = 'Remove them from this device instead?\n\n' +
  'Their passwords and notes go with them. Until you close the app, "Undo" brings them back.';

// A fresh page whose every document records the user-settings requests it
// sends (method and address), before anything of the app runs.
async function openRecordingPage() {
  const page = await fx.openPage();
  page.setDefaultTimeout(60000);
  await page.addInitScript(() => {
    const sent = [];
    Object.defineProperty(window, '__tglSyncRequests', { value: sent });
    const send = window.fetch;
    window.fetch = function recordedFetch(input, init) {
      const url = String(input && input.url ? input.url : input);
      if (url.includes('/wp-json/tgl/v1/user-settings')) sent.push(((init && init.method) || 'GET') + ' ' + url);
      return send.call(this, input, init);
    };
  });
  await page.goto(fx.stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  return page;
}

// Starts the app (again) on what storage holds: the plain-storage warning is
// answered by the dialogs' queue, and the start's sync has asked all it will.
async function start(page, dialogs, items = null) {
  if (items) await seedStorage(page, items);
  else await page.reload({ waitUntil: 'domcontentloaded' });
  await waitShown(page, '#tgl-set-pass');
  await page.click('#tgl-set-pass-skip-btn');
  await page.waitForFunction(() => document.documentElement.dataset.tglAccountSync === 'done');
}

const storedSites = async (page) => JSON.parse(await readStorage(page, 'tgl_sites'));
const menuIds = (page) => page.$$eval('.tgl-site-menu-item', (rows) => rows.map((r) => r.dataset.id));
const syncRequests = (page) => page.evaluate(() => [...window.__tglSyncRequests]);

test('Cancel then Enter removes the other sites; Undo brings them back with credentials and notes', async () => {
  const sites = (await threeSites()).map(record);
  const notes = JSON.stringify([{ id: 'n1', date: '2025-03-01', text: 'Spring sale' }]);
  const page = await openRecordingPage();
  const dialogs = answerDialogs(page, [true, false, true]);
  await start(page, dialogs, { tgl_sites: sites, tgl_active: 's1', tgl_notes_s2: notes });

  assert.deepEqual(dialogs.seen, [WARNING, localOffer(['North Shop', 'South Blog', 'East Store']), REMOVE_LOCAL]);
  await waitShown(page, '#tgl-sync-undo');
  assert.equal(await page.textContent('#tgl-sync-undo-text'), 'Removed 2 sites from this device.');
  assert.deepEqual(await storedSites(page), [sites[0]]);
  assert.equal(await readStorage(page, 'tgl_notes_s2'), null);
  assert.deepEqual(await menuIds(page), ['s1']);

  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await waitShown(page, '#tgl-sync-undo', false);
  assert.deepEqual(await storedSites(page), sites);
  assert.equal(await readStorage(page, 'tgl_notes_s2'), notes);
  assert.deepEqual(await menuIds(page), ['s1', 's2', 's3']);
  assert.equal(await readStorage(page, 'tgl_active'), 's1');
  assert.equal(dialogs.seen.length, 3, 'Undo asks nothing');
});

test('an offer answered "no" is not put again at the next start for the same sites, and is for other sites', async () => {
  const sites = (await threeSites()).map(record);
  const page = await openRecordingPage();
  const dialogs = answerDialogs(page, [true, false, false]);
  await start(page, dialogs, { tgl_sites: sites, tgl_active: 's1' });
  assert.deepEqual(dialogs.seen, [WARNING, localOffer(['North Shop', 'South Blog', 'East Store']), 'Remove them from this device instead?\n\n' +
    'Their passwords and notes go with them. Until you close the app, "Undo" brings them back.']);
  assert.deepEqual(await storedSites(page), sites);

  dialogs.seen.length = 0;
  dialogs.push(true);
  await start(page, dialogs);
  assert.deepEqual(dialogs.seen, [WARNING]);
  assert.deepEqual(await syncRequests(page), ['GET ' + fx.demo.url + '/wp-json/tgl/v1/user-settings'], 'read, nothing pushed');
  assert.deepEqual(await storedSites(page), sites);

  // Without East the set is another one: asked again.
  dialogs.seen.length = 0;
  dialogs.push(true, false, false);
  await start(page, dialogs, { tgl_sites: sites.slice(0, 2) });
  assert.deepEqual(dialogs.seen.slice(0, 2), [WARNING, localOffer(['North Shop', 'South Blog'])]);
});

test('account sync turned off asks nothing and neither reads nor pushes the site list', async () => {
  const sites = (await threeSites()).map(record);
  // The account lists this device's sites: a start with sync on asks nothing and pushes.
  await postSiteList(fx.demo, sites.map(({ credentials: _, ...s }) => ({ ...s, appUrl: '' })));
  const page = await openRecordingPage();
  const dialogs = answerDialogs(page, [true]);
  await start(page, dialogs, { tgl_sites: sites, tgl_active: 's1' });
  assert.equal(await page.isChecked('#tgl-account-sync-toggle'), true, 'on by default');
  assert.equal((await syncRequests(page))[0], 'GET ' + fx.demo.url + '/wp-json/tgl/v1/user-settings');

  await page.uncheck('#tgl-account-sync-toggle');
  assert.equal(await readStorage(page, 'tgl_account_sync'), 'off');
  // With sync on, the next start would now ask about all three.
  await resetDemo(fx.demo);
  dialogs.seen.length = 0;
  dialogs.push(true);
  await start(page, dialogs);
  assert.deepEqual(dialogs.seen, [WARNING]);
  assert.deepEqual(await syncRequests(page), []);
  assert.equal(await page.isChecked('#tgl-account-sync-toggle'), false);
  assert.deepEqual(await storedSites(page), sites);
});

test('offered sites with 330 kB labels make a short question; a look-alike name is called out', async () => {
  const north = fx.demo;
  const own = { id: 's1', label: 'North Shop', siteUrl: north.url, appUrl: '' };
  const lookAlike = { id: 'r0', label: 'North Shop', siteUrl: 'https://north-shop.example', appUrl: '' };
  const huge = Array.from({ length: 10 }, (_, i) => ({
    id: 'h' + i, label: 'Shop ' + i + '\n' + 'x'.repeat(330 * 1024), siteUrl: `https://h${i}.example`, appUrl: '',
  }));
  const page = await openRecordingPage();
  await page.route(north.url + '/wp-json/tgl/v1/user-settings', (route) => (route.request().method() === 'GET'
    ? route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, data: { sites: [own, lookAlike, ...huge] } }) })
    : route.continue()));
  const dialogs = answerDialogs(page, [true, false, false]);
  await start(page, dialogs, { tgl_sites: [record(north, 0)], tgl_active: 's1' });

  const offer = 'The following 11 sites are linked to your account but not yet on this device:\n\n' +
    '\u2022 \u201cNorth Shop\u201d (north-shop.example) has the same name as a site you have\n' +
    Array.from({ length: 9 }, (_, i) => `\u2022 https://h${i}.example`).join('\n') + '\nand 1 more\n\n' +
    'Add them to this device?\n\nThey come without passwords: the app reads none of them until you sign in to it. ' + KEPT;
  assert.equal(dialogs.seen[1], offer);
  assert.ok(offer.length < 1000, String(offer.length));
  assert.deepEqual(await storedSites(page), [record(north, 0)]);
});

test('the add-site connection test asks for its own week, without the custom dates in use', async () => {
  const page = await fx.openPage({ url: fx.stack.appUrl });
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, { tgl_period: 'custom', tgl_date_from: '2025-02-01', tgl_date_to: '2025-02-10' });
  await addDemoSite(page, fx.demo);
  const overviews = fx.demo.requests.filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/overview'));
  assert.deepEqual(overviews[0].query, { period: '7d' });
  // The dashboard then reads the period in use.
  assert.deepEqual(overviews[1].query, { period: 'custom', date_from: '2025-02-01', date_to: '2025-02-10' });
});

test('the add-site question about another address shows that address cut short', async () => {
  const named = 'https://elsewhere.example/' + 'p'.repeat(1500);
  fx.demo.setSwitches({ otpSiteUrl: named });
  const page = await fx.openPage({ url: fx.stack.appUrl });
  const dialogs = answerDialogs(page, [false]);
  await openAddSite(page);
  await verifyCode(page, fx.demo.url, fx.demo.appCode);
  assert.deepEqual(dialogs.seen, ['The site gives its address as\nhttps://elsewhere.example/' + 'p'.repeat(73) + '\u2026\n' +
    'not ' + fx.demo.url + ' as typed.\n\nConnect to https://elsewhere.example and send your Application Password there?']);
  assert.equal(await page.textContent('#tgl-add-otp-error'), 'Not connected: the site gave another address than the one you typed.');
});
