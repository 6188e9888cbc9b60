import test from 'node:test';
import assert from 'node:assert/strict';
import { failureHtml, bannerHost } from '../../web/src/read-errors.js';
import { UnreadableAnswerError } from '../../web/src/answers.js';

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

test('a failed read says why: the site\'s refusal as it is, a connection fault with advice, markup as text', () => {
  const cases = [
    ['an HTTP error', new Error('HTTP 500 <img src=x onerror=alert(1)>'),
      '<p class="tgl-empty">Could not load data (HTTP 500 &lt;img src=x onerror=alert(1)&gt;). Check your connection and try refreshing.</p>'],
    ['an answer the app refuses', new UnreadableAnswerError('overview'),
      '<p class="tgl-empty">The site sent data this app cannot read: overview</p>'],
    ['a refused part named in words, its path in the title', new UnreadableAnswerError('pages."x"', 'the list of <pages>'),
      '<p class="tgl-empty" title="pages.&quot;x&quot;">The site sent data this app cannot read: the list of &lt;pages&gt;</p>'],
    ['a thrown string', 'broken', '<p class="tgl-empty">Could not load data (broken). Check your connection and try refreshing.</p>'],
  ];
  for (const [name, err, want] of cases) assert.equal(failureHtml(err), want, name);
});
