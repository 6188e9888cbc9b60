import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import {
  uid, normaliseUrl, persistSite, removeSite, setActiveSite, pushSiteListToAllSites,
} from '../../web/src/sites/records.js';
import { syncUserSettings } from '../../web/src/sites/account-sync.js';
import { updateCSP } from '../../web/src/sites/page-policy.js';
import { hostname, basicCredentials } from '../../web/src/site-client.js';
import { state } from '../../web/src/state.js';
import { _holdPassphrase } from '../../web/src/vault/seal.js';
import { _decryptString } from '../../web/src/vault/crypto.js';
import { readSite, siteErrorText } from '../../web/src/figures.js';
import { renderSiteSwitcher } from '../../web/src/sites/switcher.js';
import { clearCache, memoryAnswer } from '../../web/src/api.js';

const fakes = installBrowserFakes({ href: 'https://app.example.test/index.html' });

function reset(sites = [], activeId = '') {
  fakes.storage.clear();
  fakes.requests.length = 0;
  fakes.confirms.length = 0;
  fakes.respond = () => jsonResponse({ ok: true });
  state.sites = sites;
  state.activeId = activeId;
  const active = sites.find((s) => s.id === activeId);
  state.siteUrl = active ? active.siteUrl : '';
  state.credentials = active ? active.credentials : '';
  location.href = 'https://app.example.test/index.html';
  delete globalThis.__DESKTOP_BRIDGE__;
  _holdPassphrase(null);
}

const site = (id, extra = {}) => ({ id, label: id.toUpperCase(), siteUrl: `https://${id}.test`, credentials: btoa(`${id}:pw`), ...extra });

const posts = () => fakes.requests.filter((r) => r.opts.method === 'POST');
const stored = () => JSON.parse(localStorage.getItem('tgl_sites'));

test('address helpers', () => {
  const host = [
    ['https://Example.COM:8443/blog/', 'example.com'],
    ['http://127.0.0.1:8080', '127.0.0.1'],
    ['example.com', 'example.com'],
    ['', ''],
  ];
  for (const [input, expected] of host) assert.equal(hostname(input), expected, input);
  const norm = [
    ['https://Example.com/', 'https://example.com'],
    ['https://example.com//', 'https://example.com/'],
    ['https://example.com/Blog', 'https://example.com/blog'],
    [undefined, ''],
    [null, ''],
  ];
  for (const [input, expected] of norm) assert.equal(normaliseUrl(input), expected, String(input));
});

test('ids are unique, with and without randomUUID', () => {
  const ids = new Set(Array.from({ length: 50 }, uid));
  assert.equal(ids.size, 50);
  const real = crypto.randomUUID;
  crypto.randomUUID = undefined;
  try {
    const id = uid();
    assert.match(id, /^[a-z0-9]{8}[a-z0-9]+$/);
    assert.notEqual(uid(), id);
  } finally {
    crypto.randomUUID = real;
  }
});

test('Basic credentials', () => {
  assert.equal(basicCredentials('admin', 'abcd EFGH 1234'), btoa('admin:abcd EFGH 1234'));
  assert.equal(atob(basicCredentials('a:b', 'p')), 'a:b:p');
});

test('adding and removing sites', async () => {
  reset([site('a')], 'a');
  const added = await persistSite('https://b.test/', 'bob', 'pw pw', '');
  assert.equal(added.siteUrl, 'https://b.test');
  assert.equal(added.label, 'b.test', 'host name when the plugin gives no label');
  assert.equal(added.credentials, btoa('bob:pw pw'));
  assert.equal(state.activeId, added.id);
  assert.equal(localStorage.getItem('tgl_active'), added.id);
  assert.equal(state.siteUrl, 'https://b.test');
  assert.deepEqual(stored().map((s) => s.id), ['a', added.id]);

  // A non-active site goes without touching the active one.
  await removeSite('a');
  assert.equal(state.activeId, added.id);
  assert.deepEqual(stored().map((s) => s.id), [added.id]);
  // The last site: nothing active, tgl_active emptied.
  await removeSite(added.id);
  assert.deepEqual(stored(), []);
  assert.equal(localStorage.getItem('tgl_active'), '');
  assert.deepEqual([state.activeId, state.siteUrl, state.credentials], ['', '', '']);
});

test('removing the active site of three makes the first remaining one active', async () => {
  const cases = [
    ['the middle one', 'b', ['a', 'c'], 'a'],
    ['the first one', 'a', ['b', 'c'], 'b'],
    ['the last one', 'c', ['a', 'b'], 'a'],
  ];
  for (const [name, removed, left, active] of cases) {
    reset([site('a'), site('b'), site('c')], removed);
    await removeSite(removed);
    assert.deepEqual(stored().map((s) => s.id), left, name);
    assert.equal(state.activeId, active, name);
    assert.equal(localStorage.getItem('tgl_active'), active, name);
    assert.equal(state.siteUrl, `https://${active}.test`, name);
  }
});

test('a site added while a passphrase is held is stored as vault text', async () => {
  reset();
  _holdPassphrase('open sesame');
  await persistSite('https://c.test', 'carol', 'pw', 'Carol');
  const raw = localStorage.getItem('tgl_sites');
  assert.ok(!raw.startsWith('['));
  assert.equal(JSON.parse(await _decryptString(raw, 'open sesame'))[0].label, 'Carol');
  _holdPassphrase(null);
});

test('the shared list goes to every site with credentials, each with its own, and never carries any', async () => {
  reset([site('a'), site('b', { credentials: '', appUrl: 'https://app.b.test' }), site('c')], 'a');
  pushSiteListToAllSites();
  await new Promise((r) => setImmediate(r));
  const sent = posts();
  assert.deepEqual(sent.map((r) => r.url), ['https://a.test/wp-json/tgl/v1/user-settings', 'https://c.test/wp-json/tgl/v1/user-settings']);
  assert.deepEqual(sent.map((r) => r.opts.headers.Authorization), ['Basic ' + btoa('a:pw'), 'Basic ' + btoa('c:pw')]);
  for (const r of sent) {
    assert.ok(!r.opts.body.includes('pw') && !r.opts.body.includes('credentials'));
    assert.deepEqual(JSON.parse(r.opts.body).sites[1], { id: 'b', label: 'B', siteUrl: 'https://b.test', appUrl: 'https://app.b.test' });
  }
});

test('selecting a site with its own hosted app', (t) => {
  // The shell's bridge and the page address go back even when a case fails.
  t.after(() => reset());
  const cases = [
    ['foreign https app in a browser: navigate, keep active', { appUrl: 'https://other.example.test/app/' }, false, 'https://other.example.test/app/', 'a'],
    ['same-origin app: select', { appUrl: 'https://app.example.test/v/2.4.27/stable/' }, false, 'https://app.example.test/index.html', 'x'],
    ['javascript: address is ignored', { appUrl: 'javascript:alert(1)' }, false, 'https://app.example.test/index.html', 'x'],
    ['inside the desktop shell the app address is never followed', { appUrl: 'https://other.example.test/' }, true, 'https://app.example.test/index.html', 'x'],
  ];
  for (const [name, extra, shell, href, active] of cases) {
    reset([site('a'), site('x', extra)], 'a');
    if (shell) globalThis.__DESKTOP_BRIDGE__ = { invoke: async () => ({}) };
    setActiveSite('x');
    assert.equal(location.href, href, name);
    assert.equal(state.activeId, active, name);
    if (active === 'x') assert.equal(localStorage.getItem('tgl_active'), 'x', name);
    delete globalThis.__DESKTOP_BRIDGE__;
  }
});

test('account sync', async (t) => {
  const remoteOnly = { id: 'r1', label: 'Remote <b>One</b>', siteUrl: 'https://R1.test/', appUrl: 'https://app.r1.test' };
  const unlabeled = { siteUrl: 'https://r2.test' };
  // Hosted app addresses that are not http(s) are neither shown nor taken.
  const scripted = { label: 'R3', siteUrl: 'https://r3.test', appUrl: 'javascript:alert(1)' };
  const relative = { label: 'R4', siteUrl: 'https://r4.test', appUrl: '/app/' };
  const cases = [
    {
      name: 'remote-only sites added on yes, without credentials, their hosted app shown first',
      local: [site('a')],
      remote: [{ id: 'a', label: 'A', siteUrl: 'https://A.test/' }, remoteOnly, unlabeled, scripted, relative],
      answers: [true],
      dialogs: ['The following sites are linked to your account but not yet on this device:\n\n' +
        '\u2022 Remote <b>One</b> \u2014 https://R1.test/ (opens https://app.r1.test)\n\u2022 https://r2.test\n' +
        '\u2022 R3 \u2014 https://r3.test\n\u2022 R4 \u2014 https://r4.test\n\n' +
        'Add them to this device?\n\nThey come without passwords: the app reads none of them until you sign in to it. ' +
        'Account sync keeps your site list (names and addresses, never passwords) on each connected site.'],
      check: (sent) => {
        assert.deepEqual(stored().map((s) => [s.label, s.siteUrl, s.credentials, s.appUrl]), [
          ['A', 'https://a.test', btoa('a:pw'), undefined],
          ['Remote <b>One</b>', 'https://R1.test/', '', 'https://app.r1.test'],
          ['r2.test', 'https://r2.test', '', ''],
          ['R3', 'https://r3.test', '', ''],
          ['R4', 'https://r4.test', '', ''],
        ]);
        assert.equal(stored()[1].id, 'r1');
        assert.equal(sent.length, 0);
      },
    },
    {
      name: 'a remote id that is missing, not text or already local gets a new one',
      local: [site('a')],
      remote: [
        { id: 'a', siteUrl: 'https://moved-a.test' }, { id: 'r1', siteUrl: 'https://r1.test' },
        { id: 'r1', siteUrl: 'https://r1-again.test' }, { id: 7, siteUrl: 'https://r7.test' },
      ],
      answers: [true, true], dialogs: [/linked to your account/, /not in your account sync/],
      check: () => {
        const ids = stored().map((s) => s.id);
        assert.equal(ids[0], 'a');
        assert.equal(ids[2], 'r1');
        assert.equal(new Set(ids).size, ids.length, ids.join(','));
        assert.ok(ids.every((id) => typeof id === 'string' && id !== ''), ids.join(','));
      },
    },
    {
      name: 'declining then asking to drop them from sync pushes the local list',
      local: [site('a')], remote: [{ siteUrl: 'https://a.test' }, remoteOnly], answers: [false, true],
      dialogs: [/linked to your account/, 'Remove these sites from your account sync?\n\n' +
        'This device\u2019s list replaces the one kept on each connected site; nothing is removed from this device.'],
      check: (sent) => { assert.equal(sent.length, 1); assert.equal(localStorage.getItem('tgl_sites'), null); },
    },
    {
      name: 'local-only sites pushed on yes',
      local: [site('a'), site('b')], remote: [{ siteUrl: 'https://a.test' }], answers: [true],
      dialogs: ['The following sites are on this device but not in your account sync:\n\n\u2022 B\n\nAdd them to sync?\n\n' +
        'Account sync keeps your site list (names and addresses, never passwords) on each connected site.'],
      check: (sent) => assert.equal(sent.length, 2),
    },
    {
      name: 'local-only sites removed on no, no, yes except the active one',
      local: [site('a'), site('b'), site('c')], remote: [], answers: [false, true],
      dialogs: [/\u2022 A\n\u2022 B\n\u2022 C\n\nAdd them to sync\?\n\n/, 'Remove them from this device instead?\n\n' +
        'Their passwords and notes go with them. Until you close the app, "Undo" brings them back.'],
      check: () => assert.deepEqual(stored().map((s) => s.id), ['a']),
    },
    {
      name: 'both sides equal: no dialog, the list is pushed',
      local: [site('a')], remote: [{ siteUrl: 'https://A.TEST/' }], answers: [],
      dialogs: [],
      check: (sent) => assert.equal(sent.length, 1),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      reset(c.local, 'a');
      fakes.answerConfirms(...c.answers);
      fakes.respond = (url, opts) => (opts.method === 'POST' ? jsonResponse({ ok: true }) : jsonResponse({ ok: true, data: { sites: c.remote } }));
      await syncUserSettings();
      await new Promise((r) => setImmediate(r));
      assert.equal(fakes.confirms.length, c.dialogs.length, fakes.confirms.join('|'));
      c.dialogs.forEach((d, i) => (d instanceof RegExp ? assert.match(fakes.confirms[i], d) : assert.equal(fakes.confirms[i], d)));
      c.check(posts());
    });
  }
  const silent = [
    ['401', () => jsonResponse({}, 401)],
    ['no data', () => jsonResponse({ ok: true })],
    ['not JSON', () => new Response('<html>')],
    ['network', () => { throw new TypeError('Failed to fetch'); }],
  ];
  for (const [name, respond] of silent) {
    await t.test(`ends silently: ${name}`, async () => {
      reset([site('a')], 'a');
      fakes.respond = respond;
      await syncUserSettings();
      assert.equal(fakes.confirms.length, 0);
      assert.equal(posts().length, 0);
    });
  }
});

test('connect rule rewrite adds the stored sites and never drops what the page admits', (t) => {
  t.after(() => reset());
  const policy = "default-src 'none'; connect-src 'self' https: http://localhost:*; img-src 'self'";
  const cases = [
    ['browser host', 'https://app.example.test/', JSON.stringify([site('a'), { siteUrl: 'not a url' }, site('b', { siteUrl: 'http://b.test:8080/wp' })]),
      "default-src 'none'; connect-src 'self' https: http://localhost:* https://a.test http://b.test:8080; img-src 'self'"],
    ['loopback host', 'http://127.0.0.1:5000/', null,
      "default-src 'none'; connect-src 'self' https: http://localhost:* http://localhost http://127.0.0.1 https://test.tallyglass.app; img-src 'self'"],
    // The desktop program's page is no development host, though its host is named localhost.
    ['the shell\'s page', 'tallyglass://localhost/index.html', JSON.stringify([site('a')]),
      "default-src 'none'; connect-src 'self' https: http://localhost:* https://a.test; img-src 'self'"],
    ['vault text leaves the rule', 'https://app.example.test/', 'c2FsdA==', policy],
    ['unparseable list leaves the rule', 'https://app.example.test/', '[oops', policy],
  ];
  for (const [name, href, raw, expected] of cases) {
    reset();
    location.href = href;
    if (raw != null) localStorage.setItem('tgl_sites', raw);
    fakes.meta.setAttribute('content', policy);
    updateCSP();
    assert.equal(fakes.meta.getAttribute('content'), expected, name);
  }
});

test('All Sites reads a site: its answer, else the last good one stored with its time, else the error', async (t) => {
  t.after(() => reset());
  const url = 'https://a.test/wp-json/tgl/v1/overview?period=7d';
  const fresh = { pageviews: 10, sessions: 4 };
  const old = { pageviews: 7, sessions: 3 };
  const unreachable = () => { throw new TypeError('Failed to fetch'); };
  const cases = [
    ['a good answer', () => jsonResponse({ ok: true, data: fresh }), false, { data: fresh, cached: false }],
    ['HTTP 500, stored', () => jsonResponse({ code: 'x' }, 500), true, { data: old, cached: true, error: 'The site answered with an error (HTTP 500)' }],
    ['HTTP 500, nothing stored', () => jsonResponse({ code: 'x' }, 500), false, 'The site answered with an error (HTTP 500)'],
    ['refused login, stored', () => jsonResponse({}, 401), true, { data: old, cached: true, error: 'The site refused the login' }],
    ['unreachable, stored', unreachable, true, { data: old, cached: true, error: 'The site could not be reached' }],
    ['unreachable, nothing stored', unreachable, false, 'The site could not be reached'],
    ['a list instead of figures', () => jsonResponse({ ok: true, data: [1, 2] }), false, 'The site sent data this app cannot read: the figures of the overview'],
    ['an envelope without data', () => jsonResponse({ ok: true }), false, 'The site sent data this app cannot read: overview'],
    ['a daily series that is text', () => jsonResponse({ ok: true, data: { pageviews: 1, daily: 'oops' } }), false, 'The site sent data this app cannot read: the list of days'],
    ['not JSON, stored', () => new Response('<html>'), true, { data: old, cached: true, error: 'The site\u2019s answer could not be read' }],
  ];
  for (const [name, respond, stored, want] of cases) {
    reset([site('a')], 'a');
    clearCache();
    if (stored) localStorage.setItem('tgl_dc_' + url, JSON.stringify({ ts: 1700000000000, d: old }));
    fakes.respond = respond;
    if (typeof want === 'string') {
      await assert.rejects(readSite(site('a'), { period: '7d' }), (err) => siteErrorText(err) === want, name);
      continue;
    }
    const got = await readSite(site('a'), { period: '7d' });
    assert.deepEqual(got.data, want.data, name);
    assert.equal(got.fromStorage, want.cached, name);
    if (want.cached) {
      assert.equal(got.fetchedAt, 1700000000000, name);
      assert.equal(siteErrorText(got.error), want.error, name);
    } else {
      assert.deepEqual(JSON.parse(localStorage.getItem('tgl_dc_' + url)).d, fresh, name);
      assert.deepEqual(memoryAnswer(url), fresh, name);
    }
  }
});

test('the switcher cuts a long label from a site or an account and keeps it whole in the title', (t) => {
  t.after(() => reset());
  const long = 'N'.repeat(10000);
  const cut = 'N'.repeat(59) + '\u2026';
  reset([site('a', { label: long }), site('b', { label: '<b>B</b>' })], 'a');
  renderSiteSwitcher();
  const label = document.getElementById('tgl-active-label');
  assert.equal(label.textContent, cut);
  assert.equal(label.title, long);
  const menu = document.getElementById('tgl-site-menu').innerHTML;
  assert.ok(menu.includes('<span class="tgl-site-menu-label" title="' + long + '">' + cut + '</span>'));
  assert.ok(menu.includes('aria-label="Remove ' + cut + '"'));
  assert.ok(menu.includes('<span class="tgl-site-menu-label">&lt;b&gt;B&lt;/b&gt;</span>'));
  setActiveSite('b');
  renderSiteSwitcher();
  assert.equal(label.textContent, '<b>B</b>');
  assert.equal(label.title, '');
});
