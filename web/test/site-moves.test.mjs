import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { siteRequest, forgetRestRoots, onSiteMoved, NetworkError, AuthError } from '../../web/src/site-client.js';
import { redirectedBase, usualForms, baseAddress } from '../../web/src/site-moves.js';

test('the base a redirected answer came from', () => {
  const asked = 'http://s.test/wp-json/tgl/v1/overview?period=7d';
  const cases = [
    ['to https', 'https://s.test/wp-json/tgl/v1/overview?period=7d', 'https://s.test'],
    ['to www, with a folder', 'https://www.s.test/blog/wp-json/tgl/v1/overview?period=7d', 'https://www.s.test/blog'],
    ['to a login page', 'https://s.test/wp-login.php', ''],
    ['to the front page', 'https://s.test/', ''],
    ['nowhere new', asked, ''],
    ['to an address with a user name', 'https://u:p@s.test/wp-json/tgl/v1/overview?period=7d', ''],
    ['to another scheme', 'ftp://s.test/wp-json/tgl/v1/overview?period=7d', ''],
  ];
  for (const [name, final, base] of cases) assert.equal(redirectedBase('http://s.test', asked, final), base, name);
  assert.equal(baseAddress('https://s.test/' + 'x'.repeat(3000)), '', 'an address past the length a record takes');
});

test('the usual forms an address moves to', () => {
  const cases = [
    ['http://example.com', ['https://example.com', 'http://www.example.com', 'https://www.example.com']],
    ['https://example.com', ['https://www.example.com']],
    ['https://www.example.com/blog', ['https://example.com/blog']],
    ['http://example.com:8080', ['https://example.com:8080', 'http://www.example.com:8080', 'https://www.example.com:8080']],
    ['http://127.0.0.1:8080', ['https://127.0.0.1:8080']],
    ['http://localhost:8080', ['https://localhost:8080']],
    ['not an address', []],
  ];
  for (const [address, forms] of cases) assert.deepEqual(usualForms(address), forms, address);
});

const OLD = 'http://s.test';
const site = { siteUrl: OLD, credentials: 'dTpw' };
const failed = () => { throw new TypeError('Failed to fetch'); };
const info = (siteUrl) => jsonResponse({ ok: true, data: { version: '2.4.27', site_url: siteUrl } });
const ok = () => jsonResponse({ ok: true, data: { pageviews: '9' } });
// A response as fetch gives it after following redirects to `url`.
const landedAt = (res, url) => Object.defineProperties(res, { url: { value: url }, redirected: { value: true } });
const infoAt = (base) => base + '/?rest_route=/tgl/v1/info';

function fresh(answers) {
  const fakes = installBrowserFakes();
  forgetRestRoots();
  const moved = [];
  onSiteMoved((from, to) => moved.push([from, to]));
  // Each address answers as the table says; every other one gives no answer.
  fakes.respond = (url, opts) => {
    const answer = answers[url.split('/wp-json/')[0] === url ? url : url.split('/wp-json/')[0] + '/wp-json/'];
    return answer ? answer(url, opts) : failed();
  };
  return { fakes, moved };
}

test('a site whose address redirects is read where it settles, and the move is told once', async (t) => {
  const cases = [
    {
      name: 'http:// to https:// behind a redirect without CORS headers: the https form names itself',
      answers: { [infoAt('https://s.test')]: () => info('https://s.test'), 'https://s.test/wp-json/': ok },
      to: 'https://s.test',
    },
    {
      name: 'to www behind a redirect with CORS headers: info follows it',
      answers: {
        [infoAt(OLD)]: () => landedAt(info('https://www.s.test'), infoAt('https://www.s.test')),
        'https://www.s.test/wp-json/': ok,
      },
      to: 'https://www.s.test',
    },
    {
      name: 'a web view that follows the redirect and drops the credentials: the answer\'s address is asked first',
      answers: {
        'http://s.test/wp-json/': (url) => landedAt(jsonResponse({ code: 'rest_not_logged_in' }, 401), url.replace(OLD, 'https://www.s.test')),
        [infoAt('https://www.s.test')]: () => info('https://www.s.test'),
        'https://www.s.test/wp-json/': (url, opts) => (opts.headers.Authorization === 'Basic dTpw' ? ok() : jsonResponse({}, 401)),
      },
      to: 'https://www.s.test',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { fakes, moved } = fresh(c.answers);
      assert.deepEqual(await siteRequest(site, 'overview', { params: { period: '7d' } }), { pageviews: '9' });
      assert.deepEqual(moved, [[OLD, c.to]]);
      const read = fakes.requests.filter((r) => r.url.startsWith(c.to + '/wp-json/'));
      assert.deepEqual(read.map((r) => [r.url, r.opts.headers.Authorization]), [[c.to + '/wp-json/tgl/v1/overview?period=7d', 'Basic dTpw']]);
      fakes.requests.length = 0;
      await siteRequest(site, 'pages', { params: { period: '7d' } });
      assert.deepEqual(fakes.requests.map((r) => r.url), [c.to + '/wp-json/tgl/v1/pages?period=7d'], 'the next read goes there at once');
      assert.deepEqual(moved, [[OLD, c.to]], 'told once');
    });
  }
});

test('no move without the site naming the address it answers at', async (t) => {
  const cases = [
    { name: 'the site is down: no form answers', answers: {}, error: NetworkError },
    { name: 'the https form answers but names the old address', answers: { [infoAt('https://s.test')]: () => info(OLD) }, error: NetworkError },
    { name: 'the https form names yet another address', answers: { [infoAt('https://s.test')]: () => info('https://evil.test') }, error: NetworkError },
    { name: 'a redirect to an address whose plugin names another', answers: { [infoAt(OLD)]: () => landedAt(info('https://s.test'), infoAt('https://www.s.test')) }, error: NetworkError },
    { name: 'the site answers info where it is: something else failed', answers: { [infoAt(OLD)]: () => landedAt(info('https://s.test'), infoAt(OLD)), [infoAt('https://s.test')]: () => info('https://s.test') }, error: NetworkError },
    { name: 'an info answer too large to be one', answers: { [infoAt('https://s.test')]: () => jsonResponse({ ok: true, data: { site_url: 'https://s.test', pad: 'x'.repeat(20000) } }) }, error: NetworkError },
    { name: 'refused credentials are no move', answers: { 'http://s.test/wp-json/': () => jsonResponse({}, 401), [infoAt('https://s.test')]: () => info('https://s.test') }, error: AuthError },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { fakes, moved } = fresh(c.answers);
      await assert.rejects(siteRequest(site, 'overview', { params: { period: '7d' } }), c.error);
      assert.deepEqual(moved, []);
      assert.equal(fakes.requests.some((r) => !r.url.startsWith(OLD) && r.opts.headers.Authorization), false, 'no credentials elsewhere');
      fakes.requests.length = 0;
      await siteRequest(site, 'overview', { params: { period: '7d' } }).catch(() => {});
      assert.equal(fakes.requests.filter((r) => r.url.includes('tgl/v1/info')).length, 0, 'the forms are asked once a start');
    });
  }
});

test('a move found before anything listens is told when it does', async () => {
  const fakes = installBrowserFakes();
  forgetRestRoots();
  fakes.respond = (url) => {
    if (url === infoAt('https://s.test')) return info('https://s.test');
    if (url.startsWith('https://s.test/wp-json/')) return ok();
    return failed();
  };
  await siteRequest(site, 'overview', { params: { period: '7d' } });
  const moved = [];
  onSiteMoved((from, to) => moved.push([from, to]));
  assert.deepEqual(moved, [[OLD, 'https://s.test']]);
});

test('reads failing together wait for one check, and all of them are answered from where the site settled', async () => {
  const { fakes, moved } = fresh({ [infoAt('https://s.test')]: () => info('https://s.test'), 'https://s.test/wp-json/': ok });
  const answers = await Promise.all(['overview', 'audience', 'behavior'].map((e) => siteRequest(site, e, { params: { period: '7d' } })));
  assert.deepEqual(answers, [{ pageviews: '9' }, { pageviews: '9' }, { pageviews: '9' }]);
  assert.deepEqual(moved, [[OLD, 'https://s.test']]);
  assert.deepEqual(fakes.requests.filter((r) => r.url.includes('tgl/v1/info')).map((r) => r.url),
    [infoAt(OLD), infoAt('https://s.test'), infoAt('http://www.s.test'), infoAt('https://www.s.test')]);
});
