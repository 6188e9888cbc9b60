// The drawing context against the fake site: its reads, what painted and
// failed do to the page, and the container's busy and settled marks.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse, deferred, FakeElement } from './core-fakes.mjs';
import { openContext, runDrawing, shownDrawing } from '../src/view-context.js';
import { clearCache } from '../src/api.js';
import { bindReadErrors } from '../src/read-errors.js';
import { AuthError } from '../src/site-client.js';
import { refresherOf } from '../src/view-requests.js';
import { state } from '../src/state.js';
import { setLoading } from '../src/screens.js';

const fakes = installBrowserFakes();
const $ = (id) => fakes.document.getElementById(id);
const SITE = { id: 's1', siteUrl: 'https://shop.example.test', credentials: 'dTpw' };
const CUSTOM = { period: 'custom', from: '2024-01-01', to: '2024-01-31' };
bindReadErrors();
// The data age's minute ticker is not under test; a real one would keep the process alive.
globalThis.setInterval = () => 0;

function reset() {
  fakes.storage.clear();
  fakes.requests.length = 0;
  Object.assign(state, { activeId: 's1', siteUrl: SITE.siteUrl, credentials: SITE.credentials, view: 'pages', connState: 'online' });
  clearCache();
  $('tgl-login').hidden = true;
  $('tgl-app').hidden = false;
  $('tgl-banner-site-down').hidden = true;
  fakes.respond = () => jsonResponse({ ok: true, data: { pages: [] } });
}

const open = (container = new FakeElement('tgl-view-pages'), range = CUSTOM) =>
  openContext({ container, view: 'pages', site: SITE, range });

test('a context holds its site, range and view as frozen values, and reads with the range\'s params', async () => {
  reset();
  const ctx = open();
  assert.equal(Object.isFrozen(ctx) && Object.isFrozen(ctx.site) && Object.isFrozen(ctx.range), true);
  assert.deepEqual(ctx.range, { ...CUSTOM, compare: 'previous' });
  assert.equal(shownDrawing(), ctx);
  await ctx.read('pages', { limit: 100 });
  assert.equal(fakes.requests[0].url,
    'https://shop.example.test/wp-json/tgl/v1/pages?period=custom&limit=100&date_from=2024-01-01&date_to=2024-01-31');
  assert.equal(fakes.requests[0].opts.headers.Authorization, 'Basic dTpw');
});

test('once a newer drawing starts, an older one\'s reads are dropped unreported and it reads nothing more', async () => {
  for (const outcome of ['answer', 'site down']) {
    reset();
    const gate = deferred();
    fakes.respond = async () => {
      await gate.promise;
      if (outcome === 'site down') throw new TypeError('Failed to fetch');
      return jsonResponse({ ok: true, data: { pages: [] } });
    };
    const old = open();
    const pending = old.read('pages');
    const fresh = open();
    gate.resolve();
    await assert.rejects(pending, /replaced/, outcome);
    assert.equal(old.current(), false, outcome);
    assert.equal(fresh.current(), true, outcome);
    assert.equal($('tgl-banner-site-down').hidden, true, outcome + ': no banner from the old drawing');
    const asked = fakes.requests.length;
    await assert.rejects(old.read('clicks'), /replaced/, outcome);
    assert.equal(fakes.requests.length, asked, outcome + ': no request made');
  }
});

test('painted hides the overlay and shows the age of the answer read; a replaced drawing leaves both alone', async () => {
  reset();
  const ctx = open();
  await ctx.read('pages', { limit: 100 });
  setLoading(true);
  ctx.painted('pages', { limit: 100 });
  assert.equal($('tgl-loading').hidden, true);
  assert.equal($('tgl-data-age').hidden, false);
  assert.equal($('tgl-data-age').textContent, 'Updated just now');

  setLoading(true);
  open();
  ctx.painted('pages', { limit: 100 });
  assert.equal($('tgl-loading').hidden, false, 'the newer drawing owns the overlay');
});

test('failed: the error text, a refused login, a kept picture, and nothing from a replaced drawing', () => {
  const cases = [
    ['an HTTP error becomes the view\'s text, markup escaped', new Error('HTTP 500 <b>'), {},
      { container: '<p class="tgl-empty">Could not load data (HTTP 500 &lt;b&gt;). Check your connection and try refreshing.</p>', login: false, age: false }],
    ['a part of the view gets its own text', new Error('HTTP 500'), { into: 'part', html: '<p>Failed</p>' },
      { container: 'picture', part: '<p>Failed</p>', login: false, age: false }],
    ['a refresh that failed keeps the picture and its age', new Error('HTTP 500'), { keepPicture: true },
      { container: 'picture', login: false, age: true }],
    ['a refused login shows the welcome screen and deletes nothing', new AuthError(401), {},
      { container: 'picture', login: true, age: true }],
    ['a replaced drawing shows nothing, not even a refused login', new AuthError(401), { replaced: true },
      { container: 'picture', login: false, age: true }],
  ];
  for (const [name, err, how, want] of cases) {
    reset();
    localStorage.setItem('tgl_sites', '[{"id":"s1"}]');
    const container = new FakeElement('tgl-view-pages');
    container.innerHTML = 'picture';
    const part = new FakeElement('part');
    const ctx = open(container);
    ctx.paintedAt(Date.now(), false);
    setLoading(true);
    if (how.replaced) open();
    ctx.failed(err, { keepPicture: how.keepPicture, html: how.html, ...(how.into ? { into: part } : {}) });
    assert.equal(container.innerHTML, want.container, name);
    if (want.part) assert.equal(part.innerHTML, want.part, name);
    assert.equal($('tgl-login').hidden, !want.login, name + ': welcome screen');
    assert.equal($('tgl-data-age').hidden, !want.age, name + ': data age');
    assert.equal($('tgl-loading').hidden, !how.replaced, name + ': overlay');
    assert.equal(localStorage.getItem('tgl_sites'), '[{"id":"s1"}]', name + ': nothing deleted');
  }
});

test('a drawing marks its container busy, then settled one higher, unless a later one started', async () => {
  const cases = [
    ['resolves', (ctx) => ctx.read('pages'), ['false', '1']],
    ['rejects', () => Promise.reject(new Error('boom')), ['false', '1']],
    ['throws at once', () => { throw new Error('boom'); }, ['false', '1']],
    ['superseded by its own again()', (ctx) => { ctx.again(() => new Promise(() => {})); }, ['true', undefined]],
  ];
  for (const [name, work, want] of cases) {
    reset();
    const container = new FakeElement('tgl-view-pages');
    const ctx = open(container);
    assert.equal(container.getAttribute('aria-busy'), 'true', name);
    await runDrawing(ctx, work);
    assert.deepEqual([container.getAttribute('aria-busy'), container.dataset.tglDrawing], want, name);
  }
});

test('again draws the same site, range and view afresh; refreshWith hands the refresh timer its function', async () => {
  reset();
  const container = new FakeElement('tgl-view-pages');
  const first = open(container);
  await runDrawing(first, () => {});
  let fresh = null;
  await first.again((ctx) => { fresh = ctx; });
  assert.notEqual(fresh, first);
  assert.deepEqual([fresh.site, fresh.range, fresh.view, fresh.container], [first.site, first.range, 'pages', container]);
  assert.equal(first.current(), false);
  assert.equal(container.dataset.tglDrawing, '2');
  const refresh = () => {};
  first.refreshWith(refresh);
  assert.equal(refresherOf(container), refresh);
});
