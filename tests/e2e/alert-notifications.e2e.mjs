// Alert notifications in a browser: Chromium against the demo site with its
// series stopped yesterday, the page's clock and the site's at DEMO_NOW (Sat
// 15 Mar 2025, noon). The browser's Notification API is stood in for by a
// recorder (what the page was asked to show, the permission asked for and
// answered, a click), since headless Chromium shows no notifications.
// Nothing is asked unprompted; the settings' button asks on a click; with
// permission a check's new stop notifies once, in words with its numbers,
// and a click on it opens the alert's overview with its day marked.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, viewSettled, openView } from './flows.mjs';

let stack;
let demo;
const pages = [];

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
  demo = stack.demo;
});
after(async () => {
  await stack?.close();
});
afterEach(async () => {
  demo.resetSwitches();
  for (const page of pages.splice(0)) {
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
    await page.context().close();
  }
});

const STOPPED_TEXT = 'Pageviews 0 on Fri 14 Mar, usually about 65: tracking may have stopped';

// The stand-in for window.Notification: starts with `permission`, and
// requestPermission answers `answer`.
function recorder({ permission, answer }) {
  const shown = [];
  const asked = [];
  class Notification {
    constructor(title, options = {}) {
      this.title = title;
      this.body = options.body;
      this.tag = options.tag;
      this.onclick = null;
      this.closed = false;
      shown.push(this);
    }
    close() {
      this.closed = true;
    }
    static requestPermission() {
      asked.push(Notification.permission);
      Notification.permission = answer;
      return Promise.resolve(answer);
    }
  }
  Notification.permission = permission;
  Object.defineProperty(window, 'Notification', { value: Notification, configurable: true, writable: true });
  Object.defineProperty(window, '__tgNotifications', { value: { shown, asked } });
}

const recorded = (page) => page.evaluate(() => ({
  asked: window.__tgNotifications.asked.slice(),
  shown: window.__tgNotifications.shown.map(({ title, body, tag, closed }) => ({ title, body, tag, closed })),
}));

// Resolves once the page's nth alerts check has told its listeners.
const checked = (page, n = 1) => page.waitForFunction((want) =>
  Number(document.documentElement.dataset.tglAlertChecks || 0) >= want, n, { timeout: 60000 });

// The demo site's dashboard, stopped yesterday, its first check done.
async function dashboard(notification) {
  demo.setSwitches({ anomalies: [{ kind: 'stop', day: 1 }] });
  const page = await newAppPage(stack.browser, null, { contextOptions: { serviceWorkers: 'block' }, alertChecks: true });
  pages.push(page);
  page.setDefaultTimeout(60000);
  await page.addInitScript(recorder, notification);
  await page.clock.setFixedTime(new Date(DEMO_NOW));
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  const credentials = Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
  await seedStorage(page, { tgl_sites: [{ id: 'd1', label: 'Demo', siteUrl: demo.url, credentials }], tgl_active: 'd1' });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await checked(page);
  return page;
}

const permissionLine = (page) => page.textContent('#tgl-alerts-permission');
const askButtons = (page) => page.locator('#tgl-alerts-ask-permission').count();

test('nothing is asked unprompted; the settings\' button asks on a click and says what was answered', async () => {
  const cases = [
    { answer: 'granted', after: 'Desktop notifications are on in this browser.' },
    { answer: 'denied', after: 'This browser blocks notifications from Tallyglass: allow them in its site settings to get them.' },
  ];
  for (const c of cases) {
    const page = await dashboard({ permission: 'default', answer: c.answer });
    // The check found the stop, but the page may not notify yet, nor has it asked.
    assert.deepEqual(await recorded(page), { asked: [], shown: [] }, c.answer);
    await openView(page, 'alerts');
    assert.equal(await permissionLine(page), 'This browser shows alert notifications once you allow them.', c.answer);
    assert.equal(await page.textContent('#tgl-alerts-ask-permission'), 'Turn on desktop notifications');
    await page.click('#tgl-alerts-ask-permission');
    await page.waitForFunction((want) => document.getElementById('tgl-alerts-permission').textContent === want, c.after);
    assert.equal(await askButtons(page), 0, c.answer);
    assert.deepEqual(await recorded(page), { asked: ['default'], shown: [] }, c.answer);
  }
});

test('with permission a check\'s new stop notifies once, in words; its click opens the alert\'s overview, the day marked', async () => {
  const page = await dashboard({ permission: 'granted', answer: 'granted' });
  assert.deepEqual(await recorded(page), {
    asked: [],
    shown: [{ title: 'Demo: tracking may have stopped', body: STOPPED_TEXT, tag: 'd1:stopped:pageviews:2025-03-14', closed: false }],
  });
  await openView(page, 'pages');
  await viewSettled(page, 'overview', { by: () => page.evaluate(() => window.__tgNotifications.shown[0].onclick()) });
  assert.deepEqual(await page.$eval('#tgl-view-overview .tgl-alert-mark', (el) => [el.dataset.alertDate, el.querySelector('.tgl-alert-mark-text').textContent]),
    ['2025-03-14', STOPPED_TEXT]);
  assert.equal((await recorded(page)).shown[0].closed, true, 'the clicked notification is closed');
  // The settings say so and offer no button.
  await openView(page, 'alerts');
  assert.equal(await permissionLine(page), 'Desktop notifications are on in this browser.');
  assert.equal(await askButtons(page), 0);
  // A later check finds the same stop: nothing new, nothing shown.
  await page.click('#tgl-alerts-check');
  await checked(page, 2);
  assert.equal((await recorded(page)).shown.length, 1);
});
