// Version arithmetic, the build a plugin version routes to, the compatibility
// verdict and its banners, and the once-per-start plugin check.
import { describe, it, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  semverCompare, semverDesc, getShellCurrentVersion, getVersionedAppBase, getAppVersion, chooseFallback,
  compatStatus, compatMessage, desktopUpdateMessage, shellNavigateToVersion, showCompatBanner,
  showDesktopUpdateBanner, getCompatState, setCompatState, checkPluginVersion, routeToRememberedBuild,
  startVersionDecision, arrivedByBuildMove,
} from '../src/versioning.js';
import { isDesktopShell } from '../src/platform.js';
import { state } from '../src/state.js';

// ---- A tiny page: body children for the banners, fixed elements by id ----

class El {
  constructor(id = '') {
    this.id = id;
    this.hidden = false;
    this.textContent = '';
    this.innerHTML = '';
    this.dataset = {};
    this.attrs = {};
    this.listeners = {};
    this.parts = new Map();
  }
  setAttribute(k, v) { this.attrs[k] = String(v); }
  getAttribute(k) { return this.attrs[k] ?? null; }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  querySelector(sel) {
    if (!this.parts.has(sel)) this.parts.set(sel, new El(sel.slice(1)));
    return this.parts.get(sel);
  }
  remove() { page.body.children = page.body.children.filter((c) => c !== this); }
}

let page;
const mapStorage = (store) => ({
  getItem: (k) => (store.has(k) ? store.get(k) : null),
  setItem: (k, v) => store.set(k, String(v)),
  removeItem: (k) => store.delete(k),
  key: (i) => [...store.keys()][i] ?? null,
  get length() { return store.size; },
});
// A page at href; `kept` carries the storage of an earlier page of the same tab.
function installPage(href, kept = null) {
  const fixed = new Map();
  page = {
    body: {
      children: [],
      get firstChild() { return this.children[0] ?? null; },
      insertBefore(el, ref) {
        const at = ref ? this.children.indexOf(ref) : this.children.length;
        this.children.splice(at, 0, el);
      },
    },
    createElement: () => new El(),
    getElementById(id) {
      const banner = page.body.children.find((c) => c.id === id);
      if (banner) return banner;
      if (id.endsWith('-banner')) return null;
      if (!fixed.has(id)) fixed.set(id, new El(id));
      return fixed.get(id);
    },
    querySelector: () => null,
    querySelectorAll: () => [],
  };
  globalThis.document = page;
  globalThis.window = globalThis;
  const url = new URL(href);
  const loc = {
    href: url.href, pathname: url.pathname, hostname: url.hostname,
    moves: [], reloads: 0,
    assign(to) { this.moves.push(to); },
    reload() { this.reloads++; },
  };
  Object.defineProperty(globalThis, 'location', { value: loc, configurable: true, writable: true });
  const store = kept?.store ?? new Map();
  const session = kept?.session ?? new Map();
  globalThis.localStorage = mapStorage(store);
  globalThis.sessionStorage = mapStorage(session);
  delete globalThis.__DESKTOP_BRIDGE__;
  return { loc, store, session };
}

// Answers fetches from a table of path → { status, body }; everything else is 404.
function serve(files) {
  const requests = [];
  globalThis.fetch = async (url, opts = {}) => {
    const path = String(url);
    requests.push(`${opts.method || 'GET'} ${path}`);
    const f = typeof files[path] === 'function' ? files[path]() : files[path];
    if (f instanceof Error) throw f;
    if (!f) return new Response('not found', { status: 404 });
    const body = typeof f.body === 'string' ? f.body : JSON.stringify(f.body);
    return new Response(body, { status: f.status ?? 200 });
  };
  return requests;
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const bannerTexts = () => page.body.children.map((c) => c.id);

const LIST = ['2.4.9', '2.4.10', '2.4.11', '2.4.12', '2.4.13', '2.4.14', '2.4.15', '2.4.16', '2.4.17',
  '2.4.18', '2.4.19', '2.4.21', '2.4.22', '2.4.23', '2.4.24', '2.4.25', '2.4.26', '2.4.27'];

describe('semverCompare', () => {
  const sign = (n) => (Number.isNaN(n) ? 'NaN' : Math.sign(n));
  const cases = [
    ['equal', '2.4.27', '2.4.27', 0],
    ['major lower', '1.9.9', '2.0.0', -1],
    ['major higher', '3.0.0', '2.9.9', 1],
    ['minor differs', '2.5.0', '2.4.99', 1],
    ['patch differs', '2.4.9', '2.4.10', -1],
    ['numeric, not text, order', '2.4.10', '2.4.9', 1],
    ['parts after the third ignored', '2.4.27.5', '2.4.27', 0],
    ['missing third part', '2.4', '2.4.0', 'NaN'],
    ['missing part on the right', '2.4.0', '2', 'NaN'],
    ['non-numeric part', '2.4.x', '2.4.1', 'NaN'],
    ['suffix after the third number', '2.4.27-beta', '2.4.27', 'NaN'],
    ['empty part', '2..4', '2.0.4', 'NaN'],
    ['not a version at all', undefined, '2.4.27', 'NaN'],
  ];
  for (const [name, a, b, want] of cases) {
    it(name, () => assert.equal(sign(semverCompare(a, b)), want));
  }

  it('a non-numeric comparison is neither lower, higher nor equal', () => {
    const r = semverCompare('2.4.x', '2.4.1');
    assert.deepEqual([r < 0, r > 0, r === 0, r <= 0, r >= 0], [false, false, false, false, false]);
  });

  it('semverDesc sorts newest first', () => {
    assert.deepEqual(['2.4.9', '2.4.27', '2.4.10', '1.0.0'].sort(semverDesc), ['2.4.27', '2.4.10', '2.4.9', '1.0.0']);
  });
});

describe('build version from the page address', () => {
  const shellPaths = [
    ['/v/2.4.27/stable/index.html', '2.4.27'],
    ['/v/2.4.19/beta/', '2.4.19'],
    ['/2.4.19/index.html', '2.4.19'],
    ['/index.html', null],
    ['/', null],
    ['/v/2.4/stable/index.html', null],
    ['/v/2.4.27', null],
    ['/app/v/2.4.27/stable/index.html', null],
  ];
  for (const [path, want] of shellPaths) {
    it(`getShellCurrentVersion ${path} → ${want}`, () => assert.equal(getShellCurrentVersion(path), want));
  }

  const addresses = [
    ['https://app.example.com/v/2.4.19/stable/index.html', { base: 'https://app.example.com/v/', current: '2.4.19' }],
    ['http://127.0.0.1:8080/wp-content/plugins/tg/app/v/2.4.21/beta/', { base: 'http://127.0.0.1:8080/wp-content/plugins/tg/app/v/', current: '2.4.21' }],
    ['https://x.test/v/1.0.0/old/v/2.4.25/stable/index.html?v=2.4.9/', { base: 'https://x.test/v/1.0.0/old/v/', current: '2.4.25' }],
    ['https://app.example.com/index.html', null],
    ['https://app.example.com/v/2.4.19', null],
    ['tallyglass://localhost/v/2.4.19/stable/index.html', null],
    ['not an address', null],
  ];
  for (const [href, want] of addresses) {
    it(`getVersionedAppBase ${href}`, () => assert.deepEqual(getVersionedAppBase(href), want));
  }

  it('getAppVersion prefers the path, then the hosted base, else none', () => {
    installPage('https://app.example.com/v/2.4.22/stable/index.html');
    assert.equal(getAppVersion(), '2.4.22');
    installPage('https://app.example.com/hosted/v/2.4.23/stable/index.html');
    assert.equal(getAppVersion(), '2.4.23');
    installPage('https://app.example.com/index.html');
    assert.equal(getAppVersion(), null);
  });
});

describe('fallback build for an unlisted plugin version', () => {
  const cases = [
    ['between two listed versions takes the lower', '2.4.20', '2.4.19'],
    ['older than every listed version takes the oldest', '2.4.5', '2.4.9'],
    ['newer than every listed version takes the newest', '3.0.0', '2.4.27'],
    ['numeric order across digit counts', '2.4.9', '2.4.9'],
  ];
  for (const [name, plugin, want] of cases) {
    it(name, () => assert.equal(chooseFallback([...LIST].reverse(), plugin), want));
  }
  it('an empty or malformed list has no fallback', () => {
    assert.equal(chooseFallback([], '2.4.20'), null);
    assert.equal(chooseFallback(['x', '2.4'], '2.4.20'), null);
  });
});

describe('compatibility verdict', () => {
  const cases = [
    ['no app version: never too new or too old', { version: '2.4.27', min_app_version: '9.0.0', max_app_version: '1.0.0' }, null, false, 'ok'],
    ['app above the maximum', { version: '2.4.19', max_app_version: '2.4.20' }, '2.4.21', false, 'appTooNew'],
    ['app below the minimum', { version: '2.4.27', min_app_version: '2.4.25' }, '2.4.24', false, 'pluginTooNew'],
    ['within range', { version: '2.4.27', min_app_version: '2.4.20', max_app_version: '2.4.30' }, '2.4.27', false, 'ok'],
    ['exactly the minimum is within range', { version: '2.4.27', min_app_version: '2.4.20', max_app_version: '2.4.30' }, '2.4.20', false, 'ok'],
    ['exactly the maximum is within range', { version: '2.4.27', min_app_version: '2.4.20', max_app_version: '2.4.30' }, '2.4.30', false, 'ok'],
    ['one patch below the minimum', { version: '2.4.27', min_app_version: '2.4.20' }, '2.4.19', false, 'pluginTooNew'],
    ['one patch above the maximum', { version: '2.4.27', max_app_version: '2.4.30' }, '2.4.31', false, 'appTooNew'],
    ['other host in a browser overrides the version verdict', { version: '2.4.27', max_app_version: '2.4.0', app_url: 'https://staging.example.com/app/' }, '2.4.27', false, 'envMismatch'],
    ['same host in a browser', { version: '2.4.27', app_url: 'https://app.example.com/v/' }, null, false, 'ok'],
    ['other host inside the shell is ignored', { version: '2.4.27', app_url: 'https://staging.example.com/' }, null, true, 'ok'],
    ['an app_url that does not parse is ignored', { version: '2.4.27', app_url: 'not a url' }, null, false, 'ok'],
  ];
  for (const [name, info, app, inShell, want] of cases) {
    it(name, () => assert.equal(compatStatus(info, app, inShell, 'app.example.com'), want));
  }

  it('messages carry the exact texts with every value escaped', () => {
    assert.equal(compatMessage('appTooNew', { version: '2.4.19' }, '2.4.21'),
      "Your app (v2.4.21) is newer than this site's plugin (v2.4.19). Some features may not work. Use the app matching the plugin version for best compatibility.");
    assert.equal(compatMessage('pluginTooNew', { version: '2.4.30' }, null),
      "This site's plugin (v2.4.30) is newer than your app (vthis). Update your app for full compatibility.");
    assert.equal(compatMessage('envMismatch', { version: '1', env: '<b>staging</b>', app_url: 'https://s.test/?a="1"&b' }, null),
      'This is a &lt;b&gt;staging&lt;/b&gt; site. For best compatibility, use the matching &lt;b&gt;staging&lt;/b&gt; app at https://s.test/?a=&quot;1&quot;&amp;b.');
    assert.equal(compatMessage('ok', { version: '1' }, null), '');
    assert.equal(desktopUpdateMessage('3.0.0', ['2.4.9', '2.4.27', '2.4.10']),
      'Plugin v3.0.0 requires a newer desktop app (you have bundles up to v2.4.27). An update is available via your system package manager.');
    assert.match(desktopUpdateMessage('<i>', []), /^Plugin v&lt;i&gt; requires .*up to v\?\)/);
  });
});

describe('banners', () => {
  beforeEach(() => installPage('https://app.example.com/index.html'));

  it('one compatibility banner at a time, first in the body, removed by its dismiss button and by "ok"', () => {
    page.body.children.push(new El('tgl-app'));
    showCompatBanner('pluginTooNew', { version: '2.4.30' });
    showCompatBanner('appTooNew', { version: '2.4.1' });
    assert.deepEqual(bannerTexts(), ['tgl-compat-banner', 'tgl-app']);
    const banner = page.body.children[0];
    assert.match(banner.innerHTML, /class="tgl-compat-icon"[^>]*>\u26A0</);
    assert.match(banner.innerHTML, /newer than this site's plugin \(v2\.4\.1\)/);
    assert.match(banner.innerHTML, /id="tgl-compat-dismiss" aria-label="Dismiss">\u00D7</);
    banner.querySelector('#tgl-compat-dismiss').listeners.click[0]();
    assert.deepEqual(bannerTexts(), ['tgl-app']);
    showCompatBanner('envMismatch', { env: 'staging', app_url: 'https://s.test/' });
    showCompatBanner('ok', {});
    assert.deepEqual(bannerTexts(), ['tgl-app']);
  });

  it('the desktop update banner is shown once', () => {
    showDesktopUpdateBanner('3.0.0', LIST);
    showDesktopUpdateBanner('3.1.0', LIST);
    assert.equal(page.body.children.length, 1);
    assert.match(page.body.children[0].innerHTML, /Plugin v3\.0\.0 requires .*id="tgl-desktop-update-dismiss"/);
    assert.match(page.body.children[0].innerHTML, /class="tgl-desktop-update-icon"/);
  });
});

describe('shellNavigateToVersion', () => {
  const lists = { '/versions.json': { body: LIST }, '/versions-beta.json': { body: LIST } };
  const headOk = (v, ch = 'stable') => ({ [`/v/${v}/${ch}/index.html`]: { body: '' } });
  const cases = [
    { name: 'listed version with its build moves there', page: '/index.html', v: '2.4.27', files: { ...lists, ...headOk('2.4.27') }, to: '/v/2.4.27/stable/' },
    { name: 'listed version whose build answers 404 on the stable channel stays', page: '/index.html', v: '2.4.27', files: lists, to: null },
    { name: 'unlisted version falls back to the newest lower build', page: '/index.html', v: '2.4.20', files: lists, to: '/v/2.4.19/stable/' },
    { name: 'already on the fallback build: no second move', page: '/v/2.4.19/stable/index.html', v: '2.4.20', files: lists, to: null },
    { name: 'already on its own build: nothing fetched', page: '/v/2.4.19/stable/index.html', v: '2.4.19', files: {}, to: null, fetched: [] },
    { name: 'older than every build goes to the oldest', page: '/index.html', v: '2.4.5', files: lists, to: '/v/2.4.9/stable/' },
    { name: 'newer than every build goes to the newest', page: '/index.html', v: '3.0.0', files: lists, to: '/v/2.4.27/stable/' },
    { name: 'two-number version does not route', page: '/index.html', v: '2.4', files: lists, to: null, fetched: [] },
    { name: 'suffix after the third number does not route', page: '/index.html', v: '2.4.27-rc1', files: lists, to: null, fetched: [] },
    { name: 'path characters never form a path', page: '/index.html', v: '../../x', files: lists, to: null, fetched: [] },
    { name: 'beta with an empty beta list uses the stable list, keeps the beta folder', page: '/index.html', v: '2.4.20', ch: 'beta', files: { '/versions-beta.json': { body: [] }, '/versions.json': { body: LIST } }, to: '/v/2.4.19/beta/' },
    { name: 'beta build missing for a listed version uses the stable one', page: '/index.html', v: '2.4.27', ch: 'beta', files: lists, to: '/v/2.4.27/stable/' },
    { name: 'beta build present', page: '/index.html', v: '2.4.27', ch: 'beta', files: { ...lists, ...headOk('2.4.27', 'beta') }, to: '/v/2.4.27/beta/' },
    { name: 'an unknown channel counts as stable', page: '/index.html', v: '2.4.20', ch: '../x', files: lists, to: '/v/2.4.19/stable/' },
    { name: 'a list that is not an array warns and stays', page: '/index.html', v: '2.4.20', files: { '/versions.json': { body: { versions: LIST } } }, to: null, banners: ['tgl-compat-banner'] },
    { name: 'a list that is not JSON warns and stays', page: '/index.html', v: '2.4.20', files: { '/versions.json': { body: '<!DOCTYPE html><html>' } }, to: null, banners: ['tgl-compat-banner'] },
    { name: 'a failing list fetch is silent', page: '/index.html', v: '2.4.20', files: { '/versions.json': new TypeError('Failed to fetch') }, to: null, banners: [] },
    { name: 'newer plugin with an update on offer shows the update banner', page: '/index.html', v: '3.0.0', files: { ...lists, '/dist/update.json': { body: { version: '3.0.0' } } }, to: '/v/2.4.27/stable/', banners: ['tgl-desktop-update-banner'] },
    { name: 'an older update on offer shows nothing', page: '/index.html', v: '3.0.0', files: { ...lists, '/dist/update.json': { body: { version: '2.9.9' } } }, to: '/v/2.4.27/stable/', banners: [] },
    { name: 'update information that is not JSON shows nothing', page: '/index.html', v: '3.0.0', files: { ...lists, '/dist/update.json': { body: '<!DOCTYPE html>' } }, to: '/v/2.4.27/stable/', banners: [] },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { loc } = installPage('tallyglass://localhost' + c.page);
      const requests = serve(c.files);
      await shellNavigateToVersion(c.v, c.ch ?? 'stable');
      await settle();
      assert.deepEqual(loc.moves, c.to ? [c.to] : []);
      if (c.fetched) assert.deepEqual(requests, c.fetched);
      if (c.banners) assert.deepEqual(bannerTexts(), c.banners);
    });
  }

  it('the update file is asked for only when every build is older than the plugin', async () => {
    installPage('tallyglass://localhost/index.html');
    const requests = serve(lists);
    await shellNavigateToVersion('2.4.20', 'stable');
    await settle();
    assert.ok(!requests.includes('GET /dist/update.json'));
  });
});

describe('compatibility state', () => {
  it('round-trips the verdict and reads unreadable JSON as none', () => {
    const { store } = installPage('https://app.example.com/v/2.4.22/stable/index.html');
    assert.equal(getCompatState('s1'), null);
    setCompatState('s1', 'appTooNew', { version: '2.4.19' });
    const rec = getCompatState('s1');
    assert.deepEqual(Object.keys(rec), ['status', 'pluginVersion', 'appVersion', 'timestamp']);
    assert.deepEqual({ ...rec, timestamp: typeof rec.timestamp }, {
      status: 'appTooNew', pluginVersion: '2.4.19', appVersion: '2.4.22', timestamp: 'number',
    });
    store.set('tgl_compat_s2', '{not json');
    assert.equal(getCompatState('s2'), null);
  });
});

describe('checkPluginVersion', () => {
  // Set by single cases; gone again even when a case fails.
  afterEach(() => {
    delete globalThis.__DESKTOP_BRIDGE__;
    delete globalThis.caches;
  });
  const SITE = 'https://shop.example.com';
  const INFO_URL = SITE + '/wp-json/tgl/v1/info';

  function start(href, info, status = 200) {
    const env = installPage(href);
    state.sites = [{ id: 's1', label: 'Shop', siteUrl: SITE, credentials: 'dTpw' }];
    state.activeId = 's1';
    state.siteUrl = SITE;
    state.credentials = 'dTpw';
    state.channel = 'stable';
    const requests = serve({ [INFO_URL]: { status, body: info === undefined ? {} : { ok: true, data: info } } });
    const deleted = [];
    globalThis.caches = {
      keys: async () => ['tgl-2-4-27', 'tgl-v2-4-19', 'other-app'],
      delete: async (name) => { deleted.push(name); return true; },
    };
    return { ...env, requests, deleted };
  }

  it('first visit in a browser stores the version and the verdict without reloading', async () => {
    const { loc, store, deleted, requests } = start('https://app.example.com/index.html', { version: '2.4.27', channel: 'beta' });
    await checkPluginVersion();
    assert.deepEqual(requests, ['GET ' + INFO_URL]);
    assert.equal(store.get('tgl_pv_s1'), '2.4.27');
    assert.equal(JSON.parse(store.get('tgl_compat_s1')).status, 'ok');
    assert.equal(document.getElementById('tgl-plugin-version').textContent, 'v2.4.27');
    assert.equal(state.channel, 'beta');
    assert.deepEqual([loc.reloads, deleted], [0, []]);
  });

  it('a changed version purges only the app caches and reloads once', async () => {
    const { loc, store, deleted } = start('https://app.example.com/index.html', { version: '2.4.27' });
    store.set('tgl_pv_s1', '2.4.26');
    await checkPluginVersion();
    assert.deepEqual(deleted.sort(), ['tgl-2-4-27', 'tgl-v2-4-19']);
    assert.equal(loc.reloads, 1);
    assert.equal(store.get('tgl_pv_s1'), '2.4.27');
    await checkPluginVersion();
    assert.equal(loc.reloads, 1, 'the same version again does not reload');
  });

  it('an app_url on another host gives the environment message', async () => {
    const { store } = start('https://app.example.com/index.html', { version: '2.4.27', env: 'staging', app_url: 'https://staging-app.example.com/' });
    await checkPluginVersion();
    assert.equal(JSON.parse(store.get('tgl_compat_s1')).status, 'envMismatch');
    assert.match(page.body.children[0].innerHTML, /This is a staging site\. For best compatibility, use the matching staging app at https:\/\/staging-app\.example\.com\/\./);
  });

  it('inside the shell it routes and stores, without purging or reloading', async () => {
    const { loc, store, deleted } = start('tallyglass://localhost/index.html', { version: '2.4.20', app_url: 'https://elsewhere.test/' });
    globalThis.__DESKTOP_BRIDGE__ = { invoke() {} };
    assert.equal(isDesktopShell(), true);
    const files = { [INFO_URL]: { body: { ok: true, data: { version: '2.4.20', app_url: 'https://elsewhere.test/' } } }, '/versions.json': { body: LIST } };
    serve(files);
    store.set('tgl_pv_s1', '2.4.19');
    await checkPluginVersion();
    await settle();
    assert.deepEqual(loc.moves, ['/v/2.4.19/stable/']);
    assert.equal(store.get('tgl_pv_s1'), '2.4.20');
    assert.equal(store.get('tgl_channel_s1'), 'stable');
    assert.equal(JSON.parse(store.get('tgl_compat_s1')).status, 'ok');
    assert.deepEqual([loc.reloads, deleted], [0, []]);
  });

  const silent = [
    ['an error status', 500, { version: '2.4.27' }],
    ['a body without data', 200, undefined],
    ['data without a version', 200, { channel: 'beta' }],
  ];
  for (const [name, status, info] of silent) {
    it(`ends silently on ${name}`, async () => {
      const { store, loc } = start('https://app.example.com/index.html', info, status);
      await checkPluginVersion();
      assert.deepEqual([store.size, loc.reloads, page.body.children.length], [0, 0, 0]);
    });
  }

  it('does nothing without an active site', async () => {
    const { requests } = start('https://app.example.com/index.html', { version: '2.4.27' });
    state.activeId = '';
    state.siteUrl = '';
    await checkPluginVersion();
    assert.deepEqual(requests, []);
  });
});

describe('a plugin version that changes within a start', () => {
  const decisions = [
    ['a start that follows no version yet follows the reported one', null, '2.4.20', 'follow'],
    ['the version the start follows, reported again', '2.4.20', '2.4.20', 'follow'],
    ['another version later in the start', '2.4.20', '2.4.27', 'changing'],
    ['a lower one counts the same', '2.4.27', '2.4.20', 'changing'],
    ['a malformed one counts the same', '2.4.20', '2.4', 'changing'],
  ];
  for (const [name, followed, reported, want] of decisions) {
    it(name, () => assert.equal(startVersionDecision(followed, reported), want));
  }

  afterEach(() => {
    delete globalThis.__DESKTOP_BRIDGE__;
    delete globalThis.caches;
  });
  const SITE = 'https://shop.example.com';
  const INFO_URL = SITE + '/wp-json/tgl/v1/info';
  const CHANGING = 'The site reports changing plugin versions (v2.4.20, now v2.4.27). The app stays as it is until its next start.';

  // One page load of the tab: start-up's reading of the move mark, then the
  // dashboard's check against a site whose every info read gives the next
  // version of `flips`.
  function sitePages(flips, { shell, stored = {} }) {
    let reads = 0;
    const files = {
      [INFO_URL]: () => ({ body: { ok: true, data: { version: flips[reads++ % flips.length] } } }),
      '/versions.json': { body: LIST },
      '/v/2.4.27/stable/index.html': { body: '' },
    };
    let kept = null;
    const deleted = [];
    return async (href) => {
      const env = installPage(href, kept);
      if (!kept) for (const [k, v] of Object.entries(stored)) env.store.set(k, v);
      kept = env;
      if (shell) globalThis.__DESKTOP_BRIDGE__ = { invoke() {} };
      globalThis.caches = { keys: async () => ['tgl-x'], delete: async (name) => { deleted.push(name); return true; } };
      serve(files);
      state.sites = [{ id: 's1', label: 'Shop', siteUrl: SITE, credentials: 'dTpw' }];
      state.activeId = 's1';
      state.siteUrl = SITE;
      const continuing = arrivedByBuildMove();
      const routed = await routeToRememberedBuild();
      if (!routed) await checkPluginVersion();
      await settle();
      return { ...env, continuing, deleted: [...deleted] };
    };
  }

  it('in the shell: the first version moves the page once; the next one shows the banner and stays', async () => {
    const load = sitePages(['2.4.20', '2.4.27', '2.4.27'], { shell: true });
    const first = await load('tallyglass://localhost/index.html');
    assert.deepEqual(first.loc.moves, ['/v/2.4.19/stable/']);
    const second = await load('tallyglass://localhost/v/2.4.19/stable/index.html');
    assert.equal(second.continuing, true);
    assert.deepEqual(second.loc.moves, [], 'no second move in the same start');
    assert.ok(page.body.children[0].innerHTML.includes(CHANGING), page.body.children[0].innerHTML);
    assert.equal(second.store.get('tgl_pv_s1'), '2.4.20', 'the last seen version stays the one the build follows');
    assert.equal(JSON.parse(second.store.get('tgl_compat_s1')).status, 'versionChanging');
    assert.equal(document.getElementById('tgl-plugin-version').textContent, 'v2.4.27');
    // A new start (the program started again, or a reload by the user) may move once more.
    second.session.delete('tgl-build-move');
    const third = await load('tallyglass://localhost/v/2.4.19/stable/index.html');
    assert.equal(third.continuing, false);
    assert.deepEqual(third.loc.moves, ['/v/2.4.27/stable/']);
  });

  it('in a browser: the first changed version reloads once; the next one shows the banner and does not purge', async () => {
    const load = sitePages(['2.4.20', '2.4.27'], { shell: false, stored: { tgl_pv_s1: '2.4.19' } });
    const first = await load('https://app.example.com/index.html');
    assert.deepEqual([first.continuing, first.loc.reloads, first.deleted], [false, 1, ['tgl-x']]);
    assert.equal(first.store.get('tgl_pv_s1'), '2.4.20');
    const after = await load('https://app.example.com/index.html');
    assert.equal(after.continuing, true);
    assert.deepEqual([after.loc.reloads, after.deleted], [0, ['tgl-x']], 'no second purge or reload in the same start');
    assert.equal(after.store.get('tgl_pv_s1'), '2.4.20');
    assert.equal(JSON.parse(after.store.get('tgl_compat_s1')).status, 'versionChanging');
    assert.ok(page.body.children[0].innerHTML.includes(CHANGING), page.body.children[0].innerHTML);
  });

  it('a start that already follows a version is not moved by the remembered one', async () => {
    const { loc, store, session } = installPage('tallyglass://localhost/index.html');
    globalThis.__DESKTOP_BRIDGE__ = { invoke() {} };
    store.set('tgl_active', 's1');
    store.set('tgl_pv_s1', '2.4.27');
    session.set('tgl-start-version', '2.4.20');
    const requests = serve({ '/versions.json': { body: LIST }, '/v/2.4.27/stable/index.html': { body: '' } });
    assert.equal(await routeToRememberedBuild(), false);
    assert.deepEqual([loc.moves, requests], [[], []]);
  });
});

describe('routeToRememberedBuild', () => {
  afterEach(() => { delete globalThis.__DESKTOP_BRIDGE__; });
  const lists = { '/versions.json': { body: LIST }, '/versions-beta.json': { body: LIST } };
  const builds = { '/v/2.4.27/stable/index.html': { body: '' }, '/v/2.4.27/beta/index.html': { body: '' } };
  // stored: the plain storage an earlier start left behind.
  const cases = [
    { name: 'the remembered version of the active site moves the root build', stored: { tgl_active: 's1', tgl_pv_s1: '2.4.27' }, to: '/v/2.4.27/stable/' },
    { name: 'a remembered beta channel keeps the beta build', stored: { tgl_active: 's1', tgl_pv_s1: '2.4.27', tgl_channel_s1: 'beta' }, to: '/v/2.4.27/beta/' },
    { name: 'an unlisted version takes its fallback', stored: { tgl_active: 's1', tgl_pv_s1: '2.4.20' }, to: '/v/2.4.19/stable/' },
    { name: 'already on the fallback: stays', page: '/v/2.4.19/stable/index.html', stored: { tgl_active: 's1', tgl_pv_s1: '2.4.20' }, to: null },
    { name: 'only the active site counts', stored: { tgl_active: 's2', tgl_pv_s1: '2.4.27' }, to: null, fetched: [] },
    { name: 'no active site', stored: { tgl_pv_s1: '2.4.27' }, to: null, fetched: [] },
    { name: 'in a browser nothing moves', shell: false, stored: { tgl_active: 's1', tgl_pv_s1: '2.4.27' }, to: null, fetched: [] },
    { name: 'a list that is not an array stays without a banner', files: { '/versions.json': { body: { versions: LIST } } }, stored: { tgl_active: 's1', tgl_pv_s1: '3.0.0' }, to: null },
    { name: 'a newer plugin goes to the newest build without offering an update', files: { ...lists, '/dist/update.json': { body: { version: '3.0.0' } } }, stored: { tgl_active: 's1', tgl_pv_s1: '3.0.0' }, to: '/v/2.4.27/stable/' },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { loc, store } = installPage('tallyglass://localhost' + (c.page ?? '/index.html'));
      if (c.shell !== false) globalThis.__DESKTOP_BRIDGE__ = { invoke() {} };
      for (const [k, v] of Object.entries(c.stored)) store.set(k, v);
      const requests = serve(c.files ?? { ...lists, ...builds });
      assert.equal(await routeToRememberedBuild(), c.to !== null);
      await settle();
      assert.deepEqual(loc.moves, c.to ? [c.to] : []);
      assert.deepEqual(bannerTexts(), []);
      if (c.fetched) assert.deepEqual(requests, c.fetched);
    });
  }
});
