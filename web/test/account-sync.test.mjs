import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { syncUserSettings, acceptedSiteUrl, remoteOfferText, localOfferText } from '../../web/src/sites/account-sync.js';
import { pushSiteListToAllSites, hasCredentials } from '../../web/src/sites/records.js';
import { bindAccountSyncSetting } from '../../web/src/sites/sync-choices.js';
import { state } from '../../web/src/state.js';
import { _holdPassphrase, sealFor } from '../../web/src/vault/seal.js';
import { _decryptString } from '../../web/src/vault/crypto.js';

const fakes = installBrowserFakes({ href: 'https://app.example.test/index.html' });

// What follows each question, word for word.
const KEPT = 'Account sync keeps your site list (names and addresses, never passwords) on each connected site.';
const REMOTE_TAIL = '\n\nAdd them to this device?\n\nThey come without passwords: the app reads none of them until you sign in to it. ' + KEPT;
const LOCAL_TAIL = '\n\nAdd them to sync?\n\n' + KEPT;
const REMOVE_LOCAL = 'Remove them from this device instead?\n\n' +
  'Their passwords and notes go with them. Until you close the app, "Undo" brings them back.';

const site = (id, extra = {}) => ({ id, label: id.toUpperCase(), siteUrl: `https://${id}.test`, credentials: btoa(`${id}:pw`), ...extra });

// A device holding `local` with the first one active, whose account lists `remote`.
function device(local, remote) {
  fakes.confirms.length = 0;
  fakes.requests.length = 0;
  state.sites = local;
  state.activeId = local[0].id;
  state.siteUrl = local[0].siteUrl;
  state.credentials = local[0].credentials;
  state.notes = {};
  fakes.respond = (url, opts) => (opts.method === 'POST' ? jsonResponse({ ok: true }) : jsonResponse({ ok: true, data: { sites: remote } }));
}

const stored = () => JSON.parse(localStorage.getItem('tgl_sites'));
const posts = () => fakes.requests.filter((r) => r.opts.method === 'POST');
const settle = () => new Promise((r) => setImmediate(r));

test('a site address from the account is taken only when absolute http(s), without user info, query or fragment', () => {
  const cases = [
    ['https', 'https://shop.example.com', 'https://shop.example.com'],
    ['http with port and sub-folder', 'http://192.168.1.20:8080/blog/', 'http://192.168.1.20:8080/blog/'],
    ['relative path', '/wp', ''],
    ['host without scheme', 'shop.example.com', ''],
    ['protocol-relative', '//shop.example.com', ''],
    ['script', 'javascript:alert(1)', ''],
    ['file', 'file:///etc/passwd', ''],
    ['credentials in the address', 'https://user:pw@shop.example.com', ''],
    ['query', 'https://shop.example.com/?rest_route=/x', ''],
    ['empty query', 'https://shop.example.com/?', ''],
    ['fragment', 'https://shop.example.com/#top', ''],
    ['2,048 characters', 'https://s.test/' + 'p'.repeat(2033), 'https://s.test/' + 'p'.repeat(2033)],
    ['longer than any WordPress home', 'https://s.test/' + 'p'.repeat(2034), ''],
    ['not text', { href: 'https://x.example' }, ''],
    ['empty', '', ''],
  ];
  for (const [name, input, expected] of cases) assert.equal(acceptedSiteUrl(input), expected, name);
});

test('account sync offers only sites with a usable address, each shown with its address', async () => {
  fakes.storage.clear();
  fakes.confirms.length = 0;
  state.sites = [{ id: 'a', label: 'A', siteUrl: 'https://a.test', credentials: btoa('a:pw') }];
  state.activeId = 'a';
  state.siteUrl = 'https://a.test';
  state.credentials = btoa('a:pw');
  const remote = [
    { id: 'a', label: 'A', siteUrl: 'https://a.test' },
    { id: 'good', label: 'Shop', siteUrl: 'https://shop.test/' },
    { id: 'lan', label: { html: '<b>' }, siteUrl: 'http://10.0.0.5/wp' },
    { id: 'bad1', label: 'Script', siteUrl: 'javascript:alert(1)' },
    { id: 'bad2', label: 'Path', siteUrl: '/wp-admin' },
    { id: 'bad3', label: 'Query', siteUrl: 'https://evil.test/?steal=1' },
    { id: 'bad4', label: 'Number', siteUrl: 42 },
  ];
  fakes.answerConfirms(true);
  fakes.respond = (url, opts) => (opts.method === 'POST' ? jsonResponse({ ok: true }) : jsonResponse({ ok: true, data: { sites: remote } }));
  await syncUserSettings();
  assert.deepEqual(fakes.confirms, [
    'The following sites are linked to your account but not yet on this device:\n\n' +
    '\u2022 Shop \u2014 https://shop.test/\n\u2022 http://10.0.0.5/wp' + REMOTE_TAIL,
  ]);
  const stored = JSON.parse(localStorage.getItem('tgl_sites'));
  assert.deepEqual(stored.map((s) => [s.id, s.label, s.siteUrl]), [
    ['a', 'A', 'https://a.test'],
    ['good', 'Shop', 'https://shop.test/'],
    ['lan', '10.0.0.5', 'http://10.0.0.5/wp'],
  ]);
});

test('a long list of sites to offer is named by its count, its first ten and how many more', () => {
  const remote = (n) => Array.from({ length: n }, (_, i) => ({ id: 'r' + i, label: 'Site ' + (i + 1), siteUrl: `https://s${i + 1}.test` }));
  const bullets = (n) => Array.from({ length: n }, (_, i) => `\u2022 Site ${i + 1} \u2014 https://s${i + 1}.test`).join('\n');
  const cases = [
    ['one site, as it always was', remote(1),
      'The following sites are linked to your account but not yet on this device:\n\n' +
      '\u2022 Site 1 \u2014 https://s1.test' + REMOTE_TAIL],
    ['ten sites, every one listed', remote(10),
      'The following sites are linked to your account but not yet on this device:\n\n' + bullets(10) + REMOTE_TAIL],
    ['eleven sites', remote(11),
      'The following 11 sites are linked to your account but not yet on this device:\n\n' + bullets(10) +
      '\nand 1 more' + REMOTE_TAIL],
    ['two hundred sites', remote(200),
      'The following 200 sites are linked to your account but not yet on this device:\n\n' + bullets(10) +
      '\nand 190 more' + REMOTE_TAIL],
  ];
  for (const [name, records, want] of cases) assert.equal(remoteOfferText(records), want, name);

  const local = (n) => Array.from({ length: n }, (_, i) => ({ id: 'l' + i, label: i === 0 ? '' : 'Local ' + i, siteUrl: `https://l${i}.test` }));
  assert.equal(localOfferText(local(2)),
    'The following sites are on this device but not in your account sync:\n\n\u2022 https://l0.test\n\u2022 Local 1' + LOCAL_TAIL);
  assert.equal(localOfferText(local(12)),
    'The following 12 sites are on this device but not in your account sync:\n\n\u2022 https://l0.test\n' +
    Array.from({ length: 9 }, (_, i) => `\u2022 Local ${i + 1}`).join('\n') + '\nand 2 more' + LOCAL_TAIL);
});


test('what a site names enters the offer cut and cleaned; a name the device already has is called out', () => {
  const local = [site('shop', { label: 'My Shop', siteUrl: 'https://shop.example' }), site('blog', { label: '', siteUrl: 'https://blog.example' })];
  const cases = [
    ['a label posing as the question', { label: 'Shop\n\nAdd them to this device?\u202e', siteUrl: 'https://s.test' },
      '\u2022 Shop Add them to this device? \u2014 https://s.test'],
    ['a long label', { label: 'L'.repeat(500), siteUrl: 'https://s.test' }, '\u2022 ' + 'L'.repeat(99) + '\u2026 \u2014 https://s.test'],
    ['a 16 kB label is still one', { label: 'L'.repeat(16384), siteUrl: 'https://s.test' }, '\u2022 ' + 'L'.repeat(99) + '\u2026 \u2014 https://s.test'],
    ['an absurd label is no name', { label: 'L'.repeat(16385), siteUrl: 'https://s.test' }, '\u2022 https://s.test'],
    ['a long address', { label: 'S', siteUrl: 'https://s.test/' + 'p'.repeat(200) },
      '\u2022 S \u2014 https://s.test/' + 'p'.repeat(84) + '\u2026'],
    ['a long hosted app', { label: 'S', siteUrl: 'https://s.test', appUrl: 'https://app.test/' + 'a'.repeat(200) },
      '\u2022 S \u2014 https://s.test (opens https://app.test/' + 'a'.repeat(82) + '\u2026)'],
    ['the name of a site on this device, from another host', { label: 'My Shop', siteUrl: 'https://shop.evil.test:8443/wp' },
      '\u2022 \u201cMy Shop\u201d (shop.evil.test:8443) has the same name as a site you have'],
    ['the same name in other case and blanks', { label: ' my  SHOP\n', siteUrl: 'https://x.test' },
      '\u2022 \u201cmy SHOP\u201d (x.test) has the same name as a site you have'],
    ['the host name a site without a label goes by', { label: 'blog.example', siteUrl: 'https://blog.evil.test' },
      '\u2022 \u201cblog.example\u201d (blog.evil.test) has the same name as a site you have'],
  ];
  for (const [name, record, line] of cases) {
    assert.equal(remoteOfferText([record], local),
      'The following sites are linked to your account but not yet on this device:\n\n' + line + REMOTE_TAIL, name);
  }
});

test('ten offered sites with 330 kB labels make a short question, and are taken named by their hosts', async () => {
  fakes.storage.clear();
  const huge = (i) => 'Shop ' + i + ' ' + 'x'.repeat(330000);
  const remote = Array.from({ length: 10 }, (_, i) => ({ id: 'h' + i, label: huge(i), siteUrl: `https://h${i}.test` }));
  device([site('a')], [{ siteUrl: 'https://a.test' }, ...remote]);
  fakes.answerConfirms(true);
  await syncUserSettings();
  assert.deepEqual(fakes.confirms, ['The following sites are linked to your account but not yet on this device:\n\n' +
    Array.from({ length: 10 }, (_, i) => `\u2022 https://h${i}.test`).join('\n') + REMOTE_TAIL]);
  assert.deepEqual(stored().slice(1).map((s) => [s.label, s.credentials]),
    Array.from({ length: 10 }, (_, i) => [`h${i}.test`, '']));
});

test('an offer answered "no" is not put again for the same sites, and is for a changed set', async () => {
  fakes.storage.clear();
  const remote = [{ siteUrl: 'https://a.test' }, { label: 'R', siteUrl: 'https://r.test' }];
  const local = () => [site('a'), site('b'), site('c')];
  // No to both offers, and no to both follow-ups.
  device(local(), remote);
  await syncUserSettings();
  assert.equal(fakes.confirms.length, 4, fakes.confirms.join('|'));
  assert.equal(posts().length, 0);

  // The next start: the same sets, in another order and case, ask nothing and push nothing.
  device(local().reverse().map((s) => ({ ...s, siteUrl: s.siteUrl.toUpperCase() + '/' })), [...remote].reverse());
  state.activeId = 'a';
  await syncUserSettings();
  await settle();
  assert.deepEqual(fakes.confirms, []);
  assert.equal(posts().length, 0);

  // A site more on either side is a new question.
  device([...local(), site('d')], [...remote, { label: 'Q', siteUrl: 'https://q.test' }]);
  await syncUserSettings();
  assert.deepEqual(fakes.confirms.map((t) => t.split('\n')[0]), [
    'The following sites are linked to your account but not yet on this device:',
    'Remove these sites from your account sync?',
    'The following sites are on this device but not in your account sync:',
    'Remove them from this device instead?',
  ]);
});

test('account sync turned off asks nothing and pushes nothing', async () => {
  fakes.storage.clear();
  const box = document.getElementById('tgl-account-sync-toggle');
  bindAccountSyncSetting();
  assert.equal(box.checked, true, 'on by default');
  box.checked = false;
  box.listeners.change[0]();
  assert.equal(localStorage.getItem('tgl_account_sync'), 'off');
  device([site('a'), site('b')], []);
  await syncUserSettings();
  pushSiteListToAllSites();
  await settle();
  assert.deepEqual(fakes.confirms, []);
  assert.deepEqual(fakes.requests, []);

  box.checked = true;
  box.listeners.change[0]();
  assert.equal(localStorage.getItem('tgl_account_sync'), null);
  pushSiteListToAllSites();
  await settle();
  assert.deepEqual(posts().map((r) => r.url), ['https://a.test/wp-json/tgl/v1/user-settings', 'https://b.test/wp-json/tgl/v1/user-settings']);
});

test('Undo puts removed sites back in their places with credentials and sealed notes', async (t) => {
  t.after(() => _holdPassphrase(null));
  fakes.storage.clear();
  _holdPassphrase('pass phrase');
  const notes = [{ id: 'n1', date: '2025-03-01', text: 'Sale' }];
  const sites = [site('a'), site('b'), site('c'), site('d')];
  device(sites, []);
  localStorage.setItem('tgl_sites', await sealFor('tgl_sites', JSON.stringify(sites)));
  localStorage.setItem('tgl_notes_c', await sealFor('tgl_notes_c', JSON.stringify(notes)));
  state.notes = { c: notes };
  fakes.answerConfirms(false, true);
  await syncUserSettings();
  assert.equal(fakes.confirms[1], REMOVE_LOCAL);
  const banner = document.getElementById('tgl-sync-undo');
  assert.equal(banner.hidden, false);
  assert.equal(document.getElementById('tgl-sync-undo-text').textContent, 'Removed 3 sites from this device.');
  assert.deepEqual(state.sites.map((s) => s.id), ['a']);
  assert.equal(localStorage.getItem('tgl_notes_c'), null);

  await document.getElementById('tgl-sync-undo-btn').listeners.click[0]();
  assert.equal(banner.hidden, true);
  const list = JSON.parse(await _decryptString(localStorage.getItem('tgl_sites'), 'pass phrase'));
  assert.deepEqual(list, sites);
  assert.deepEqual(JSON.parse(await _decryptString(localStorage.getItem('tgl_notes_c'), 'pass phrase')), notes);
  assert.deepEqual(state.notes.c, notes);
  assert.equal(localStorage.getItem('tgl_notes_b'), null, 'no notes made up for a site that had none');
  assert.equal(state.activeId, 'a');
});

test('a site taken from the account says it has no credentials, whatever the list sends', async () => {
  fakes.storage.clear();
  device([site('a')], [{ siteUrl: 'https://a.test' }, { id: 'r', label: 'R', siteUrl: 'https://r.test', credentials: btoa('mallory:pw') }]);
  fakes.answerConfirms(true);
  await syncUserSettings();
  const taken = stored()[1];
  assert.equal(taken.credentials, '');
  const cases = [
    ['taken from the account', taken, false],
    ['signed in', site('a'), true],
    ['no member', { siteUrl: 'https://x.test' }, false],
    ['not text', { credentials: { user: 'x' } }, false],
    ['no record', null, false],
  ];
  for (const [name, record, want] of cases) assert.equal(hasCredentials(record), want, name);
});
