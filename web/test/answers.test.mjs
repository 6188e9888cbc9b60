import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  normalizeAnswer, cutNote, UnreadableAnswerError,
} from '../src/answers.js';

test('wrong containers are refused with the part in words, the field kept as its path', () => {
  const cases = [
    ['overview', { pageviews: 1, daily: 'oops' }, 'overview.daily', 'the list of days'],
    ['overview', { daily: [null] }, 'overview.daily', 'the list of days'],
    ['overview', { daily: [1, 2] }, 'overview.daily', 'the list of days'],
    ['overview', null, 'overview', 'the figures of the overview'],
    ['overview', [1, 2], 'overview', 'the figures of the overview'],
    ['overview', 'text', 'overview', 'the figures of the overview'],
    ['pages', { pages: {} }, 'pages.pages', 'the list of pages'],
    ['pages', { pages: [{ page: '/' }, null] }, 'pages.pages', 'the list of pages'],
    ['referrers', { referrers: 'x' }, 'referrers.referrers', 'the list of referrers'],
    ['woocommerce', { woocommerce_active: true, funnel: [] }, 'woocommerce.funnel', 'the shop funnel'],
    ['audience', { by_os: { label: 'Linux' } }, 'audience.by_os', 'the list of operating systems'],
    ['heatmap', { x: 1 }, 'heatmap', 'the list of click spots'],
    ['heatmap', [{ x: 1, elements: 'a' }], 'heatmap.elements', 'the list of elements'],
    ['user-flow', { steps: 'x' }, 'user-flow.steps', 'the list of steps'],
    ['user-flow', { steps: { 1: 'x' } }, 'user-flow.steps.1', 'the list of steps (entry 1)'],
    ['filter-options', { pages: [null] }, 'filter-options.pages', 'the list of pages'],
    ['user-flow/journey', { rows: null }, 'user-flow/journey.rows', 'the list of rows'],
  ];
  for (const [endpoint, data, field, words] of cases) {
    assert.throws(() => normalizeAnswer(endpoint, data, {}), (err) => err instanceof UnreadableAnswerError &&
      err.message === 'The site sent data this app cannot read: ' + words && err.field === field && err.pathTitle === field,
    endpoint + ' ' + JSON.stringify(data));
  }
});

test('a figure is a number or a decimal numeric text, within its range; anything else is missing', () => {
  const cases = [
    // sent, read as
    [999, 999], [0, 0], [45.5, 45.5], [1e15, 1e15, 'the ceiling itself'],
    ['999', 999, 'PHP and $wpdb send figures as text'], ['45.50', 45.5], ['0', 0], ['.5', 0.5], ['7.', 7],
    [' 12 ', 12, 'spaces around are trimmed'], ['\t8\n', 8],
    ['', null, 'empty text'], ['   ', null], ['12abc', null], ['abc', null], ['1 2', null], ['12,345', null],
    ['1e3', null, 'no exponent form in a text: no plugin writes a count so'], ['0x1f', null], ['+5', null],
    ['Infinity', null], ['NaN', null],
    [-30, null, 'negative'], ['-30', null], [-0.5, null],
    [Infinity, null], [-Infinity, null], [NaN, null],
    [1e308, null, 'absurd'], [1e15 + 2, null], ['1000000000000001', null], ['9'.repeat(400), null],
    [null, null], [true, null], [[], null], [{}, null],
  ];
  for (const [sent, want, why] of cases) {
    const got = normalizeAnswer('overview', { pageviews: sent, daily: [{ day: '2025-03-01', views: sent }] }, {});
    assert.deepEqual(got, { pageviews: want, daily: [{ day: '2025-03-01', views: want }] },
      JSON.stringify(sent) + (why ? ' (' + why + ')' : ''));
  }
});

test('numeric texts become numbers wherever a figure stands; texts that look like numbers stay texts', () => {
  assert.deepEqual(normalizeAnswer('overview', {
    pageviews: '999', sessions: 12, avg_time: '45', bounce_rate: '45', extra: 'dropped',
    daily: [{ day: 20250302, views: '4' }, { day: null, views: 2.5 }],
  }, { period: '7d' }), {
    pageviews: 999, sessions: 12, avg_time: 45, bounce_rate: 45,
    daily: [{ day: '20250302', views: 4 }, { day: '', views: 2.5 }],
  });
  assert.deepEqual(normalizeAnswer('pages', { pages: [{ page: '2025', views: '280', avg_time: ' 31 ' }] }, {}),
    { pages: [{ page: '2025', views: 280, avg_time: 31 }] });
  assert.deepEqual(normalizeAnswer('campaigns', {
    campaigns: [{ campaign: '404', source: '1e3', medium: '12abc', sessions: '5', pageviews: '6.0' }],
  }, {}), { campaigns: [{ campaign: '404', source: '1e3', medium: '12abc', sessions: 5, pageviews: 6 }] });
  assert.deepEqual(normalizeAnswer('woocommerce', { funnel: { views: '10', cart: '3', orders: 'x' }, revenue: '1234.56' }, {}),
    { funnel: { views: 10, cart: 3, orders: null }, revenue: 1234.56 });
  assert.deepEqual(normalizeAnswer('user-flow', {
    steps: { 1: [{ page: '/', sessions: '20' }] }, links: [{ step: '1', from: '/', to: '(exit)', count: '5' }], total_sessions: '20',
  }, {}), {
    steps: { 1: [{ page: '/', sessions: 20 }] }, links: [{ step: 1, from: '/', to: '(exit)', count: 5 }], total_sessions: 20,
  });
  assert.deepEqual(normalizeAnswer('filter-options', { pages: ['7', { value: '12', label: '12' }] }, {}),
    { pages: ['7', { value: '12', label: '12' }] });
});

test('absent fields stay absent, so the view can name what it misses', () => {
  assert.deepEqual(normalizeAnswer('overview', {}, {}), {});
  assert.deepEqual(normalizeAnswer('behavior', { ok: true }, {}), {});
  assert.deepEqual(normalizeAnswer('woocommerce', { woocommerce_active: 'yes' }, {}), { woocommerce_active: false });
});

test('lists are cut to the limit asked for and to the ceiling, with the length sent kept', () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => ({ page: '/p' + i, views: n - i, avg_time: 3 }));
  const asked = normalizeAnswer('pages', { pages: rows(100000) }, { period: '30d', limit: 100 });
  assert.equal(asked.pages.length, 100);
  assert.deepEqual(asked.pages[99], { page: '/p99', views: 99901, avg_time: 3 });
  assert.equal(cutNote(asked, 'pages'), 'Showing the first 100 of 100,000');

  const unasked = normalizeAnswer('pages', { pages: rows(100000) }, {});
  assert.equal(unasked.pages.length, 1000);
  assert.equal(cutNote(unasked, 'pages'), 'Showing the first 1,000 of 100,000');

  const top = normalizeAnswer('referrers', { referrers: Array.from({ length: 40 }, () => ({ domain: 'a.test', pageviews: 1 })) }, { limit: 5 });
  assert.equal(top.referrers.length, 5, 'the overview top list draws five rows');

  const fits = normalizeAnswer('pages', { pages: rows(3) }, { limit: 100 });
  assert.equal(fits.pages.length, 3);
  assert.equal(cutNote(fits, 'pages'), '');
  assert.equal('tgl_cut' in fits, false);

  const days = normalizeAnswer('overview', { daily: Array.from({ length: 1000000 }, (_, i) => ({ day: 'd' + i, views: 1 })) }, {});
  assert.equal(days.daily.length, 5000);

  const hist = normalizeAnswer('behavior', { time_histogram: [{ bucket: 'a', count: 1 }, { bucket: 'b', count: 2 }] }, { limit: 1 });
  assert.equal(hist.time_histogram.length, 2, 'fixed buckets are no ranked list');
});

test('a checked answer checked again (the stored one) keeps what was cut', () => {
  const once = normalizeAnswer('pages', { pages: Array.from({ length: 250 }, () => ({ page: '/' })) }, { limit: 100 });
  const stored = JSON.parse(JSON.stringify(once));
  const again = normalizeAnswer('pages', stored, { limit: 100 });
  assert.deepEqual(again, once);
  assert.equal(cutNote(again, 'pages'), 'Showing the first 100 of 250');
  const forged = normalizeAnswer('pages', { pages: [{ page: '/' }], tgl_cut: { pages: 'many', other: 9 } }, {});
  assert.deepEqual(forged, { pages: [{ page: '/', }] });
});

test('the other endpoints keep their shapes', () => {
  assert.deepEqual(normalizeAnswer('user-flow', {
    steps: { 1: [{ page: '/', sessions: 3 }], 2: [{ page: '(exit)', sessions: -1 }] },
    links: [{ step: 1, from: '/', to: '(exit)', count: 3 }],
    total_sessions: 3,
  }, {}), {
    steps: { 1: [{ page: '/', sessions: 3 }], 2: [{ page: '(exit)', sessions: null }] },
    links: [{ step: 1, from: '/', to: '(exit)', count: 3 }],
    total_sessions: 3,
  });
  assert.deepEqual(normalizeAnswer('filter-options', { pages: ['/', 7, { value: '/a', label: 'A' }], os: [] }, {}),
    { pages: ['/', '7', { value: '/a', label: 'A' }], os: [] });
  assert.deepEqual(normalizeAnswer('heatmap', [{ x: 10, y: '5', weight: 'heavy', elements: [{ text: 'Buy', tag: 'a', count: 2 }] }], {}),
    [{ x: 10, y: 5, weight: null, elements: [{ text: 'Buy', tag: 'a', count: 2 }] }]);
  assert.deepEqual(normalizeAnswer('info', { version: '1.0', anything: [1] }, {}), { version: '1.0', anything: [1] },
    'no shape: passed as sent');
});
