import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { siteRequest, forgetRestRoots, NetworkError, NoRouteError } from '../../web/src/site-client.js';
import { isPlainReadError } from '../../web/src/answers.js';

const site = { siteUrl: 'https://s.test', credentials: 'dTpw' };
const PRETTY = 'https://s.test/wp-json/tgl/v1/overview?period=7d';
const QUERY = 'https://s.test/?rest_route=/tgl/v1/overview&period=7d';
const STORED = 'tgl_rest_root_https://s.test';

const failed = () => { throw new TypeError('Failed to fetch'); };
const ok = () => jsonResponse({ ok: true, data: { pageviews: '9' } });
const page404 = () => new Response('<!DOCTYPE html><h1>Page not found</h1>', { status: 404, headers: { 'Content-Type': 'text/html' } });
const noRoute = () => jsonResponse({ code: 'rest_no_route', message: 'No route was found matching the URL and request method.', data: { status: 404 } }, 404);

// Answers by root: what /wp-json/ and the query form give.
function respondBy(pretty, query) {
  return (url) => (url.includes('rest_route=') ? query() : pretty());
}

function fresh() {
  const fakes = installBrowserFakes();
  forgetRestRoots();
  return fakes;
}

test('the REST root: /wp-json/ where it answers, the query form where only it does', async (t) => {
  const cases = [
    { name: 'pretty permalinks', pretty: ok, query: failed, sent: [PRETTY], answer: { pageviews: '9' }, stored: null, next: PRETTY },
    { name: '"Plain": a redirect without CORS headers at /wp-json/', pretty: failed, query: ok, sent: [PRETTY, QUERY], answer: { pageviews: '9' }, stored: 'query', next: QUERY },
    { name: '"Plain": a 404 page at /wp-json/', pretty: page404, query: ok, sent: [PRETTY, QUERY], answer: { pageviews: '9' }, stored: 'query', next: QUERY },
    { name: 'plugin inactive, pretty permalinks', pretty: noRoute, query: ok, sent: [PRETTY], error: NoRouteError, stored: null, next: PRETTY },
    { name: 'plugin inactive, "Plain"', pretty: failed, query: noRoute, sent: [PRETTY, QUERY], error: NoRouteError, stored: 'query', next: QUERY },
    // ...and the site once where it may have moved (site-moves.js).
    { name: 'site down: the first failure stands, the query form is asked once', pretty: failed, query: failed, sent: [PRETTY, QUERY, 'https://s.test/?rest_route=/tgl/v1/info', 'https://www.s.test/?rest_route=/tgl/v1/info'], error: NetworkError, stored: null, next: PRETTY },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const fakes = fresh();
      fakes.respond = respondBy(c.pretty, c.query);
      const got = await siteRequest(site, 'overview', { params: { period: '7d' } }).then((v) => ({ v }), (e) => ({ e }));
      if (c.error) {
        assert.ok(got.e instanceof c.error, String(got.e));
        if (c.error === NoRouteError) {
          assert.equal(got.e.status, 404);
          assert.ok(isPlainReadError(got.e));
          assert.equal(got.e.message, 'The Tallyglass plugin does not answer on this site. Check that it is installed and active in WordPress.');
        }
      } else {
        assert.deepEqual(got.v, c.answer);
      }
      assert.deepEqual(fakes.requests.map((r) => r.url), c.sent);
      assert.equal(fakes.storage.getItem(STORED), c.stored);
      assert.equal(fakes.requests[0].opts.headers.Authorization, 'Basic dTpw');
      fakes.requests.length = 0;
      await siteRequest(site, 'overview', { params: { period: '7d' } }).catch(() => {});
      assert.deepEqual(fakes.requests.map((r) => r.url), [c.next], 'the next read');
    });
  }
});

test('a root learnt before is used from the first request of a start, for every kind of request', async () => {
  const fakes = fresh();
  fakes.storage.setItem(STORED, 'query');
  fakes.respond = (url) => (url.includes('rest_route=') ? jsonResponse({ ok: true, data: { sites: [] } }) : failed());
  await siteRequest(site, 'info', { read: 'envelope' });
  await siteRequest(site, 'user-settings', { method: 'POST', body: { sites: [] } });
  await siteRequest(site, 'user-flow/journey', { params: { period: '30d', limit: 100 } });
  assert.deepEqual(fakes.requests.map((r) => [r.opts.method || 'GET', r.url]), [
    ['GET', 'https://s.test/?rest_route=/tgl/v1/info'],
    ['POST', 'https://s.test/?rest_route=/tgl/v1/user-settings'],
    ['GET', 'https://s.test/?rest_route=/tgl/v1/user-flow/journey&period=30d&limit=100'],
  ]);
  // Another site keeps /wp-json/.
  fakes.requests.length = 0;
  await siteRequest({ siteUrl: 'https://other.test', credentials: '' }, 'info', { read: 'envelope' }).catch(() => {});
  assert.deepEqual(fakes.requests.map((r) => r.url), ['https://other.test/wp-json/tgl/v1/info', 'https://other.test/?rest_route=/tgl/v1/info']);
});
