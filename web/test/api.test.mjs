import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse, deferred } from './core-fakes.mjs';
import {
  readReported, apiUrl, answerSource, readCached, clearCache, memoryAnswer,
} from '../../web/src/api.js';
import { setConnBanner, bindReadErrors } from '../../web/src/read-errors.js';
import { buildQuery } from '../../web/src/site-client.js';
import { state, dcSet } from '../../web/src/state.js';
import { currentRange, rangeParams } from '../../web/src/period.js';

const fakes = installBrowserFakes();
const $ = (id) => fakes.document.getElementById(id);
const SITE = 'https://shop.example.test';
const SITE_READ = { id: 's1', siteUrl: SITE, credentials: 'dTpw' };
// The reported read of the active site, as a drawing makes it.
const readOverview = () => readReported(SITE_READ, 'overview', { period: '30d' });
bindReadErrors();

function reset({ period = '30d', dateFrom = '', dateTo = '' } = {}) {
  fakes.storage.clear();
  fakes.requests.length = 0;
  Object.assign(state, {
    activeId: 's1', siteUrl: SITE, credentials: 'dTpw', period, dateFrom, dateTo,
    view: 'overview', connState: 'online',
  });
  clearCache();
  navigator.onLine = true;
  setConnBanner(null);
}

test('query keeps the record order, encodes, and adds a complete custom range', () => {
  const cases = [
    ['no params', '30d', '', '', 'overview', undefined, '/overview'],
    ['empty params', '30d', '', '', 'overview', {}, '/overview'],
    ['order and numbers', '7d', '', '', 'pages', { period: '7d', limit: 20, page: 2 }, '/pages?period=7d&limit=20&page=2'],
    ['encoding', '7d', '', '', 'pages', { period: '7d', search: 'a&b=c /ü' }, '/pages?period=7d&search=a%26b%3Dc%20%2F%C3%BC'],
    // The range's params, as a view passes them.
    ['custom range appended after the given keys', 'custom', '2024-01-01', '2024-01-31', 'pages', () => rangeParams(currentRange(), { limit: 5 }),
      '/pages?period=custom&limit=5&date_from=2024-01-01&date_to=2024-01-31'],
    ['custom with one date: no range', 'custom', '2024-01-01', '', 'overview', () => rangeParams(currentRange()), '/overview?period=custom'],
    ['stored dates under another period: no range', '7d', '2024-01-01', '2024-01-31', 'overview', () => rangeParams(currentRange()), '/overview?period=7d'],
    ['params as given under a custom range', 'custom', '2024-01-01', '2024-01-31', 'overview', { period: '7d' }, '/overview?period=7d'],
  ];
  for (const [name, period, dateFrom, dateTo, endpoint, params, tail] of cases) {
    reset({ period, dateFrom, dateTo });
    const given = typeof params === 'function' ? params() : params;
    assert.equal(apiUrl(SITE_READ, endpoint, given), SITE + '/wp-json/tgl/v1' + tail, name);
  }
  assert.notEqual(buildQuery({ a: 1, b: 2 }), buildQuery({ b: 2, a: 1 }), 'parameter order makes different cache keys');
});

test('a successful read is cached in memory and in storage, and clears site-down', async () => {
  reset();
  setConnBanner('site-down');
  fakes.respond = () => jsonResponse({ ok: true, data: { pageviews: 12 } });
  assert.deepEqual(await readOverview(), { pageviews: 12 });
  assert.deepEqual(await readOverview(), { pageviews: 12 });
  assert.equal(fakes.requests.length, 1, 'second read answered from memory');
  const url = SITE + '/wp-json/tgl/v1/overview?period=30d';
  assert.equal(fakes.requests[0].url, url);
  assert.equal(fakes.requests[0].opts.headers.Authorization, 'Basic dTpw');
  assert.deepEqual(JSON.parse(localStorage.getItem('tgl_dc_' + url)).d, { pageviews: 12 });
  assert.equal(state.connState, 'online');
  assert.equal($('tgl-banner-site-down').hidden, true);
});

test('after clearCache the next read asks the site again', async () => {
  reset();
  fakes.respond = () => jsonResponse({ ok: true, data: { pageviews: 1 } });
  assert.deepEqual(await readOverview(), { pageviews: 1 });
  fakes.respond = () => jsonResponse({ ok: true, data: { pageviews: 2 } });
  assert.deepEqual(await readOverview(), { pageviews: 1 }, 'from memory');
  clearCache();
  assert.deepEqual(await readOverview(), { pageviews: 2 });
  assert.equal(fakes.requests.length, 2);
});

test('the memory cache belongs to the active site: another site, address or login empties it', async (t) => {
  const url = SITE + '/wp-json/tgl/v1/overview?period=30d';
  const changes = [
    ['nothing changed', () => {}, { pageviews: 1 }],
    ['another active site', () => { state.activeId = 's2'; }, undefined],
    ['another address', () => { state.siteUrl = 'https://other.test'; }, undefined],
    ['another login', () => { state.credentials = 'eDpx'; }, undefined],
  ];
  for (const [name, change, want] of changes) {
    await t.test(name, async () => {
      reset();
      fakes.respond = () => jsonResponse({ ok: true, data: { pageviews: 1 } });
      await readCached({ siteUrl: SITE, credentials: 'dTpw' }, 'overview', { period: '30d' });
      change();
      assert.deepEqual(memoryAnswer(url), want);
    });
  }
});

test('failed reads', async (t) => {
  const url = SITE + '/wp-json/tgl/v1/overview?period=30d';
  const cases = [
    { name: '401 is auth, cache not used', respond: () => jsonResponse({ message: 'no' }, 401), cached: true, rejects: { message: 'auth' } },
    { name: '403 is auth', respond: () => jsonResponse({}, 403), rejects: { message: 'auth' } },
    { name: '500 is an HTTP error even with a stored answer', respond: () => jsonResponse({}, 500), cached: true, rejects: { message: 'HTTP 500' }, conn: 'online' },
    { name: 'non-JSON body is a parse error without banner', respond: () => new Response('<html>oops</html>', { status: 200 }), rejects: { name: 'SyntaxError' }, conn: 'online' },
    { name: 'site down with a stored answer', respond: () => { throw new TypeError('Failed to fetch'); }, cached: true, resolves: { pageviews: 4 }, conn: 'site-down' },
    { name: 'offline with a stored answer', offline: true, respond: () => { throw new TypeError('Failed to fetch'); }, cached: true, resolves: { pageviews: 4 }, conn: 'offline' },
    { name: 'site down with nothing stored', respond: () => { throw new TypeError('Failed to fetch'); }, rejects: { name: 'TypeError' }, conn: 'site-down' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      reset();
      if (c.offline) navigator.onLine = false;
      if (c.cached) dcSet(url, { pageviews: 4 });
      fakes.respond = c.respond;
      if (c.rejects) await assert.rejects(readOverview(), c.rejects);
      else assert.deepEqual(await readOverview(), c.resolves);
      if (c.conn) assert.equal(state.connState, c.conn);
    });
  }
  await t.test('site-down banner names the host', async () => {
    reset();
    $('tgl-banner-site-name').textContent = '';
    fakes.respond = () => { throw new TypeError('Failed to fetch'); };
    await assert.rejects(readOverview(), { name: 'TypeError' });
    assert.equal($('tgl-banner-site-down').hidden, false);
    assert.equal($('tgl-banner-offline').hidden, true);
    assert.equal($('tgl-banner-site-name').textContent, 'shop.example.test');
  });
});

// The one cached read: params exactly as given (a selected custom range is
// the caller's business), and a stored answer only where the fallback allows
// it and only while it still passes the answer check.
test('readCached falls back to a stored answer that passes the check, as the fallback option says', async (t) => {
  const url = SITE + '/wp-json/tgl/v1/overview?period=7d';
  const down = () => { throw new TypeError('Failed to fetch'); };
  const good = { ts: 1700000000000, d: { pageviews: 4 } };
  const broken = { ts: 1700000000000, d: { pageviews: 4, daily: 'oops' } };
  // The offline worker's kept copy, answered for a read the network failed.
  const workerCopy = () => new Response(JSON.stringify({ ok: true, data: { pageviews: 7 } }), {
    headers: { 'Content-Type': 'application/json', 'X-Tgl-Offline-Copy': '1', 'X-Tgl-Kept-At': '1700000000000' },
  });
  const cases = [
    { name: 'worker copy, the page\'s own stored answer first', respond: workerCopy, stored: good, want: { pageviews: 4 }, error: 'TypeError' },
    { name: 'worker copy, nothing stored here', respond: workerCopy, stored: null, want: { pageviews: 7 }, error: 'TypeError' },
    { name: 'live answer', respond: () => jsonResponse({ ok: true, data: { pageviews: 9 } }), stored: good, want: { pageviews: 9 } },
    { name: 'dropped connection, network', respond: down, stored: good, want: { pageviews: 4 }, error: 'TypeError' },
    { name: 'dropped connection, any', fallback: 'any', respond: down, stored: good, want: { pageviews: 4 }, error: 'TypeError' },
    { name: 'HTTP 500, network', respond: () => jsonResponse({}, 500), stored: good, rejects: { message: 'HTTP 500' } },
    { name: 'HTTP 500, any', fallback: 'any', respond: () => jsonResponse({}, 500), stored: good, want: { pageviews: 4 }, error: 'HttpError' },
    { name: 'refused login, network', respond: () => jsonResponse({}, 401), stored: good, rejects: { message: 'auth' } },
    { name: 'unreadable answer, any', fallback: 'any', respond: () => jsonResponse({ ok: true, data: [1] }), stored: good, want: { pageviews: 4 }, error: 'UnreadableAnswerError' },
    { name: 'stored answer fails the check, network', respond: down, stored: broken, rejects: { name: 'TypeError' } },
    { name: 'stored answer fails the check, any', fallback: 'any', respond: () => jsonResponse({}, 500), stored: broken, rejects: { message: 'HTTP 500' } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      // A custom range is selected; the read must not put it on these params.
      reset({ period: 'custom', dateFrom: '2024-01-01', dateTo: '2024-01-31' });
      localStorage.setItem('tgl_dc_' + url, JSON.stringify(c.stored));
      fakes.respond = c.respond;
      const read = readCached({ siteUrl: SITE, credentials: 'dTpw' }, 'overview', { period: '7d' }, c.fallback ? { fallback: c.fallback } : {});
      if (c.rejects) await assert.rejects(read, c.rejects);
      else {
        const got = await read;
        assert.deepEqual(got.data, c.want);
        assert.equal(got.fromStorage, Boolean(c.error));
        assert.equal(got.error ? got.error.name : undefined, c.error);
        if (c.error) assert.equal(got.fetchedAt, 1700000000000);
        assert.deepEqual(memoryAnswer(url), c.error ? undefined : c.want, 'only a live answer is kept in memory');
      }
      assert.equal(fakes.requests[0].url, url);
      assert.equal(state.connState, 'online', 'the banner is not this read\'s business');
    });
  }
});

test('each answer keeps where it came from: live with its time, or stored with the stored time', async (t) => {
  const url = SITE + '/wp-json/tgl/v1/overview?period=30d';
  const realNow = Date.now;
  t.after(() => { Date.now = realNow; });
  const down = () => { throw new TypeError('Failed to fetch'); };
  const cases = [
    { name: 'live', respond: () => jsonResponse({ ok: true, data: { pageviews: 1 } }), want: { ts: 50000, cached: false } },
    { name: 'site down, stored answer', stored: 20000, respond: down, want: { ts: 20000, cached: true } },
    { name: 'offline, stored answer', stored: 30000, offline: true, respond: down, want: { ts: 30000, cached: true } },
    { name: 'stored without a time', stored: 'none', respond: down, want: { ts: 50000, cached: true } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      reset();
      if (c.offline) navigator.onLine = false;
      if (c.stored === 'none') localStorage.setItem('tgl_dc_' + url, JSON.stringify({ d: { pageviews: 4 } }));
      else if (c.stored !== undefined) {
        Date.now = () => c.stored;
        dcSet(url, { pageviews: 4 });
      }
      Date.now = () => 50000;
      fakes.respond = c.respond;
      await readOverview();
      assert.deepEqual(answerSource(url), c.want);
    });
  }
  await t.test('a memory hit filled by another reader is live, with the time stored beside it', async () => {
    reset();
    Date.now = () => 20000;
    dcSet(url, { pageviews: 4 });
    fakes.respond = down;
    assert.deepEqual(await readOverview(), { pageviews: 4 });
    assert.deepEqual(answerSource(url), { ts: 20000, cached: true });
    // The comparison or All Sites read the same address live and kept it in memory.
    Date.now = () => 40000;
    fakes.respond = () => jsonResponse({ ok: true, data: { pageviews: 5 } });
    await readCached({ siteUrl: SITE, credentials: 'dTpw' }, 'overview', { period: '30d' });
    fakes.respond = down;
    Date.now = () => 50000;
    assert.deepEqual(await readOverview(), { pageviews: 5 });
    assert.deepEqual(answerSource(url), { ts: 40000, cached: false });
    assert.equal(fakes.requests.length, 2, 'the third read came from memory');
  });
});

test('a read no drawing wants any more is not handed out and says nothing of the connection', async () => {
  for (const outcome of ['answer', 'down']) {
    reset();
    const gate = deferred();
    fakes.respond = async () => {
      await gate.promise;
      if (outcome === 'down') throw new TypeError('Failed to fetch');
      return jsonResponse({ ok: true, data: { pageviews: 3 } });
    };
    let wanted = true;
    const pending = readReported(SITE_READ, 'overview', { period: '30d' }, () => wanted);
    wanted = false;
    gate.resolve();
    await assert.rejects(pending, { name: 'UnwantedReadError' }, outcome);
    assert.equal(state.connState, 'online', outcome + ': no banner');
    if (outcome === 'answer') assert.deepEqual(memoryAnswer(SITE + '/wp-json/tgl/v1/overview?period=30d'), { pageviews: 3 }, 'kept in memory');
  }
});

test('a large answer has its long lists cut before it is parsed, and still tells how long they were', async () => {
  const pages = Array.from({ length: 20000 }, (_, i) => ({ page: '/p/' + i, views: 20000 - i, avg_time: 2 }));
  const cases = [
    ['in an envelope', { ok: true, data: { pages } }],
    ['bare', { pages }],
  ];
  for (const [name, body] of cases) {
    reset();
    fakes.respond = () => new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    const got = await readCached({ siteUrl: SITE, credentials: 'dTpw' }, 'pages', { period: '30d', limit: 100 });
    assert.equal(got.data.pages.length, 100, name);
    assert.deepEqual(got.data.pages[99], { page: '/p/99', views: 19901, avg_time: 2 }, name);
    assert.deepEqual(got.data.tgl_cut, { pages: 20000 }, name);
  }
});
