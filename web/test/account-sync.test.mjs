import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { syncUserSettings, acceptedSiteUrl, remoteOfferText, localOfferText } from '../../web/src/sites/account-sync.js';
import { state } from '../../web/src/state.js';

const fakes = installBrowserFakes({ href: 'https://app.example.test/index.html' });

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
    '\u2022 Shop \u2014 https://shop.test/\n\u2022 http://10.0.0.5/wp\n\nAdd them to this device?',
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
      '\u2022 Site 1 \u2014 https://s1.test\n\nAdd them to this device?'],
    ['ten sites, every one listed', remote(10),
      'The following sites are linked to your account but not yet on this device:\n\n' + bullets(10) +
      '\n\nAdd them to this device?'],
    ['eleven sites', remote(11),
      'The following 11 sites are linked to your account but not yet on this device:\n\n' + bullets(10) +
      '\nand 1 more\n\nAdd them to this device?'],
    ['two hundred sites', remote(200),
      'The following 200 sites are linked to your account but not yet on this device:\n\n' + bullets(10) +
      '\nand 190 more\n\nAdd them to this device?'],
  ];
  for (const [name, records, want] of cases) assert.equal(remoteOfferText(records), want, name);

  const local = (n) => Array.from({ length: n }, (_, i) => ({ id: 'l' + i, label: i === 0 ? '' : 'Local ' + i, siteUrl: `https://l${i}.test` }));
  assert.equal(localOfferText(local(2)),
    'The following sites are on this device but not in your account sync:\n\n\u2022 https://l0.test\n\u2022 Local 1\n\nAdd them to sync?');
  assert.equal(localOfferText(local(12)),
    'The following 12 sites are on this device but not in your account sync:\n\n\u2022 https://l0.test\n' +
    Array.from({ length: 9 }, (_, i) => `\u2022 Local ${i + 1}`).join('\n') + '\nand 2 more\n\nAdd them to sync?');
});
