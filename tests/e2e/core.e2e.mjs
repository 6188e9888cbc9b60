// Start-up, vault, add-site flow, connection states and the site registry,
// in headless Chromium against the demo site.
import { describe, test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDemoSite, recordParsedAnswers, answerParsed } from './harness.mjs';
import {
  seedStorage, readStorage, answerDialogs, isShown, waitShown, openAddSite, verifyCode, connect,
  addDemoSite, skipPassphrase, setPassphrase, unlock, freshPages, viewSettled, choosePeriod,
} from './flows.mjs';
import { SITE_LABEL, hostileText } from '../../tools/demo-site/log.mjs';

let stack;
let page;
const extraSites = [];

const app = freshPages({
  afterEach: () => postSiteList(stack.demo, []),
  ready: (fx) => ({ stack } = fx),
});

after(async () => {
  for (const s of extraSites) await s.close();
});

// The offline worker reloads a fresh page once it first takes control, which
// would race every flow here; these tests are about the page itself.
async function openApp() {
  page = await app.openPage();
  await recordParsedAnswers(page);
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  return page;
}

function basic(demo) {
  return 'Basic ' + Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
}

async function postSiteList(demo, sites) {
  const res = await fetch(demo.url + '/wp-json/tgl/v1/user-settings', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: basic(demo) },
    body: JSON.stringify({ sites }),
  });
  assert.equal(res.status, 200);
}

const storedSites = async () => JSON.parse(await readStorage(page, 'tgl_sites'));
const overviewText = () => page.textContent('#tgl-view-overview');
const errorOf = (id) => page.textContent(id);

// Resolves with the site's answer to the next push of the site list; armed
// before the step that pushes, since a push is not awaited by the page.
function nextPush(demo) {
  return page.waitForResponse((res) => res.request().method() === 'POST' &&
    res.url() === demo.url + '/wp-json/tgl/v1/user-settings');
}

async function reloadApp() {
  await page.reload({ waitUntil: 'domcontentloaded' });
}

// Runs the action (a site switched or removed) and waits for the overview's
// new drawing, its top lists and deltas included.
const overviewRedrawnBy = (action) => viewSettled(page, 'overview', { by: action });

// Leaves the in-memory cache behind by changing the period and coming back,
// so the next overview read has to go to the network.
async function rereadOverview(period = '30d') {
  await choosePeriod(page, '7d');
  await choosePeriod(page, period);
}

describe('start-up and adding a site', () => {
  test('first start shows the welcome screen and nothing else', async () => {
    await openApp();
    assert.equal(await isShown(page, '#tgl-login'), true);
    for (const id of ['#tgl-app', '#tgl-add-site', '#tgl-unlock', '#tgl-set-pass']) {
      assert.equal(await isShown(page, id), false, id);
    }
    assert.equal(await page.evaluate(() => localStorage.length), 0);
  });

  test('connecting the demo site stores the plugin\'s address and opens the dashboard', async () => {
    await openApp();
    const typed = stack.demo.url.replace('127.0.0.1', 'localhost') + '/';
    const pushedNow = nextPush(stack.demo);
    const dialogs = answerDialogs(page, [true]);
    await addDemoSite(page, stack.demo, { url: typed, code: stack.demo.appCode.replace(/(\d{3})/, '$1 ') });
    dialogs.stop();
    // Another origin than the typed one is used once the user has accepted it.
    assert.deepEqual(dialogs.seen, [`The site gives its address as\n${stack.demo.url}\nnot ${typed.replace(/\/$/, '')} as typed.\n\n`
      + `Connect to ${stack.demo.url} and send your Application Password there?`]);
    const [site] = await storedSites();
    assert.equal(site.siteUrl, stack.demo.url, 'site_url from the plugin, not the typed address');
    assert.equal(site.label, SITE_LABEL);
    assert.equal(Buffer.from(site.credentials, 'base64').toString(), `${stack.demo.user}:${stack.demo.appPassword}`);
    assert.equal(await readStorage(page, 'tgl_active'), site.id);
    assert.equal(await page.textContent('#tgl-active-label'), SITE_LABEL);
    assert.equal(await page.locator('#tgl-view-overview .tgl-empty').count(), 0);
    assert.ok((await overviewText()).trim().length > 0, 'overview drawn');
    const otp = stack.demo.requests.filter((r) => r.path.endsWith('/verify-otp'));
    assert.ok(otp.length > 0 && otp.every((r) => !r.headers.authorization), 'verification sends no credentials');
    assert.equal((await pushedNow).status(), 200);
    const pushed = stack.demo.storedSites;
    assert.deepEqual(pushed.map((s) => s.siteUrl), [stack.demo.url]);
    assert.ok(!JSON.stringify(pushed).includes('credentials'));
  });

  test('step 1 refuses bad input and shows the plugin\'s message as text', async () => {
    await openApp();
    await openAddSite(page);
    const hostile = '<img src=x onerror="window.__pwned=1"> "code" expired';
    const cases = [
      ['bare host name', stack.demo.url.replace('http://', ''), stack.demo.appCode, {}, 'Please enter a valid URL (including https://).'],
      ['five digits', stack.demo.url, '12345', {}, 'Please enter the 6-digit code from your profile.'],
      ['seven digits', stack.demo.url, '1234567', {}, 'Please enter the 6-digit code from your profile.'],
      ['wrong code', stack.demo.url, stack.demo.appCode === '000000' ? '111111' : '000000', {},
        'Invalid app code. Check the six digits under Profile → Tallyglass App.'],
      ['hostile plugin message', stack.demo.url, stack.demo.appCode === '999999' ? '999998' : '999999', { otpMessage: hostile }, hostile],
      ['body that is not JSON', stack.demo.url, stack.demo.appCode, { nonJson: true, only: 'verify-otp' }, /JSON/],
      ['site down', stack.demo.url, stack.demo.appCode, { down: true, only: 'verify-otp' }, /fetch/i],
      // The address the password would go to: only an absolute http(s) one, never asked about.
      ...[['script address', 'javascript:alert(1)'], ['protocol-relative address', '//evil.example'],
        ['ftp address', 'ftp://evil.example/'], ['relative path', '/wp'], ['no address', null]]
        .map(([name, named]) => [name, stack.demo.url, stack.demo.appCode, { otpSiteUrl: named },
          'The site did not give a web address (http or https) for itself.']),
    ];
    for (const [name, url, code, switches, expected] of cases) {
      stack.demo.resetSwitches();
      stack.demo.setSwitches(switches);
      await verifyCode(page, url, code);
      const text = await errorOf('#tgl-add-otp-error');
      if (expected instanceof RegExp) assert.match(text, expected, name);
      else assert.equal(text, expected, name);
      assert.equal(await page.isEnabled('#tgl-add-verify-btn'), true, name);
      assert.equal(await page.textContent('#tgl-add-verify-btn'), 'Verify Code', name);
      assert.equal(await isShown(page, '#tgl-add-step-2'), false, name);
    }
    assert.equal(await page.locator('#tgl-add-otp-error img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('a site that names another origin is asked about, and refused unless accepted', async () => {
    await openApp();
    await openAddSite(page);
    const elsewhere = stack.demo.url.replace('127.0.0.1', 'localhost');
    stack.demo.setSwitches({ otpSiteUrl: elsewhere });
    const question = `The site gives its address as\n${elsewhere}\nnot ${stack.demo.url} as typed.\n\n`
      + `Connect to ${elsewhere} and send your Application Password there?`;
    const dialogs = answerDialogs(page, [false, true]);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    assert.equal(await errorOf('#tgl-add-otp-error'), 'Not connected: the site gave another address than the one you typed.');
    assert.equal(await isShown(page, '#tgl-add-step-2'), false);
    assert.equal(await page.isEnabled('#tgl-add-verify-btn'), true);

    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    assert.deepEqual(dialogs.seen, [question, question]);
    assert.equal(await page.inputValue('#tgl-add-site-label'), elsewhere);
    await connect(page, stack.demo.appPassword);
    assert.equal(await errorOf('#tgl-add-error'), '');
    assert.deepEqual((await storedSites()).map((s) => s.siteUrl), [elsewhere]);
    dialogs.stop();
  });

  test('step 2: wrong password, unreachable site, then the right password', async () => {
    await openApp();
    await openAddSite(page);
    await verifyCode(page, stack.demo.url, stack.demo.appCode);
    assert.equal(await page.inputValue('#tgl-add-site-label'), stack.demo.url);
    assert.equal(await page.inputValue('#tgl-add-username'), stack.demo.user);

    await page.click('#tgl-add-confirm-btn');
    assert.equal(await errorOf('#tgl-add-error'), 'Application Password is required.');

    await connect(page, 'wrong pass word');
    assert.equal(await errorOf('#tgl-add-error'), 'Authentication failed. Check your Application Password.');
    assert.equal(await page.isEnabled('#tgl-add-confirm-btn'), true);

    stack.demo.setSwitches({ down: true, only: 'overview' });
    await connect(page, stack.demo.appPassword);
    assert.equal(await errorOf('#tgl-add-error'), 'Could not reach the site. Please try again.');
    assert.equal(await readStorage(page, 'tgl_sites'), null, 'nothing stored after failures');
    stack.demo.resetSwitches();

    await connect(page, `  ${stack.demo.appPassword}  `);
    await waitShown(page, '#tgl-app');
    assert.equal((await storedSites()).length, 1);

    // Reopening starts from a clean step 1 with both buttons usable.
    await openAddSite(page);
    assert.equal(await isShown(page, '#tgl-add-step-1'), true);
    assert.equal(await page.inputValue('#tgl-add-site-url'), '');
    assert.equal(await page.isEnabled('#tgl-add-verify-btn'), true);
    await page.click('#tgl-add-cancel-btn');
    await waitShown(page, '#tgl-app');
  });
});

describe('vault', () => {
  test('next start offers a passphrase; after setting one a reload asks to unlock', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    const plain = await readStorage(page, 'tgl_sites');
    await reloadApp();
    await waitShown(page, '#tgl-set-pass');
    assert.equal(await isShown(page, '#tgl-app'), false);

    const checks = [
      ['', '', 'Please enter a passphrase.'],
      ['secret1', 'secret2', 'Passphrases do not match.'],
      ['12345', '12345', 'Passphrase must be at least 6 characters.'],
    ];
    for (const [one, two, message] of checks) {
      await page.fill('#tgl-set-pass-1', one);
      await page.fill('#tgl-set-pass-2', two);
      await page.click('#tgl-set-pass-btn');
      assert.equal(await errorOf('#tgl-set-pass-error'), message);
    }
    const passphrase = ' six ch ';
    await setPassphrase(page, passphrase);
    await waitShown(page, '#tgl-app');
    const vault = await readStorage(page, 'tgl_sites');
    assert.notEqual(vault, plain);
    assert.ok(!vault.startsWith('[') && !vault.includes(stack.demo.user));

    await reloadApp();
    await unlock(page, passphrase.trim());
    assert.equal(await errorOf('#tgl-unlock-error'), 'Incorrect passphrase. Please try again.');
    await unlock(page, passphrase);
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');
    assert.equal(await page.textContent('#tgl-active-label'), SITE_LABEL);
    assert.equal(await page.locator('#tgl-view-overview .tgl-empty').count(), 0);
  });

  test('a second tab: a vault set in one locks the other, which opens it and keeps it sealed', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    const first = page;
    const second = await first.context().newPage();
    const secondErrors = [];
    second.on('pageerror', (err) => secondErrors.push(String(err)));
    await second.goto(stack.appUrl);
    await setPassphrase(second, 'secret1');
    await waitShown(second, '#tgl-app');

    // The first tab holds no passphrase for the new vault text: it asks for one.
    await waitShown(first, '#tgl-unlock');
    assert.equal(await isShown(first, '#tgl-app'), false);
    await unlock(first, 'secret1');
    await waitShown(first, '#tgl-app');
    // A site added there is sealed too, and the second tab's list learns of it.
    await addDemoSite(first, stack.demo);
    const sealed = await readStorage(first, 'tgl_sites');
    assert.ok(!sealed.startsWith('[') && !sealed.includes(Buffer.from(stack.demo.user).toString('base64')), 'vault text');
    await second.waitForFunction(() => document.querySelectorAll('#tgl-site-menu .tgl-site-menu-item').length === 2);

    // Vault text under another passphrase: the second tab's key no longer matches.
    const other = 'Yz+pAgLDlFh4BdUScnH+WlZ/4/nfg8e9m1cY/HWy1NACZAfFODzn0c8q+04EP3mw56wYdlQsFBiBxurs91zFOcsICTzaHKTnqUxf'
      + '+jrITBS5iVC2H56TjRSKbERDWOrt+rvok+NpD3cBt/ZvlZeIrDrRtLowY2+w';
    await first.evaluate((v) => localStorage.setItem('tgl_sites', v), other);
    await waitShown(second, '#tgl-unlock');
    assert.equal(await isShown(second, '#tgl-app'), false);
    assert.equal(await readStorage(second, 'tgl_sites'), other, 'nothing written over it');
    assert.deepEqual(secondErrors, []);
  });

  test('a site half added when another tab seals the vault waits under the unlock and is stored sealed', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    const first = page;
    await openAddSite(first);
    await verifyCode(first, stack.demo.url, stack.demo.appCode);
    // The connection test is held until the other tab has sealed the list, so
    // the save that follows it meets vault text this tab cannot open.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let probed;
    const probing = new Promise((resolve) => { probed = resolve; });
    await first.route('**/wp-json/tgl/v1/overview*', async (route) => {
      probed();
      await held;
      await route.continue();
    });
    await first.fill('#tgl-add-app-pass', stack.demo.appPassword);
    await first.click('#tgl-add-confirm-btn');
    await probing;
    const second = await first.context().newPage();
    await second.goto(stack.appUrl);
    await setPassphrase(second, 'secret1');
    await waitShown(first, '#tgl-unlock');
    release();
    await first.waitForFunction(() => document.getElementById('tgl-add-error').textContent !== '');
    await first.unroute('**/wp-json/tgl/v1/overview*');

    await unlock(first, 'secret1');
    await waitShown(first, '#tgl-add-step-2');
    assert.equal(await errorOf('#tgl-add-error'), 'The app is locked: unlock it, then try again.');
    assert.equal(await first.inputValue('#tgl-add-app-pass'), stack.demo.appPassword, 'the typed password is kept');
    await first.click('#tgl-add-confirm-btn');
    await waitShown(first, '#tgl-app');
    const sealed = await readStorage(first, 'tgl_sites');
    assert.ok(!sealed.startsWith('['), 'vault text');
    await second.waitForFunction(() => document.querySelectorAll('#tgl-site-menu .tgl-site-menu-item').length === 2);
  });

  test('damaged or white-space vault text cannot be unlocked; Clear All Data gets past it', async () => {
    await openApp();
    await seedStorage(page, { tgl_sites: '   ', tgl_period: '7d', 'tgl_dc_x': '{"ts":1,"d":1}', tgl_recent_sites: '["a"]' });
    await unlock(page, 'anything');
    assert.equal(await errorOf('#tgl-unlock-error'), 'Incorrect passphrase. Please try again.');
    const dialogs = answerDialogs(page, [true]);
    await page.click('#tgl-unlock-clear-btn');
    await waitShown(page, '#tgl-login');
    assert.deepEqual(dialogs.seen, ['This will remove all your connected sites and settings. Continue?']);
    assert.equal(await readStorage(page, 'tgl_sites'), null);
    assert.equal(await readStorage(page, 'tgl_recent_sites'), null);
    assert.equal(await readStorage(page, 'tgl_period'), '7d');
    assert.equal(await readStorage(page, 'tgl_dc_x'), '{"ts":1,"d":1}');
  });
});

describe('connection states', () => {
  test('offline: banner and the cached answer; back online: banner gone', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    await rereadOverview();
    const online = await overviewText();
    await page.context().setOffline(true);
    await waitShown(page, '#tgl-banner-offline');
    await rereadOverview();
    assert.equal(await isShown(page, '#tgl-banner-offline'), true);
    assert.equal(await overviewText(), online, 'the stored answer is shown');
    assert.equal(await page.locator('#tgl-view-overview .tgl-empty').count(), 0);
    await page.context().setOffline(false);
    await waitShown(page, '#tgl-banner-offline', false);
  });

  test('site down: banner with the host name and cached data, gone when the site answers', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    await rereadOverview();
    const before = await overviewText();
    stack.demo.setSwitches({ down: true });
    await rereadOverview();
    assert.equal(await isShown(page, '#tgl-banner-site-down'), true);
    assert.equal(await page.textContent('#tgl-banner-site-name'), '127.0.0.1');
    assert.equal(await overviewText(), before);
    assert.equal(await page.locator('#tgl-view-overview .tgl-empty').count(), 0);
    stack.demo.resetSwitches();
    await rereadOverview();
    assert.equal(await isShown(page, '#tgl-banner-site-down'), false);
  });

  test('500 shows the error paragraph, not the cached answer', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    await rereadOverview();
    stack.demo.setSwitches({ status500: true, only: 'overview' });
    await rereadOverview();
    const p = page.locator('#tgl-view-overview .tgl-empty');
    assert.equal(await p.first().textContent(), 'Could not load data (HTTP 500). Check your connection and try refreshing.');
    assert.equal(await isShown(page, '#tgl-banner-site-down'), false);
  });

  test('a 401 during a read shows the welcome screen and keeps the sites', async () => {
    await openApp();
    const sites = [{ id: 's1', label: 'Stale login', siteUrl: stack.demo.url, credentials: Buffer.from('demo:not-the-password').toString('base64') }];
    const dialogs = answerDialogs(page);
    await seedStorage(page, { tgl_sites: sites, tgl_active: 's1' });
    await skipPassphrase(page, dialogs);
    await waitShown(page, '#tgl-login');
    assert.equal(await isShown(page, '#tgl-app'), false);
    assert.deepEqual(await storedSites(), sites);
    assert.equal(await readStorage(page, 'tgl_active'), 's1');
    assert.deepEqual(dialogs.seen, ['Without encryption, your credentials are stored as plain text. Continue?']);
  });
});

describe('site registry', () => {
  test('account sync offers remote-only sites and asks about local-only ones', async () => {
    await openApp();
    await addDemoSite(page, stack.demo);
    const own = stack.demo.storedSites[0];
    const remote = { id: 'r1', label: 'Remote <b>Roastery</b>', siteUrl: 'https://roastery.example', appUrl: '' };

    // Each start passes the set-passphrase overlay first (one warning dialog).
    const dialogs = answerDialogs(page);
    const restart = async (...answers) => {
      dialogs.seen.length = 0;
      await reloadApp();
      dialogs.push(true, ...answers);
      await waitShown(page, '#tgl-set-pass');
      await page.click('#tgl-set-pass-skip-btn');
    };

    // Remote-only: added to this device without credentials.
    await postSiteList(stack.demo, [own, remote]);
    await restart(true);
    await page.waitForFunction(() => document.querySelectorAll('.tgl-site-menu-item').length === 2);
    assert.equal(dialogs.seen[1],
      'The following sites are linked to your account but not yet on this device:\n\n\u2022 Remote <b>Roastery</b> \u2014 https://roastery.example\n\nAdd them to this device?' +
      '\n\nThey come without passwords: the app reads none of them until you sign in to it. ' +
      'Account sync keeps your site list (names and addresses, never passwords) on each connected site.');
    const taken = (await storedSites())[1];
    assert.deepEqual([taken.id, taken.siteUrl, taken.credentials, taken.appUrl], ['r1', remote.siteUrl, '', '']);
    assert.equal(await page.textContent('.tgl-site-menu-item[data-id="r1"] .tgl-site-menu-label'), remote.label);

    // Local-only, "no" to syncing and "yes" to removing: only the non-active one goes.
    await postSiteList(stack.demo, []);
    await restart(false, true);
    await page.waitForFunction(() => document.querySelectorAll('.tgl-site-menu-item').length === 1);
    assert.deepEqual(dialogs.seen.slice(1), [
      `The following sites are on this device but not in your account sync:\n\n\u2022 ${SITE_LABEL}\n\u2022 Remote <b>Roastery</b>\n\nAdd them to sync?` +
      '\n\nAccount sync keeps your site list (names and addresses, never passwords) on each connected site.',
      'Remove them from this device instead?\n\n' +
      'Their passwords and notes go with them. Until you close the app, "Undo" brings them back.',
    ]);
    assert.deepEqual((await storedSites()).map((s) => s.siteUrl), [stack.demo.url]);

    // Local-only again, accepted: the device's list is pushed to the site.
    await postSiteList(stack.demo, []);
    const pushedNow = nextPush(stack.demo);
    await restart(true);
    assert.equal((await pushedNow).status(), 200);
    assert.deepEqual(stack.demo.storedSites.map((s) => s.siteUrl), [stack.demo.url]);
    assert.equal(dialogs.seen.length, 2);
  });

  test('two sites: switch, remove the other, remove the active, remove the last', async () => {
    const second = await startDemoSite({ siteLabel: 'Second Shop' });
    extraSites.push(second);
    await openApp();
    await addDemoSite(page, stack.demo);
    second.setSwitches({ hostile: true, only: 'verify-otp' });
    await addDemoSite(page, second);
    const hostileLabel = hostileText('Second Shop');
    // A label over 60 characters is cut on screen and kept whole in the title.
    assert.equal(await page.textContent('#tgl-active-label'),
      'Second Shop <img src=x onerror=alert(1)>"\'</script>&amp; \u00dcn\u2026');
    assert.equal(await page.getAttribute('#tgl-active-label', 'title'), hostileLabel);
    assert.equal(await page.locator('#tgl-site-menu img, #tgl-site-menu script, #tgl-site-menu b').count(), 0);
    const [first, other] = await storedSites();

    // Switch to the first site: its overview is read again.
    const before = stack.demo.requests.length;
    await page.click('#tgl-switcher-btn');
    await overviewRedrawnBy(() => page.click(`.tgl-site-menu-item[data-id="${first.id}"] .tgl-site-menu-label`));
    assert.equal(await page.textContent('#tgl-active-label'), SITE_LABEL);
    assert.equal(await readStorage(page, 'tgl_active'), first.id);
    assert.ok(stack.demo.requests.slice(before).some((r) => r.path.endsWith('/overview')));
    assert.equal(await isShown(page, '#tgl-site-menu'), false);

    const dialogs = answerDialogs(page);
    const remove = async (id) => {
      dialogs.push(true);
      await page.click('#tgl-switcher-btn');
      await page.click(`.tgl-site-menu-remove[data-remove-id="${id}"]`);
      await page.waitForFunction((gone) => !document.querySelector(`.tgl-site-menu-item[data-id="${gone}"]`), id);
    };

    // The non-active one: the view stays as it is.
    const shown = await overviewText();
    await remove(other.id);
    assert.equal(await page.textContent('#tgl-active-label'), SITE_LABEL);
    assert.equal(await overviewText(), shown);
    assert.deepEqual((await storedSites()).map((s) => s.id), [first.id]);
    assert.equal(dialogs.seen.at(-1), 'Remove this site from the app?');

    // The active one while another exists: the other becomes active.
    second.resetSwitches();
    await addDemoSite(page, second);
    const third = (await storedSites())[1];
    await overviewRedrawnBy(() => remove(third.id));
    assert.equal(await readStorage(page, 'tgl_active'), first.id);
    assert.equal(await page.textContent('#tgl-active-label'), SITE_LABEL);

    // The last one: welcome screen.
    await remove(first.id);
    await waitShown(page, '#tgl-login');
    assert.equal(await readStorage(page, 'tgl_sites'), '[]');
    assert.equal(await readStorage(page, 'tgl_active'), '');
  });

  test('a late answer for the previous site never replaces the current view', async () => {
    const fast = await startDemoSite({ seed: 7, siteLabel: 'Fast Shop' });
    extraSites.push(fast);
    await openApp();
    await addDemoSite(page, stack.demo);
    await addDemoSite(page, fast);
    const fastText = await overviewText();
    const [slowSite] = await storedSites();
    await page.click('#tgl-switcher-btn');
    await overviewRedrawnBy(() => page.click(`.tgl-site-menu-item[data-id="${slowSite.id}"] .tgl-site-menu-label`));
    const slowText = await overviewText();
    assert.notEqual(slowText, fastText, 'the two sites show different figures');

    // A fresh read of the slow site is held on its way until the user has
    // switched back and the other site's view is drawn.
    const slowRead = stack.demo.url + '/wp-json/tgl/v1/overview?period=90d';
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let sent;
    const asked = new Promise((resolve) => { sent = resolve; });
    await page.route(slowRead, async (route) => {
      sent();
      await held;
      await route.continue();
    });
    await page.selectOption('#tgl-period-select', '90d');
    await asked;
    const fastSite = (await storedSites())[1];
    // The held drawing is under way and cannot end before the release: the
    // count so far is the one to pass.
    const after = await page.$eval('#tgl-view-overview', (el) => Number(el.dataset.tglDrawing) || 0);
    // The loading overlay takes the pointer meanwhile; the keyboard still
    // reaches the switcher, so the clicks are sent to the elements directly.
    await page.dispatchEvent('#tgl-switcher-btn', 'click');
    await page.dispatchEvent(`.tgl-site-menu-item[data-id="${fastSite.id}"] .tgl-site-menu-label`, 'click');
    await viewSettled(page, 'overview', { after });
    const current = await overviewText();
    release();
    await answerParsed(page, slowRead);
    assert.equal(await overviewText(), current, 'the slow site\'s answer was dropped');
    assert.equal(await page.textContent('#tgl-active-label'), 'Fast Shop');
  });
});
