import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  verifyAnswer, markFigures, unverifiedSpans, readSources, sourceTables, whereBadge, buildSources,
} from '../src/ai/sources.js';

// A small digest with the shapes the site sends.
const DIGEST = {
  overview: {
    pageviews: 12345, sessions: 216, avg_time: 75, bounce_rate: 46.3,
    daily: [{ day: '2025-03-09', views: 72 }, { day: '2025-03-10', views: 117 }],
  },
  pages: [{ page: '/shop/', views: 64 }, { page: '/', views: 59 }, { page: '/blog/', views: 3 }],
  audience: { browser_labels: [{ label: 'Chrome', count: 119 }, { label: 'Safari', count: 50 }] },
  referrers: [{ domain: 'google.com', pageviews: 1234567 }, { domain: '', pageviews: 40 }],
  behavior: { entry_pages: [{ page: '/', count: 43 }] },
};

const unverified = (text, question = '') => verifyAnswer(text, [], DIGEST, question).text.map(([, raw]) => raw);

test('figures of an answer are checked against the digest', async (t) => {
  // name | answer | question | figures left unverified
  const cases = [
    ['plain and grouped figures', 'You had **12,345** pageviews (12345 in all) and 216 sessions.', '', []],
    ['an invented figure among real ones', 'You had **12,345** pageviews, 216 sessions and 777 conversions.', '', ['777']],
    ['K within its rounding', '12.3K pageviews, or 12K', '', []],
    ['K just outside its rounding', '12.4K pageviews, or 13K', '', ['12.4K', '13K']],
    ['M within and outside its rounding', 'google.com sent 1.2M, not 1.3M', '', ['1.3M']],
    ['written-out millions and spaced thousands', '1.2 million views, 1\u00a0234\u00a0567 from google.com', '', []],
    ['percentages with or without decimals', 'Bounce rate 46% (46.3%, 46.30 %)', '', []],
    ['percentages off by more than rounding', 'Bounce rate 48% or 46.4%', '', ['48%', '46.4%']],
    ['durations in seconds', 'Visits last 1m 15s on average (75 seconds, 1:15)', '', []],
    ['a duration that is not in the data', 'Visits last 1m 16s', '', ['1m 16s']],
    ['years are not figures', 'Since 2019 the site grew; in 2024 it had 99999 visits', '', ['99999']],
    ['dates are not figures', 'Views peaked at 117 on 2025-03-10 (March 10, 10 March 2025, 03/10/2025, Mar 9th)', '', []],
    ['list numbering is not a figure', '1. /shop/ \u2014 64\n2. / \u2014 59\n7. /blog/ \u2014 3', '', []],
    ['a number from the question may be repeated', 'Here are your top 7 pages', 'Show my top 7 pages', []],
    ['the same number without the question', 'Here are your top 7 pages', 'Show my top pages', ['7']],
    ['a sum of two related figures', 'Chrome and Safari together: 169', '', []],
    ['a difference of two related figures', 'Chrome leads Safari by 69', '', []],
    ['a sum off by more than rounding', 'Chrome and Safari together: about 170', '', ['170']],
    ['shares and changes as percentages', 'Chrome has 70.4% of browsers and 55% of sessions; /shop/ has 8.5% more views than /', '', []],
    ['a small figure that is in the data', 'Only 3 pages had views', '', []],
    ['numbers inside names are not figures', 'The 3rd page, top-10 list, /blog/top-10-tips/, 1920x1080, v1.2.3 and H1', '', []],
    ['code is not checked', 'See `/page-777` and\n```\n777 lines\n```', '', []],
  ];
  for (const [name, text, question, expected] of cases) {
    await t.test(name, () => assert.deepEqual(unverified(text, question), expected));
  }
});

test('chart values are checked the same way', () => {
  const charts = [
    { type: 'bar', labels: ['/shop/', '/', 'x'], datasets: [{ label: 'Views', data: [64, 59, 777] }] },
    { type: 'doughnut', labels: ['Chrome'], datasets: [{ label: 'Share %', data: [55.1] }, { label: 'Visits', data: ['oops', 119] }] },
  ];
  const out = verifyAnswer('Views below.', charts, DIGEST, '');
  assert.deepEqual(out, { text: [], charts: [[0, 0, 2]] });
});

test('marks go around exactly the stored figures', async (t) => {
  const text = 'Pages: 64 and 777, then 59.';
  const span = (figure) => `<span class="tgl-ai-unverified" title="Not found in the data sent to the assistant">${figure}</span>`;
  // name | stored marks | count | markup
  const cases = [
    ['the stored figure is wrapped, the others are not', [[1, '777']], 1, `Pages: 64 and ${span('777')}, then 59.`],
    ['two figures are each wrapped whole, the text between them intact', [[0, '64'], [1, '777']], 2,
      `Pages: ${span('64')} and ${span('777')}, then 59.`],
    ['marks stored in any order', [[2, '59'], [0, '64']], 2, `Pages: ${span('64')} and 777, then ${span('59')}.`],
  ];
  for (const [name, marks, count, markup] of cases) {
    await t.test(name, () => {
      const marked = markFigures(text, marks);
      assert.equal(marked.count, count);
      assert.equal(unverifiedSpans(marked.text), markup);
    });
  }
  await t.test('a mark whose figure text no longer matches is dropped', () => {
    assert.deepEqual(markFigures(text, [[1, '778'], [9, '1']]), { text, count: 0 });
  });
  await t.test('mark characters an answer carries are removed first', () => {
    assert.deepEqual(markFigures('a \uE001777\uE002', []), { text: 'a 777', count: 0 });
  });
});

test('the disclosure tables and where the question went', async (t) => {
  await t.test('tables from the digest', () => {
    assert.deepEqual(sourceTables(DIGEST), [
      { title: 'Overview', head: ['Figure', 'Value'], rows: [['Pageviews', '12.3K'], ['Sessions', '216'], ['Avg. Time', '1m 15s'], ['Bounce Rate', '46.3%']] },
      { title: 'Top pages', head: ['Page', 'Views'], rows: [['/shop/', '64'], ['/', '59'], ['/blog/', '3']] },
      { title: 'Browsers', head: ['Name', 'Count'], rows: [['Chrome', '119'], ['Safari', '50']] },
      { title: 'Referrers', head: ['Domain', 'Pageviews'], rows: [['google.com', '1.2M'], ['(direct)', '40']] },
      { title: 'Entry pages', head: ['Page', 'Count'], rows: [['/', '43']] },
    ]);
  });
  await t.test('the previous period under its days, fields the dashboard does not name as words', () => {
    const digest = {
      overview: { pageviews: 2142, avg_time: 243, bounce_rate: 47.5, exit_share: 0.25 },
      previous_period: { from: '2025-01-14', to: '2025-02-12', overview: { pageviews: 1904, avg_time: 30, bounce_rate: 50 } },
    };
    assert.deepEqual(sourceTables(digest), [
      { title: 'Overview', head: ['Figure', 'Value'], rows: [['Pageviews', '2.1K'], ['Avg. Time', '4m 3s'], ['Bounce Rate', '47.5%'], ['Exit share', '0.25']] },
      { title: 'Previous period 2025-01-14 \u2013 2025-02-12', head: ['Figure', 'Value'], rows: [['Pageviews', '1.9K'], ['Avg. Time', '30s'], ['Bounce Rate', '50.0%']] },
    ]);
  });
  await t.test('figures sent as text read as numbers; labels that look like numbers stay labels', () => {
    const digest = {
      overview: { pageviews: '12345', sessions: ' 216 ', avg_time: '75', bounce_rate: '46.3' },
      pages: [{ page: '/shop/', views: '64' }, { page: '/', views: '59' }],
      audience: { browser_labels: [{ label: '404', count: '119' }, { label: '2025', count: '50' }] },
    };
    assert.deepEqual(sourceTables(digest), [
      { title: 'Overview', head: ['Figure', 'Value'], rows: [['Pageviews', '12.3K'], ['Sessions', '216'], ['Avg. Time', '1m 15s'], ['Bounce Rate', '46.3%']] },
      { title: 'Top pages', head: ['Page', 'Views'], rows: [['/shop/', '64'], ['/', '59']] },
      { title: 'Browsers', head: ['Name', 'Count'], rows: [['404', '119'], ['2025', '50']] },
    ]);
    const text = 'You had 12.3K pageviews in 216 sessions; /shop/ had 64 views, 404 had 119 and 777 came from nowhere.';
    assert.deepEqual(verifyAnswer(text, [], digest, '').text.map(([, raw]) => raw), ['777']);
  });
  await t.test('odd digests give no tables, not an error', () => {
    for (const d of [null, 'x', { overview: [], pages: {}, audience: { browser_labels: [1, 2] } }]) {
      assert.deepEqual(sourceTables(d), []);
    }
  });
  await t.test('badge: loopback hosts are local, every other host is named', async () => {
    const cases = [
      ['http://127.0.0.1:11434/v1/chat/completions', 'Local'],
      ['http://localhost:1234/v1/chat/completions', 'Local'],
      ['http://[::1]:8080/v1/chat/completions', 'Local'],
      ['https://api.openai.com/v1/chat/completions', 'Cloud: api.openai.com'],
      ['http://192.168.1.5:11434/v1/chat/completions', 'Cloud: 192.168.1.5:11434'],
      ['http://127.example.com/v1', 'Cloud: 127.example.com'],
    ];
    for (const [endpoint, badge] of cases) assert.equal(whereBadge(endpoint), badge, endpoint);
  });
});

test('stored sources are read back checked and bounded', async (t) => {
  await t.test('what was built reads back the same', () => {
    const built = buildSources({ digest: DIGEST, period: '7d', endpoint: 'http://127.0.0.1:9/v1/chat/completions', unverified: { text: [[2, '777']], charts: [] } });
    assert.deepEqual(readSources(JSON.parse(JSON.stringify(built))), built);
    assert.deepEqual(built.to, { local: true, host: '127.0.0.1:9' });
  });
  await t.test('anything else is dropped or cut', () => {
    assert.equal(readSources(null), null);
    assert.equal(readSources({ tables: [] }), null);
    const long = 'x'.repeat(500);
    const read = readSources({
      period: long, to: { local: 'yes', host: 7 },
      tables: [{ title: 'T', head: ['a', 'b'], rows: [['1', '2'], [1, 2], ...Array(20).fill([long, '3'])] }, { title: 1 }],
      unverified: { text: [[0, '5'], [-1, '6'], ['1', '7']], charts: [[0, 0, 1], [0, 'a', 1]] },
    });
    assert.equal(read.period.length, 80);
    assert.deepEqual(read.to, { local: false, host: '' });
    assert.equal(read.tables.length, 1);
    assert.equal(read.tables[0].rows.length, 10);
    assert.equal(read.tables[0].rows[1][0].length, 80);
    assert.deepEqual(read.unverified, { text: [[0, '5']], charts: [[0, 0, 1]] });
  });
});

test('a digest of 5,000 figures is checked, and still finds and misses figures', () => {
  // One record of 5,000 fields: every pair of them used to be derived.
  const record = {};
  for (let i = 0; i < 5000; i++) record['field_' + i] = 1000 + i * 7;
  const rows = Array.from({ length: 5000 }, (_, i) => ({ page: '/p' + i, views: 3 * i + 1 }));
  const digest = { overview: record, pages: rows };
  const text = 'Field 12 reached 1,084, the page /p4000 had 12001 views, and 999999 is made up.';
  assert.deepEqual(verifyAnswer(text, [], digest, '').text, [[3, '999999']]);
});

test('changes against the previous period are found', async (t) => {
  const digest = {
    overview: { pageviews: 2142, sessions: 901, bounce_rate: 47.5 },
    previous_period: { from: '2025-01-14', to: '2025-02-12', overview: { pageviews: 1904, sessions: 950, bounce_rate: 50 } },
  };
  // name | answer | figures left unverified
  const cases = [
    ['relative change and the difference', 'Pageviews rose 12.5% (238 more) from 1,904.', []],
    ['a fall in per cent', 'Sessions fell 5.2%.', []],
    ['a rate in points', 'The bounce rate dropped 2.5 points, from 50% to 47.5%.', []],
    ['a change the figures do not give', 'Pageviews rose 31%.', ['31%']],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => assert.deepEqual(verifyAnswer(text, [], digest, '').text.map(([, raw]) => raw), expected));
  }
});
