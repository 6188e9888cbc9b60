// Flows that several end-to-end files share: seeding storage, answering the
// confirmation dialogs, connecting the demo site through the add-site overlay,
// and the hooks of a file that drives the app against the demo site.
import { before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { newAppPage, startStack, takePageErrors } from './harness.mjs';

// Writes storage items (strings; other values are JSON-encoded) on the page's
// origin and, unless told otherwise, reloads so the app starts on them.
export async function seedStorage(page, items, { reload = true } = {}) {
  await page.evaluate((entries) => {
    for (const [k, v] of entries) localStorage.setItem(k, v);
  }, Object.entries(items).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]));
  if (reload) await page.reload({ waitUntil: 'domcontentloaded' });
}

export async function readStorage(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

// Answers the page's confirmation dialogs in order (true = OK, false =
// Cancel; once the list is used up, Cancel) and records their texts.
export function answerDialogs(page, answers = []) {
  const queue = [...answers];
  const seen = [];
  const handler = async (dialog) => {
    seen.push(dialog.message());
    const yes = queue.length ? queue.shift() : false;
    await (yes ? dialog.accept() : dialog.dismiss());
  };
  page.on('dialog', handler);
  return {
    seen,
    push: (...more) => queue.push(...more),
    stop: () => page.off('dialog', handler),
  };
}

export async function isShown(page, selector) {
  return page.locator(selector).evaluate((el) => !el.hidden && !el.closest('[hidden]'));
}

// Waits until the element is (or is not) hidden through its attribute.
export async function waitShown(page, selector, shown = true, timeout = 10000) {
  await page.waitForFunction(([sel, want]) => {
    const el = document.querySelector(sel);
    return Boolean(el) && (!el.hidden && !el.closest('[hidden]')) === want;
  }, [selector, shown], { timeout });
}

// How many drawings of the view have settled so far (its container's
// data-tgl-drawing), taken once the drawing under way, if any, has settled;
// a hidden view's unfinished drawing was superseded and never settles. Take
// it before the action that draws the view again and hand it to viewSettled.
export async function drawingCount(page, view, timeout = 30000) {
  const handle = await page.waitForFunction((id) => {
    const el = document.getElementById(id);
    if (!el) return { count: 0 };
    const count = Number(el.dataset.tglDrawing) || 0;
    return el.getAttribute('aria-busy') !== 'true' || el.hidden ? { count } : false;
  }, 'tgl-view-' + view, { timeout });
  return (await handle.jsonValue()).count;
}

// Resolves once a drawing of the view newer than `after` (a drawingCount)
// has settled: what it read is painted, follow-up reads such as the previous
// period's deltas included, or an error text stands in its place. With `by`
// (the action that draws the view again: a click, a period, site or filter
// change), the count is taken before running it. Answers the new count.
export async function viewSettled(page, view, { after, by, timeout = 30000 } = {}) {
  let seen = after ?? 0;
  if (by) {
    seen = await drawingCount(page, view, timeout);
    await by();
  }
  const handle = await page.waitForFunction(([id, count]) => {
    const el = document.getElementById(id);
    const now = el ? Number(el.dataset.tglDrawing) || 0 : 0;
    return el && el.getAttribute('aria-busy') === 'false' && now > count ? now : 0;
  }, ['tgl-view-' + view, seen], { timeout });
  return handle.jsonValue();
}

// Opens the view from the side navigation and waits for its new drawing.
export function openView(page, view, { timeout } = {}) {
  return viewSettled(page, view, { by: () => page.click(`.tgl-nav-link[data-view="${view}"]`), timeout });
}

// The key of the view on screen.
export function shownView(page) {
  return page.evaluate(() => document.querySelector('.tgl-view:not([hidden])')?.id.replace('tgl-view-', '') ?? null);
}

// Chooses a preset period and waits for the view on screen to be drawn for it.
export async function choosePeriod(page, value) {
  const view = await shownView(page);
  return viewSettled(page, view, { by: () => page.selectOption('#tgl-period-select', value) });
}

// Resolves once start-up has bound the page's controls: the welcome screen
// shows before that, and a click on its button then goes unheard.
export function appStarted(page) {
  return page.waitForFunction(() => document.documentElement.dataset.tglStarted === '1');
}

// Opens the add-site overlay from whichever screen is showing.
export async function openAddSite(page) {
  await appStarted(page);
  if (await isShown(page, '#tgl-login')) {
    await page.click('#tgl-get-started-btn');
  } else {
    await page.click('#tgl-switcher-btn');
    await page.click('#tgl-site-menu-add-btn');
  }
  await waitShown(page, '#tgl-add-site');
}

// Step 1 of the overlay; resolves once step 2 shows or an error appears.
export async function verifyCode(page, url, code) {
  await page.fill('#tgl-add-site-url', url);
  await page.fill('#tgl-add-otp', code);
  await page.click('#tgl-add-verify-btn');
  await page.waitForFunction(() => !document.getElementById('tgl-add-step-2').hidden ||
    document.getElementById('tgl-add-otp-error').textContent !== '');
}

// Step 2; resolves once the dashboard shows or an error appears. The
// passphrase offer after a first site is skipped, as a user in a hurry would
// (its warning answered in the page, so no dialog handler of the test sees it).
export async function connect(page, password) {
  await page.fill('#tgl-add-app-pass', password);
  await page.click('#tgl-add-confirm-btn');
  await page.waitForFunction(() => document.getElementById('tgl-add-site').hidden ||
    document.getElementById('tgl-add-error').textContent !== '');
  await page.evaluate(() => {
    if (document.getElementById('tgl-set-pass')?.hidden !== false) return;
    const ask = window.confirm;
    window.confirm = () => true;
    try {
      document.getElementById('tgl-set-pass-skip-btn').click();
    } finally {
      window.confirm = ask;
    }
  });
}

// Connects a demo site with its app code and application password and waits
// for the dashboard with its view drawn.
export async function addDemoSite(page, demo, { url = demo.url, code = demo.appCode, password = demo.appPassword } = {}) {
  await openAddSite(page);
  await verifyCode(page, url, code);
  const codeError = await page.textContent('#tgl-add-otp-error');
  if (codeError) throw new Error('add site, verify step: ' + codeError);
  // The view the new site is drawn in is the one the dashboard showed.
  const view = await shownView(page);
  const after = await drawingCount(page, view);
  await connect(page, password);
  const connectError = await page.textContent('#tgl-add-error');
  if (connectError) throw new Error('add site, connect step: ' + connectError);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, view, { after });
}

// Passes the set-passphrase overlay that a start with plain stored data shows.
// With an answerDialogs() recorder, its queue answers the warning; otherwise
// a one-shot handler does.
export async function skipPassphrase(page, dialogs = null) {
  await waitShown(page, '#tgl-set-pass');
  if (dialogs) dialogs.push(true);
  else page.once('dialog', (d) => d.accept());
  await page.click('#tgl-set-pass-skip-btn');
  await waitShown(page, '#tgl-set-pass', false);
}

// Sets the vault passphrase on the set-passphrase overlay.
export async function setPassphrase(page, passphrase) {
  await waitShown(page, '#tgl-set-pass');
  await page.fill('#tgl-set-pass-1', passphrase);
  await page.fill('#tgl-set-pass-2', passphrase);
  await page.click('#tgl-set-pass-btn');
  await waitShown(page, '#tgl-set-pass', false);
}

// Unlocks the vault; resolves once the overlay closes or shows an error.
export async function unlock(page, passphrase) {
  await waitShown(page, '#tgl-unlock');
  await page.fill('#tgl-unlock-pass', passphrase);
  await page.click('#tgl-unlock-btn');
  await page.waitForFunction(() => document.getElementById('tgl-unlock').hidden ||
    document.getElementById('tgl-unlock-error').textContent !== '');
}

// A fresh page of the app with the offline worker blocked: on a fresh origin
// the worker reloads the page once it first takes control, which would race
// any flow that starts right away. Pass { serviceWorkers: 'allow' } to keep it.
export async function openAppPage(browser, url, { serviceWorkers = 'block', ...rest } = {}) {
  const { newAppPage } = await import('./harness.mjs');
  const page = await newAppPage(browser, url, { ...rest, contextOptions: { serviceWorkers, ...(rest.contextOptions || {}) } });
  await page.waitForFunction(() => document.readyState === 'complete');
  return page;
}

// Opens the app in a fresh context (no offline worker yet) and returns once
// the one reload that follows the worker's first installation has loaded, so
// nothing the test does next runs in, or closes, a page about to go away.
// `loads()` counts the page's loads so far.
export async function firstVisit(browser, url) {
  const { newAppPage } = await import('./harness.mjs');
  const page = await newAppPage(browser, null);
  let loads = 0;
  let reloaded;
  const secondLoad = new Promise((resolve) => { reloaded = resolve; });
  page.on('load', () => { loads++; if (loads === 2) reloaded(); });
  await page.goto(url);
  await secondLoad;
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  await page.waitForFunction(() => document.readyState === 'complete');
  return { page, loads: () => loads };
}

// A fresh page (no offline worker) with each demo site connected in turn, as a
// user adds them; the dashboard is drawn for the last one.
export async function pageWithSites(stack, demos) {
  const page = await newAppPage(stack.browser, stack.appUrl, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => document.readyState === 'complete');
  for (const demo of demos) await addDemoSite(page, demo);
  return page;
}

// Storage items for a dashboard already connected to the demo site: one site
// record per label (ids d1, d2, …, all on the same demo site), the first active.
export function demoSiteItems(demo, labels = ['Demo']) {
  const credentials = Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64');
  return {
    tgl_sites: labels.map((label, i) => ({ id: `d${i + 1}`, label, siteUrl: demo.url, credentials })),
    tgl_active: 'd1',
  };
}

// The hooks of a file whose tests all drive one page, connected to the demo
// site (unless `connect` is false: then it waits on the welcome screen). The
// stack starts before the first test and closes after the last; after each
// test the demo site's switches are reset, the file's own `afterEach` runs,
// and the page must have logged no errors. `dialogs` answers the page's
// dialogs; `beforeLoad(page)` runs before the app loads (init scripts).
// `ready(fixture)` gets the fields (stack, demo, page) once they are filled
// in, before the first test (hooks of a file's top level do not wait for one
// another, so a hook of the file's own cannot read them safely).
export function connectedDashboard({
  demo = {}, viewport, contextOptions = {}, dialogs, beforeLoad, connect = true, afterEach: eachAfter, ready,
} = {}) {
  const fx = { stack: null, demo: null, page: null };
  before(async () => {
    fx.stack = await startStack({ demo });
    fx.demo = fx.stack.demo;
    const page = await newAppPage(fx.stack.browser, null, {
      viewport, contextOptions: { serviceWorkers: 'block', ...contextOptions },
    });
    fx.page = page;
    page.setDefaultTimeout(60000);
    if (dialogs) page.on('dialog', dialogs);
    if (beforeLoad) await beforeLoad(page);
    await page.goto(fx.stack.appUrl);
    await appStarted(page);
    if (connect) await addDemoSite(page, fx.demo);
    ready?.(fx);
  });
  after(async () => {
    await fx.stack?.close();
  });
  afterEach(async () => {
    fx.demo.resetSwitches();
    try {
      if (eachAfter) await eachAfter();
    } finally {
      assert.deepEqual(takePageErrors(fx.page), [], 'no page errors');
    }
  });
  return fx;
}

// The hooks of a file whose tests each open a fresh page (`openPage`, no
// offline worker; not loaded unless given `url`). The stack starts before the
// first test and closes after the last; after each test the page's context
// closes, the demo site's switches are reset, the file's own `afterEach` runs,
// and the page must have logged no errors. `closePage()` closes the page
// early, its errors unchecked. `ready(fixture)` gets the fields (stack, demo)
// once they are filled in, before the first test.
export function freshPages({ demo = {}, afterEach: eachAfter, ready } = {}) {
  const fx = {
    stack: null, demo: null, page: null,
    async openPage({ url = null, viewport, contextOptions = {} } = {}) {
      fx.page = await newAppPage(fx.stack.browser, url, {
        viewport, contextOptions: { serviceWorkers: 'block', ...contextOptions },
      });
      return fx.page;
    },
    async closePage() {
      const page = fx.page;
      fx.page = null;
      await page?.context().close();
    },
  };
  before(async () => {
    fx.stack = await startStack({ demo });
    fx.demo = fx.stack.demo;
    ready?.(fx);
  });
  after(async () => {
    await fx.stack?.close();
  });
  afterEach(async () => {
    const page = fx.page;
    const real = page ? takePageErrors(page) : [];
    await fx.closePage();
    fx.demo.resetSwitches();
    if (eachAfter) await eachAfter();
    assert.deepEqual(real, [], 'no page errors');
  });
  return fx;
}
