// The demo site over HTTP: auth, CORS, envelope, pairing, site list, export,
// AI tools, test switches and the control routes.
import test, { before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startDemoSite } from '../server.mjs';

const RELEASE = JSON.parse(fs.readFileSync(new URL('../../../release.json', import.meta.url), 'utf8'));

const NOW = new Date('2025-03-15T12:00:00Z');
let site;
let auth;

before(async () => {
  site = await startDemoSite({ now: NOW, appCode: '246810' });
  auth = 'Basic ' + Buffer.from(`${site.user}:${site.appPassword}`).toString('base64');
});
after(() => site.close());
beforeEach(() => site.resetSwitches());

function call(endpoint, { query = {}, method = 'GET', body, headers = {}, withAuth = true } = {}) {
  const qs = new URLSearchParams(query).toString();
  const h = { ...headers };
  if (withAuth) h.Authorization = auth;
  if (body !== undefined) h['Content-Type'] = 'application/json';
  return fetch(`${site.url}/wp-json/tgl/v1/${endpoint}${qs ? `?${qs}` : ''}`, {
    method, headers: h, body: body === undefined ? undefined : JSON.stringify(body),
  });
}

const basic = (u, p) => 'Basic ' + Buffer.from(`${u}:${p}`).toString('base64');

test('Basic auth with the application password', async () => {
  const squeezed = site.appPassword.replace(/ /g, '');
  const cases = [
    ['no credentials', undefined, 401, 'rest_forbidden'],
    ['wrong password', basic(site.user, 'nope nope nope nope nope nope'), 401, 'incorrect_password'],
    ['unknown user', basic('admin', site.appPassword), 401, 'invalid_username'],
    ['not Basic', 'Bearer abc', 401, 'rest_not_logged_in'],
    ['password with spaces', basic(site.user, site.appPassword), 200],
    ['password without spaces', basic(site.user, squeezed), 200],
  ];
  for (const [name, header, status, code] of cases) {
    const r = await call('overview', { query: { period: '7d' }, withAuth: false, headers: header ? { Authorization: header } : {} });
    assert.equal(r.status, status, name);
    assert.equal(r.headers.get('www-authenticate'), null, `${name}: no browser login prompt`);
    const body = await r.json();
    if (code) assert.deepEqual(body.data, { status: 401 }, name);
    if (code) assert.equal(body.code, code, name);
    else assert.equal(body.ok, true, name);
  }
  // Every protected endpoint refuses without credentials; the public ones answer.
  for (const ep of ['pages', 'user-flow/journey', 'export', 'user-settings']) {
    assert.equal((await call(ep, { withAuth: false })).status, 401, ep);
  }
  assert.equal((await call('ai/tool', { method: 'POST', body: { tool: 'overview' }, withAuth: false })).status, 401);
  assert.equal((await call('info', { withAuth: false })).status, 200);
});

test('CORS: any origin is echoed, preflight answers 204', async () => {
  for (const origin of ['tallyglass://localhost', 'https://app.example.com']) {
    const pre = await fetch(`${site.url}/wp-json/tgl/v1/overview?period=7d`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
    });
    assert.equal(pre.status, 204, origin);
    assert.equal(pre.headers.get('access-control-allow-origin'), origin);
    assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/);
    assert.match(pre.headers.get('access-control-allow-headers'), /Content-Type/);
    assert.match(pre.headers.get('access-control-allow-methods'), /POST/);
    // The refusal carries CORS headers too, so a page can read its status.
    const refused = await call('overview', { withAuth: false, headers: { Origin: origin } });
    assert.equal(refused.headers.get('access-control-allow-origin'), origin);
  }
});

test('every endpoint answers {ok:true, data} equal to expected()', async () => {
  const reads = [
    ['info', {}], ['overview', { period: '7d' }], ['audience', { period: '30d' }], ['behavior', { period: '90d' }],
    ['woocommerce', { period: 'thismonth' }], ['clicks', { period: 'lastmonth' }],
    ['pages', { period: '30d', limit: '100', sort: 'avg_time', sort_dir: 'asc', browser: 'Firefox' }],
    ['referrers', { period: '30d', limit: '5' }], ['campaigns', { period: '90d', limit: '100', medium: 'cpc' }],
    ['filter-options', { period: '30d' }],
    ['user-flow', { period: '30d', steps: '5', min_sessions: '2', entry_source: 'google.com' }],
    ['user-flow/sources', { period: '30d' }], ['user-flow/journey', { period: '30d', limit: '100' }],
    ['heatmap', { period: '30d', page: '/' }], ['clicks', { period: '30d', page: '/shop/' }],
    ['overview', { period: 'custom', date_from: '2025-02-01', date_to: '2025-02-10' }],
  ];
  for (const [ep, query] of reads) {
    const r = await call(ep, { query });
    assert.equal(r.status, 200, ep);
    assert.match(r.headers.get('content-type'), /^application\/json/);
    const body = await r.json();
    assert.equal(body.ok, true, ep);
    assert.deepEqual(body.data, site.expected(ep, query), `${ep} ${JSON.stringify(query)}`);
  }
  const custom = site.expected('overview', { period: 'custom', date_from: '2025-02-01', date_to: '2025-02-10' });
  assert.equal(custom.daily.length, 10);
  assert.notEqual(site.expected('overview', { period: '7d' }).sessions, site.expected('overview', { period: '30d' }).sessions);
  // Trailing slash and unknown routes behave as in WordPress.
  assert.equal((await call('overview/', { query: { period: '7d' } })).status, 200);
  const missing = await call('nothing-here');
  assert.equal(missing.status, 404);
  assert.equal((await missing.json()).code, 'rest_no_route');
  assert.equal((await call('overview', { method: 'POST', body: {} })).status, 404);
});

test('the request log keeps method, path, query order and headers', async () => {
  site.requests.length = 0;
  await call('pages', { query: { period: '30d', limit: '100', sort: 'views', sort_dir: 'desc', os: 'iOS' } });
  const [r] = site.requests;
  assert.equal(r.method, 'GET');
  assert.equal(r.path, '/wp-json/tgl/v1/pages');
  assert.deepEqual(Object.keys(r.query), ['period', 'limit', 'sort', 'sort_dir', 'os']);
  assert.equal(r.query.os, 'iOS');
  assert.equal(r.headers.authorization, auth);
});

test('verify-otp: right, wrong, expired and custom messages', async () => {
  const otp = (code) => call('verify-otp', { method: 'POST', body: { otp: code }, withAuth: false });
  const ok = await otp('246810');
  assert.equal(ok.status, 200);
  assert.deepEqual((await ok.json()).data, {
    verified: true, site_url: site.url, username: site.user, site_label: 'Northwind Coffee',
  });
  const cases = [
    ['wrong code', {}, '123456', /Invalid app code/],
    ['empty body', {}, undefined, /Invalid app code/],
    ['expired', { otpExpired: true }, '246810', /expired/],
    ['plugin message', { otpMessage: 'Code already used.' }, '000000', /^Code already used\.$/],
  ];
  for (const [name, switches, code, message] of cases) {
    site.resetSwitches();
    site.setSwitches(switches);
    const r = await otp(code);
    assert.equal(r.status, 403, name);
    const body = await r.json();
    assert.ok(!body.data?.verified, name);
    assert.match(body.message, message, name);
  }
});

test('user-settings stores the pushed site list without credentials', async () => {
  const sites = [
    { id: 'a1', label: 'Shop', siteUrl: 'https://shop.example', appUrl: '', credentials: 'ZGVtbzpwYXNz' },
    { id: 'b2', label: 'Blog', siteUrl: 'https://blog.example', password: 'x' },
  ];
  const post = await call('user-settings', { method: 'POST', body: { sites } });
  assert.equal(post.status, 200);
  const got = await (await call('user-settings')).json();
  assert.deepEqual(got.data.sites, [
    { id: 'a1', label: 'Shop', siteUrl: 'https://shop.example', appUrl: '' },
    { id: 'b2', label: 'Blog', siteUrl: 'https://blog.example', appUrl: '' },
  ]);
  assert.ok(!JSON.stringify(got).includes('ZGVtbzpwYXNz'));
  const bad = await call('user-settings', { method: 'POST', body: { sites: 'all of them' } });
  assert.equal(bad.status, 400);
  assert.equal((await call('user-settings')).status, 200);
  assert.equal((await (await call('user-settings')).json()).data.sites.length, 2, 'a refused push changes nothing');
});

test('export: CSV and JSON files', async () => {
  const q = { format: 'csv', period: '7d', data_type: 'sessions' };
  const csv = await call('export', { query: q });
  assert.equal(csv.status, 200);
  assert.match(csv.headers.get('content-type'), /^text\/csv/);
  assert.match(csv.headers.get('content-disposition'), /filename="tgl-sessions-7d\.csv"/);
  const text = await csv.text();
  assert.equal(text, site.expected('export', q));
  const lines = text.trimEnd().split('\r\n');
  assert.ok(lines[0].startsWith('session_id,started_at,entry_page'));
  assert.equal(lines.length - 1, site.expected('overview', { period: '7d' }).sessions);

  const cases = [
    ['pageviews', (rows) => assert.equal(rows.length, site.expected('overview', { period: '30d' }).pageviews)],
    ['clicks', (rows) => assert.ok(rows.length > 0 && 'x' in rows[0] && 'element_selector' in rows[0])],
    ['referrers', (rows) => assert.deepEqual(rows.slice(0, 5), site.expected('referrers', { period: '30d', limit: '5' }).referrers)],
  ];
  for (const [type, check] of cases) {
    const r = await call('export', { query: { format: 'json', period: '30d', data_type: type } });
    assert.match(r.headers.get('content-type'), /^application\/json/, type);
    const body = await r.json();
    assert.equal(body.ok, true, type);
    check(body.data);
  }
  const custom = await (await call('export', {
    query: { format: 'json', period: 'custom', data_type: 'sessions', date_from: '2025-02-01', date_to: '2025-02-02' },
  })).json();
  assert.ok(custom.data.every((s) => s.started_at >= '2025-02-01' && s.started_at < '2025-02-03'));
  for (const query of [{ format: 'xml' }, { data_type: 'passwords' }]) {
    assert.equal((await call('export', { query })).status, 400, JSON.stringify(query));
  }
});

test('ai/tool: the five digests, limit and period', async () => {
  const tools = ['overview', 'pages', 'audience', 'referrers', 'behavior'];
  for (const tool of tools) {
    const r = await call('ai/tool', { method: 'POST', body: { tool, params: { period: '7d', limit: 5 } } });
    const body = await r.json();
    assert.equal(body.ok, true, tool);
    assert.equal(body.data.tool, tool);
    assert.deepEqual(body.data, site.expected('ai/tool', { tool, period: '7d', limit: 5 }), tool);
  }
  const digest = (tool, params) => site.expected('ai/tool', { tool, ...params }).data;
  assert.equal(digest('pages', { period: '30d', limit: 5 }).length, 5);
  assert.deepEqual(digest('pages', { period: '30d', limit: 3 }), site.expected('pages', { period: '30d', limit: '3' }).pages);
  assert.equal(digest('audience', { period: '30d', limit: 2 }).browser_labels.length, 2);
  assert.equal(digest('overview', { period: '90d' }).sessions, site.expected('overview', { period: '90d' }).sessions);
  assert.equal(digest('referrers', { period: '30d', limit: 4 })[0].domain, site.expected('referrers', { period: '30d' }).referrers[0].domain);
  const unknown = await call('ai/tool', { method: 'POST', body: { tool: 'shell' } });
  assert.equal(unknown.status, 400);
  const broken = await fetch(`${site.url}/wp-json/tgl/v1/ai/tool`, {
    method: 'POST', headers: { Authorization: auth, 'Content-Type': 'application/json' }, body: '{not json',
  });
  assert.equal((await broken.json()).code, 'rest_invalid_json');
});

test('failure switches, alone and for one endpoint', async () => {
  const cases = [
    ['status500', { status500: true }, async (r) => { assert.equal(r.status, 500); assert.equal((await r.json()).data.status, 500); }],
    ['nonJson', { nonJson: true }, async (r) => { assert.equal(r.status, 200); await assert.rejects(r.json()); }],
    ['missingData', { missingData: true }, async (r) => assert.deepEqual(await r.json(), { ok: true })],
    ['refused', { refused: true }, async (r) => { assert.equal(r.status, 401); assert.equal((await r.json()).code, 'incorrect_password'); }],
    ['wooInactive', { wooInactive: true }, null],
  ];
  for (const [name, sw, check] of cases) {
    site.resetSwitches();
    site.setSwitches(sw);
    if (check) {
      await check(await call('overview', { query: { period: '7d' } }));
      site.setSwitches({ only: 'pages' });
      const other = await call('overview', { query: { period: '7d' } });
      assert.equal((await other.json()).ok, true, `${name} limited to pages leaves overview alone`);
      await check(await call('pages', { query: { period: '7d' } }));
    }
  }
  site.resetSwitches();
  site.setSwitches({ wooInactive: true });
  assert.deepEqual((await (await call('woocommerce', { query: { period: '7d' } })).json()).data, { woocommerce_active: false });
  assert.deepEqual(site.expected('woocommerce', { period: '7d' }), { woocommerce_active: false });

  site.resetSwitches();
  site.setSwitches({ down: true, only: ['info'] });
  await assert.rejects(call('info'));
  assert.equal((await call('overview', { query: { period: '7d' } })).status, 200);
  site.setSwitches({ only: undefined });
  await assert.rejects(call('overview', { query: { period: '7d' } }));
});

test('slow answers arrive after quicker ones started later', async () => {
  site.setSwitches({ slow: 300, only: 'overview' });
  const order = [];
  site.requests.length = 0;
  const slow = call('overview', { query: { period: '7d' } }).then(() => order.push('overview'));
  // The quick call starts once the site holds the slow one, however busy the machine.
  while (!site.requests.some((r) => r.path.endsWith('/overview'))) await new Promise((r) => setImmediate(r));
  const quick = call('info').then(() => order.push('info'));
  await Promise.all([slow, quick]);
  assert.deepEqual(order, ['info', 'overview']);
});

test('info reports the configured and switched versions', async () => {
  const info = async () => (await (await call('info', { withAuth: false })).json()).data;
  const plain = await info();
  assert.equal(plain.version, RELEASE.version);
  assert.equal(plain.channel, 'stable');
  assert.ok(!('min_app_version' in plain) && !('max_app_version' in plain));
  site.setSwitches({ version: '2.4.19', channel: 'beta', min: '2.4.10', max: '2.4.20', appUrl: 'https://app.example' });
  assert.deepEqual(await info(), {
    ...plain, version: '2.4.19', channel: 'beta', min_app_version: '2.4.10', max_app_version: '2.4.20', app_url: 'https://app.example',
  });
  site.resetSwitches();
  assert.deepEqual(await info(), plain);
});

test('evil switch: script payloads, javascript: links, right-to-left text, emoji and 10 kB strings', async () => {
  site.setSwitches({ evil: true });
  const evil = (s) => typeof s === 'string' && s.includes('onerror="window.__tglEvil=1"')
    && s.includes('\u202E') && s.includes('\u{1F525}');
  const fo = (await (await call('filter-options', { query: { period: '30d' } })).json()).data;
  for (const k of ['pages', 'browsers', 'os', 'heatmap_pages']) assert.ok(fo[k].length && fo[k].every(evil), k);
  assert.ok(fo.pages.some((p) => p.length > 10240), 'some values carry a 10 kB tail');
  const clicks = site.expected('clicks', { period: '30d' }).clicks;
  assert.ok(clicks.some((c) => c.href_value.startsWith('javascript:')), 'javascript: links');
  const sites = (await (await call('user-settings')).json()).data.sites;
  assert.ok(sites.some((s) => evil(s.label) && s.appUrl.startsWith('javascript:')));
  const otp = await (await call('verify-otp', { method: 'POST', body: { otp: site.appCode }, withAuth: false })).json();
  assert.ok(evil(otp.data.site_label));
  assert.ok(evil((await (await call('info')).json()).data.env));
  site.resetSwitches();
});

test('hostile switch puts markup into every text field, consistently', async () => {
  site.setSwitches({ hostile: true });
  const evil = (s) => typeof s === 'string' && s.includes('<img src=x onerror=alert(1)>');
  const fo = (await (await call('filter-options', { query: { period: '30d' } })).json()).data;
  for (const k of ['pages', 'browsers', 'os', 'heatmap_pages']) assert.ok(fo[k].length && fo[k].every(evil), k);
  const page = fo.heatmap_pages[0];
  const hm = (await (await call('heatmap', { query: { period: '30d', page } })).json()).data;
  assert.ok(hm.length > 0, 'hostile page path still finds its clicks');
  assert.ok(hm.flatMap((h) => h.elements).some((e) => evil(e.text) && evil(e.tag)));
  const ov = (await (await call('overview', { query: { period: '7d' } })).json()).data;
  assert.ok(ov.daily.every((d) => evil(d.day)));
  const beh = site.expected('behavior', { period: '30d' });
  assert.ok([...beh.time_histogram, ...beh.session_depth].every((b) => evil(b.bucket)));
  const camp = site.expected('campaigns', { period: '90d' }).campaigns;
  assert.ok(camp.every((c) => evil(c.campaign) && evil(c.source) && evil(c.medium)));
  const clicks = site.expected('clicks', { period: '30d' }).clicks;
  assert.ok(clicks.every((c) => evil(c.element_tag)));
  const woo = site.expected('woocommerce', { period: '30d' });
  assert.ok(woo.top_products_viewed.every((p) => evil(p.product_name)));
  const sites = (await (await call('user-settings')).json()).data.sites;
  assert.ok(sites.some((s) => evil(s.label) && s.appUrl.startsWith('javascript:')));
  const otp = await (await call('verify-otp', { method: 'POST', body: { otp: site.appCode }, withAuth: false })).json();
  assert.ok(evil(otp.data.site_label));
  assert.equal(otp.data.username, site.user, 'the user name stays a usable credential');
  assert.ok(evil((await (await call('info')).json()).data.env));
  // The figures are the plain log's.
  site.resetSwitches();
  assert.deepEqual(site.expected('overview', { period: '7d' }).sessions, ov.sessions);
});

test('same seed and now give the same data; another seed does not', async () => {
  const twin = await startDemoSite({ now: NOW, seed: 42 });
  const other = await startDemoSite({ now: NOW, seed: 43 });
  try {
    for (const ep of ['overview', 'pages', 'user-flow']) {
      assert.deepEqual(twin.expected(ep, { period: '30d' }), site.expected(ep, { period: '30d' }), ep);
    }
    assert.notDeepEqual(other.expected('overview', { period: '30d' }), site.expected('overview', { period: '30d' }));
    assert.match(twin.appCode, /^\d{6}$/);
  } finally {
    await twin.close();
    await other.close();
  }
});

test('control routes: switches, reset and reads, JSON only', async () => {
  const ctl = (path, init) => fetch(`${site.url}/__demo/${path}`, init);
  const json = (body) => ({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  assert.equal((await ctl('switches', json({ status500: true, only: 'pages' }))).status, 200);
  assert.deepEqual(site.switches, { status500: true, only: 'pages' });
  assert.equal((await call('pages', { query: { period: '7d' } })).status, 500);
  // A form post (what a foreign page could send without a preflight) is refused.
  const form = await ctl('reset', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: '{}' });
  assert.equal(form.status, 415);
  assert.deepEqual(site.switches, { status500: true, only: 'pages' });
  assert.equal(form.headers.get('access-control-allow-origin'), null);
  assert.equal((await ctl('reset', json({}))).status, 200);
  assert.deepEqual(site.switches, {});
  assert.equal(site.requests.length, 0);
  await call('overview', { query: { period: '7d' } });
  const reqs = await (await ctl('requests')).json();
  assert.deepEqual(reqs.map((r) => r.path), ['/wp-json/tgl/v1/overview']);
  const exp = await (await ctl('expected?endpoint=pages&period=7d&limit=3')).json();
  assert.deepEqual(exp.data, site.expected('pages', { period: '7d', limit: '3' }));
});

test('several demo sites from one program, one of them failing', async () => {
  const { spawn } = await import('node:child_process');
  const program = new URL('../server.mjs', import.meta.url).pathname;
  const child = spawn(process.execPath, [program, '--sites', '3', '--fail', '2', '--now', '2025-03-15'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    // The program is ready once it has printed all three sites.
    const infos = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (chunk) => {
        out += chunk;
        const lines = out.split('\n').filter((l) => l.startsWith('DEMO_SITE_JSON '));
        if (lines.length === 3) resolve({ out, sites: lines.map((l) => JSON.parse(l.slice(15))) });
      });
      child.on('exit', (code) => reject(new Error('program ended with ' + code)));
    });
    assert.match(infos.out, /Demo site \(.+ 2\) is running\. It answers HTTP 500 to every read \(--fail\)\./);
    const statuses = await Promise.all(infos.sites.map((s) => fetch(`${s.url}/wp-json/tgl/v1/overview?period=7d`, {
      headers: { Authorization: basic(s.user, s.appPassword) },
    }).then((r) => r.status)));
    assert.deepEqual(statuses, [200, 500, 200]);
    const totals = await Promise.all([infos.sites[0], infos.sites[2]].map((s) =>
      fetch(`${s.url}/wp-json/tgl/v1/overview?period=30d`, { headers: { Authorization: basic(s.user, s.appPassword) } })
        .then((r) => r.json()).then((b) => b.data.pageviews)));
    assert.notEqual(totals[0], totals[1], 'each site has its own log');
  } finally {
    child.kill('SIGTERM');
  }
});

test('the program refuses a failing site that is not among those started', async () => {
  const { startDemoSites } = await import('../server.mjs');
  await assert.rejects(startDemoSites({ sites: 2, fail: 3 }), /fail must name one of the sites \(1 to 2\)/);
  const refused = [
    ['none', { sites: 0 }, /^Error: sites must be 1 to 200$/],
    ['more than two hundred', { sites: 201 }, /^Error: sites must be 1 to 200$/],
    ['a negative delay', { sites: 1, slow: -5 }, /^Error: slow must be a delay in ms$/],
  ];
  for (const [name, opts, message] of refused) await assert.rejects(startDemoSites(opts), message, name);
});

// The log's counter orders every arrival and answer across sites, so a test can
// tell how many reads were in flight at once.
test('the request log orders starts and answers across sites; --slow delays every site, --same-log shares figures', async () => {
  const { startDemoSites } = await import('../server.mjs');
  const sites = await startDemoSites({ sites: 2, slow: 40, sameLog: true, now: NOW });
  try {
    const get = (s) => fetch(`${s.url}/wp-json/tgl/v1/overview?period=30d`, {
      headers: { Authorization: basic(s.user, s.appPassword) },
    }).then((r) => r.json());
    const [a, b] = await Promise.all([get(sites[0]), get(sites[1])]);
    assert.deepEqual(a.data, b.data, 'the same log on both sites');
    await get(sites[1]);
    const [first, second, third] = [sites[0].requests[0], sites[1].requests[0], sites[1].requests[1]];
    for (const r of [first, second, third]) {
      assert.ok(r.endedAt - r.startedAt >= 40, 'answered after the delay');
      assert.ok(r.endSeq > r.seq);
    }
    assert.ok(first.seq < second.endSeq && second.seq < first.endSeq, 'the first two overlap');
    assert.ok(third.seq > first.endSeq && third.seq > second.endSeq, 'the third starts after both answered');
    assert.deepEqual(sites.map((s) => s.switches), [{ slow: 40 }, { slow: 40 }]);
  } finally {
    await Promise.all(sites.map((s) => s.close()));
  }
});
