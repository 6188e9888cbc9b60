// Aggregation on a small hand-made log, where every figure can be counted by eye.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  periodRange, computeStat, csvCell, toCsv, exportRows, EXIT,
} from '../aggregate.mjs';
import { generateLog, hostileLog } from '../log.mjs';

const NOW = new Date('2025-03-15T12:00:00Z');

function session(id, day, views, extra = {}) {
  const start = Date.parse(`${day}T10:00:00Z`);
  return {
    id, start, day, device: 'desktop', browser: 'Chrome', os: 'Windows', viewport: '1920x1080',
    language: 'en-US', timezone: 'Europe/London', country: 'United Kingdom', referrer: '',
    utm_source: '', utm_medium: '', utm_campaign: '',
    views: views.map(([path, duration], i) => ({ path, t: start + i * 1000, duration, scroll: 50 })),
    clicks: [], woo: [], ...extra,
  };
}

const click = (path, x, y, text, tag = 'a', href = '', protocol = '') =>
  ({ path, t: 0, x, y, text, tag, selector: tag, href, protocol });

// durations: a 30, b 100, c 95, d 40, e 210
const LOG = {
  sessions: [
    session('e', '2025-01-05', [['/blog/x/', 200], ['/', 10]], { referrer: 'google.com' }),
    session('d', '2025-02-20', [['/', 40]], {
      browser: 'Chrome', os: 'Android', utm_source: 'google', utm_medium: 'cpc', utm_campaign: 'brand',
    }),
    session('c', '2025-03-01', [['/', 5], ['/product/p/', 60], ['/cart/', 30]], {
      browser: 'Safari', os: 'macOS', utm_source: 'newsletter', utm_medium: 'email', utm_campaign: 'spring',
      woo: [{ type: 'view', product: 'P' }, { type: 'cart', product: 'P' }, { type: 'view', product: 'Q' }],
      clicks: [click('/product/p/', 70, 40, 'Add to cart', 'button')],
    }),
    session('b', '2025-03-10', [['/blog/x/', 100]], { browser: 'Firefox', os: 'Linux', referrer: 'reddit.com' }),
    session('a', '2025-03-15', [['/', 10], ['/shop/', 20]], {
      referrer: 'google.com',
      clicks: [
        click('/', 10, 10, 'Shop', 'a', '/shop/', 'internal'), click('/', 11, 12, 'Shop', 'a', '/shop/', 'internal'),
        click('/', 60, 50, 'Subscribe', 'button'),
      ],
    }),
  ],
};

const stat = (endpoint, q) => computeStat(endpoint, q, LOG, NOW);

test('period keys and custom ranges map to day ranges', () => {
  const cases = [
    [{ period: '7d' }, '2025-03-09', '2025-03-15'],
    [{ period: '30d' }, '2025-02-14', '2025-03-15'],
    [{ period: '90d' }, '2024-12-16', '2025-03-15'],
    [{ period: 'thismonth' }, '2025-03-01', '2025-03-15'],
    [{ period: 'lastmonth' }, '2025-02-01', '2025-02-28'],
    [{ period: 'custom', date_from: '2025-01-01', date_to: '2025-01-31' }, '2025-01-01', '2025-01-31'],
    [{ period: 'custom', date_from: '2025-01-31', date_to: '2025-01-01' }, '2025-01-01', '2025-01-31'],
    [{ period: 'custom', date_from: '2025-03-01' }, '2025-03-01', '2025-03-15'],
    [{ period: 'custom', date_to: '2025-01-31' }, '2025-01-02', '2025-01-31'],
    [{ period: 'custom' }, '2025-02-14', '2025-03-15'],
    [{ period: 'custom', date_from: '2025-02-30', date_to: 'x' }, '2025-02-14', '2025-03-15'],
    [{ period: 'custom', date_from: '1900-01-01', date_to: '2025-03-15' }, '2023-03-16', '2025-03-15'],
    [{ period: 'yesterday' }, '2025-02-14', '2025-03-15'],
    [{}, '2025-02-14', '2025-03-15'],
  ];
  for (const [q, from, to] of cases) assert.deepEqual(periodRange(q, NOW), { from, to }, JSON.stringify(q));
  // January's last month is December of the year before.
  assert.deepEqual(periodRange({ period: 'lastmonth' }, new Date('2025-01-10T00:00:00Z')),
    { from: '2024-12-01', to: '2024-12-31' });
});

test('overview figures follow the period', () => {
  const cases = [
    ['7d', {}, 2, 3, 65, 50, 7],
    ['30d', {}, 4, 7, 66, 50, 30],
    ['90d', {}, 5, 9, 95, 40, 90],
    ['thismonth', {}, 3, 6, 75, 33.3, 15],
    ['lastmonth', {}, 1, 1, 40, 100, 28],
    ['custom', { date_from: '2025-01-01', date_to: '2025-01-31' }, 1, 2, 210, 0, 31],
    ['custom', { date_from: '2025-04-01', date_to: '2025-04-02' }, 0, 0, 0, 0, 2],
  ];
  for (const [period, extra, sessions, pageviews, avgTime, bounce, days] of cases) {
    const o = stat('overview', { period, ...extra });
    const name = `${period} ${JSON.stringify(extra)}`;
    assert.equal(o.sessions, sessions, name);
    assert.equal(o.pageviews, pageviews, name);
    assert.equal(o.avg_time, avgTime, name);
    assert.equal(o.bounce_rate, bounce, name);
    assert.equal(o.daily.length, days, name);
    assert.equal(o.daily.reduce((n, d) => n + d.views, 0), pageviews, name);
  }
  const week = stat('overview', { period: '7d' }).daily;
  assert.deepEqual(week.at(0), { day: '2025-03-09', views: 0 });
  assert.deepEqual(week.at(-1), { day: '2025-03-15', views: 2 });
});

test('pages: filters, sort and limit', () => {
  const cases = [
    [{}, [['/', 4, 16], ['/blog/x/', 2, 150], ['/cart/', 1, 30], ['/product/p/', 1, 60], ['/shop/', 1, 20]]],
    [{ sort: 'avg_time' }, [['/blog/x/', 2, 150], ['/product/p/', 1, 60], ['/cart/', 1, 30], ['/shop/', 1, 20], ['/', 4, 16]]],
    [{ sort: 'avg_time', sort_dir: 'asc', limit: '2' }, [['/', 4, 16], ['/shop/', 1, 20]]],
    [{ sort: 'views', sort_dir: 'asc', limit: '1' }, [['/cart/', 1, 30]]],
    [{ browser: 'Chrome' }, [['/', 3, 20], ['/blog/x/', 1, 200], ['/shop/', 1, 20]]],
    [{ os: 'Linux' }, [['/blog/x/', 1, 100]]],
    [{ path: '/' }, [['/', 4, 16]]],
    [{ path: '/', browser: 'Safari' }, [['/', 1, 5]]],
    [{ browser: 'Opera' }, []],
    [{ sort: 'bogus', sort_dir: 'sideways', limit: 'many' }, [['/', 4, 16], ['/blog/x/', 2, 150], ['/cart/', 1, 30], ['/product/p/', 1, 60], ['/shop/', 1, 20]]],
  ];
  for (const [q, rows] of cases) {
    const got = stat('pages', { period: '90d', ...q }).pages.map((r) => [r.page, r.views, r.avg_time]);
    assert.deepEqual(got, rows, JSON.stringify(q));
  }
});

test('referrers, campaigns and filter options', () => {
  const ref = (q) => stat('referrers', { period: '90d', ...q }).referrers;
  assert.deepEqual(ref({}), [
    { domain: '', top_page: '/', pageviews: 2 },
    { domain: 'google.com', top_page: '/', pageviews: 2 },
    { domain: 'reddit.com', top_page: '/blog/x/', pageviews: 1 },
  ]);
  assert.deepEqual(ref({ ref_page: '/blog/x/' }).map((r) => [r.domain, r.pageviews]), [['google.com', 1], ['reddit.com', 1]]);
  assert.equal(ref({ period: '7d', limit: '1' }).length, 1);

  const camp = (q) => stat('campaigns', { period: '90d', ...q }).campaigns;
  assert.deepEqual(camp({}), [
    { campaign: 'brand', source: 'google', medium: 'cpc', sessions: 1, pageviews: 1 },
    { campaign: 'spring', source: 'newsletter', medium: 'email', sessions: 1, pageviews: 3 },
  ]);
  assert.deepEqual(camp({ medium: 'email' }).map((c) => c.campaign), ['spring']);
  assert.deepEqual(camp({ period: '7d' }), []);

  assert.deepEqual(stat('filter-options', { period: '90d' }), {
    pages: ['/', '/blog/x/', '/cart/', '/product/p/', '/shop/'],
    browsers: ['Chrome', 'Firefox', 'Safari'],
    os: ['Windows', 'Android', 'Linux', 'macOS'],
    heatmap_pages: ['/', '/product/p/'],
  });
});

test('audience, behavior bands and the shop funnel', () => {
  const aud = stat('audience', { period: '90d' });
  assert.deepEqual(aud.by_browser, [{ label: 'Chrome', count: 3 }, { label: 'Firefox', count: 1 }, { label: 'Safari', count: 1 }]);
  for (const k of ['by_os', 'by_viewport', 'by_language', 'by_timezone']) {
    assert.equal(aud[k].reduce((n, r) => n + r.count, 0), 5, k);
  }
  const beh = stat('behavior', { period: '90d' });
  const bands = (list) => Object.fromEntries(list.filter((b) => b.count).map((b) => [b.bucket, b.count]));
  // 30 s falls in the band that starts at 30 s.
  assert.deepEqual(bands(beh.time_histogram), { '30–60s': 2, '1–3 min': 2, '3–10 min': 1 });
  assert.deepEqual(bands(beh.session_depth), { '1 page': 2, '2 pages': 2, '3–4 pages': 1 });
  assert.deepEqual(beh.entry_pages, [{ page: '/', count: 3 }, { page: '/blog/x/', count: 2 }]);
  assert.deepEqual(beh.exit_pages.map((r) => [r.page, r.count]), [['/', 2], ['/blog/x/', 1], ['/cart/', 1], ['/shop/', 1]]);

  const woo = stat('woocommerce', { period: '90d' });
  assert.deepEqual(woo.funnel, { views: 2, cart: 1, orders: 0 });
  assert.deepEqual(woo.top_products_viewed, [{ product_name: 'P', views: 1 }, { product_name: 'Q', views: 1 }]);
  assert.deepEqual(woo.top_products_cart, [{ product_name: 'P', events: 1 }]);
  assert.deepEqual(stat('woocommerce', { period: '7d' }).funnel, { views: 0, cart: 0, orders: 0 });
});

test('clicks and heatmap by page', () => {
  assert.deepEqual(stat('clicks', { period: '90d' }).clicks, [
    { href_protocol: 'internal', href_value: '/shop/', element_tag: 'a', element_text: 'Shop', count: 2 },
    { href_protocol: '', href_value: '', element_tag: 'button', element_text: 'Add to cart', count: 1 },
    { href_protocol: '', href_value: '', element_tag: 'button', element_text: 'Subscribe', count: 1 },
  ]);
  assert.deepEqual(stat('clicks', { period: '90d', page: '/product/p/' }).clicks.map((c) => c.element_text), ['Add to cart']);
  assert.deepEqual(stat('heatmap', { period: '90d', page: '/' }), [
    { x: 10.5, y: 11, weight: 2, elements: [{ text: 'Shop', tag: 'a', count: 2 }] },
    { x: 60, y: 50, weight: 1, elements: [{ text: 'Subscribe', tag: 'button', count: 1 }] },
  ]);
  assert.deepEqual(stat('heatmap', { period: '30d', page: '/nowhere/' }), []);
  // Without a page the heatmap is the home page's.
  assert.equal(stat('heatmap', { period: '90d' }).length, 2);
});

test('user flow: steps, exits, links and the flow filters', () => {
  const flow = stat('user-flow', { period: '90d', steps: '3' });
  assert.equal(flow.total_sessions, 5);
  assert.deepEqual(flow.steps, {
    1: [{ page: '/', sessions: 3 }, { page: '/blog/x/', sessions: 2 }],
    2: [{ page: EXIT, sessions: 2 }, { page: '/', sessions: 1 }, { page: '/product/p/', sessions: 1 }, { page: '/shop/', sessions: 1 }],
    3: [{ page: EXIT, sessions: 2 }, { page: '/cart/', sessions: 1 }],
  });
  assert.deepEqual(flow.links.map((l) => [l.step, l.from, l.to, l.count]), [
    [1, '/', EXIT, 1], [1, '/', '/product/p/', 1], [1, '/', '/shop/', 1], [1, '/blog/x/', EXIT, 1], [1, '/blog/x/', '/', 1],
    [2, '/', EXIT, 1], [2, '/product/p/', '/cart/', 1], [2, '/shop/', EXIT, 1],
  ]);

  const cases = [
    ['min_sessions drops thin nodes and links', { min_sessions: '2' }, 5,
      { 1: [['/', 3], ['/blog/x/', 2]], 2: [[EXIT, 2]], 3: [[EXIT, 2]] }, 0],
    ['focus page starts paths at the page', { focus_page: '/' }, 4,
      { 1: [['/', 4]], 2: [[EXIT, 2], ['/product/p/', 1], ['/shop/', 1]], 3: [[EXIT, 1], ['/cart/', 1]] }, 5],
    ['entry source', { entry_source: 'google.com' }, 2,
      { 1: [['/', 1], ['/blog/x/', 1]], 2: [['/', 1], ['/shop/', 1]], 3: [[EXIT, 2]] }, 4],
    ['direct sessions are "(direct)"', { entry_source: '(direct)', steps: '2' }, 0, {}, 0],
    ['utm source wins over the referrer', { entry_source: 'newsletter', steps: '2' }, 1,
      { 1: [['/', 1]], 2: [['/product/p/', 1]] }, 1],
  ];
  for (const [name, q, total, steps, links] of cases) {
    const f = stat('user-flow', { period: '90d', steps: '3', ...q });
    assert.equal(f.total_sessions, total, name);
    const got = Object.fromEntries(Object.entries(f.steps).map(([k, v]) => [k, v.map((n) => [n.page, n.sessions])]));
    assert.deepEqual(got, steps, name);
    assert.equal(f.links.length, links, name);
  }

  assert.deepEqual(stat('user-flow/sources', { period: '90d' }).sources, ['google.com', 'google', 'newsletter', 'reddit.com']);
  assert.deepEqual(stat('user-flow/journey', { period: '90d' }).rows, [
    { from_page: '/', to_page: '/product/p/', count: 1 }, { from_page: '/', to_page: '/shop/', count: 1 },
    { from_page: '/blog/x/', to_page: '/', count: 1 }, { from_page: '/product/p/', to_page: '/cart/', count: 1 },
  ]);
});

test('CSV cells are quoted and cannot start a formula', () => {
  const cases = [
    ['plain', 'plain'], ['a,b', '"a,b"'], ['say "hi"', '"say ""hi"""'], ['two\nlines', '"two\nlines"'],
    [' padded', '" padded"'], ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'], ['+1', "'+1"], ['-2', "'-2"],
    ['@cmd', "'@cmd"], [42, '42'], [-1.5, '-1.5'], ['', ''], [undefined, ''],
  ];
  for (const [v, want] of cases) assert.equal(csvCell(v), want, JSON.stringify(v));
  assert.equal(toCsv(['a', 'b'], [{ a: 1, b: 'x,y' }]), 'a,b\r\n1,"x,y"\r\n');
  assert.equal(toCsv(['a'], []), 'a\r\n');
});

test('export rows per data type', () => {
  const S = LOG.sessions;
  assert.equal(exportRows(S, 'pageviews').length, 9);
  assert.deepEqual(exportRows(S, 'sessions').map((r) => [r.session_id, r.entry_page, r.exit_page, r.pageviews, r.duration]), [
    ['e', '/blog/x/', '/', 2, 210], ['d', '/', '/', 1, 40], ['c', '/', '/cart/', 3, 95], ['b', '/blog/x/', '/blog/x/', 1, 100], ['a', '/', '/shop/', 2, 30],
  ]);
  assert.equal(exportRows(S, 'clicks').length, 4);
  assert.deepEqual(exportRows(S, 'referrers').map((r) => r.domain), ['', 'google.com', 'reddit.com']);
  assert.equal(exportRows(S, 'nonsense'), null);
});

test('generated log: deterministic, realistic spread, hostile twin keeps its shape', () => {
  const a = generateLog({ seed: 7, now: NOW });
  assert.deepEqual(generateLog({ seed: 7, now: NOW }), a);
  assert.notDeepEqual(generateLog({ seed: 8, now: NOW }).sessions.slice(0, 5), a.sessions.slice(0, 5));
  assert.ok(a.sessions.length > 2000 && a.sessions.length < 6000, `${a.sessions.length} sessions`);
  assert.ok(a.sessions.every((s) => s.start <= NOW.getTime()), 'no session after now');
  for (const period of ['7d', '30d', '90d', 'thismonth', 'lastmonth']) {
    assert.ok(computeStat('overview', { period }, a, NOW).sessions > 0, period);
  }
  const paths = new Set(a.sessions.flatMap((s) => s.views.map((v) => v.path)));
  for (const p of ['/', '/cart/', '/checkout/', '/checkout/order-received/']) assert.ok(paths.has(p), p);
  for (const prefix of ['/blog/', '/shop/', '/product/']) assert.ok([...paths].some((p) => p.startsWith(prefix) && p !== prefix), prefix);
  const woo = computeStat('woocommerce', { period: '90d' }, a, NOW);
  assert.ok(woo.funnel.views > woo.funnel.cart && woo.funnel.cart > woo.funnel.orders && woo.funnel.orders > 0);
  assert.ok(computeStat('campaigns', { period: '30d' }, a, NOW).campaigns.length >= 3);

  const h = hostileLog(a);
  const plain = computeStat('pages', { period: '30d' }, a, NOW).pages;
  const evil = computeStat('pages', { period: '30d' }, h, NOW).pages;
  assert.deepEqual(evil.map((r) => r.views), plain.map((r) => r.views));
  assert.ok(evil.every((r) => r.page.includes('<img src=x onerror=alert(1)>') && r.page.includes('日本語')));
  assert.ok(evil.some((r) => r.page.length > 300), 'some very long paths');
  // Filters still find hostile values.
  const top = evil[0].page;
  assert.equal(computeStat('pages', { period: '30d', path: top }, h, NOW).pages[0].views, evil[0].views);
});
