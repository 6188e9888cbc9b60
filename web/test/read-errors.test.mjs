import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { handleApiError, bannerHost } from '../../web/src/read-errors.js';
import { AuthError } from '../../web/src/site-client.js';
import { setLoading } from '../../web/src/screens.js';

const fakes = installBrowserFakes();
const $ = (id) => fakes.document.getElementById(id);

test('the banner names a site by host, adding the port or path only when another site shares them', () => {
  const cases = [
    ['one site', 'https://shop.example.test/', ['https://shop.example.test/'], 'shop.example.test'],
    ['other hosts only', 'http://127.0.0.1:8787', ['http://127.0.0.1:8787', 'http://localhost:8788'], '127.0.0.1'],
    ['same host, other port', 'http://127.0.0.1:8787', ['http://127.0.0.1:8787', 'http://127.0.0.1:8788'], '127.0.0.1:8787'],
    ['default port written out', 'https://a.test/', ['https://a.test/', 'https://a.test:8443/'], 'a.test:443'],
    ['plain http default port', 'http://a.test', ['http://a.test:8080'], 'a.test:80'],
    ['network site: same host and port', 'https://a.test/blog/', ['https://a.test/', 'https://a.test/blog/'], 'a.test:443/blog'],
    ['network root', 'https://a.test/', ['https://a.test/', 'https://a.test/blog/'], 'a.test:443'],
    ['itself with another spelling', 'https://a.test', ['https://a.test/', null, 'not an address'], 'a.test'],
    ['not an address', 'shop', ['shop', 'shop2'], 'shop'],
  ];
  for (const [name, url, all, want] of cases) assert.equal(bannerHost(url, all), want, name);
});

test('error display', () => {
  fakes.storage.clear();
  $('tgl-login').hidden = true;
  $('tgl-app').hidden = false;
  setLoading(true);
  const container = { innerHTML: '' };
  handleApiError(new Error('HTTP 500 <img src=x onerror=alert(1)>'), container);
  assert.equal(container.innerHTML,
    '<p class="tgl-empty">Could not load data (HTTP 500 &lt;img src=x onerror=alert(1)&gt;). Check your connection and try refreshing.</p>');
  assert.equal($('tgl-loading').hidden, true);

  localStorage.setItem('tgl_sites', '[{"id":"s1"}]');
  handleApiError(new AuthError(401), container);
  assert.equal($('tgl-login').hidden, false, 'welcome screen');
  assert.equal($('tgl-app').hidden, true);
  assert.equal(localStorage.getItem('tgl_sites'), '[{"id":"s1"}]', 'nothing deleted');
});
