// The printable report's markup, without a browser: the period and file
// names, the tiles with their changes, the tables cut to their first rows,
// the notes section, the all-sites table and the shell's answer.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  dayText, periodText, generatedText, fileSlug, reportTitle, tilesHtml, notesHtml, topTablesHtml,
  siteReportHtml, sitesReportHtml, reportNotice, asOfText, staleSentence,
} from '../src/report-model.js';
import { fmt, fmtPct, groupedCount } from '../src/format.js';

// The text a reader sees: tags dropped, entities as written.
const textOf = (html) => html.replace(/<[^>]*>/g, '|').replace(/\|+/g, '|');

describe('report names and dates', () => {
  it('writes days and periods in words', () => {
    const cases = [
      [dayText('2025-03-09'), '9 Mar 2025'],
      [dayText('2024-12-31'), '31 Dec 2024'],
      [dayText('2025-13-01'), '2025-13-01'],
      [dayText(undefined), ''],
      [periodText('7d', { from: '2025-03-09', to: '2025-03-15' }), 'Last 7 days: 9 Mar 2025 \u2013 15 Mar 2025'],
      [periodText('lastmonth', { from: '2025-02-01', to: '2025-02-28' }), 'Last month: 1 Feb 2025 \u2013 28 Feb 2025'],
      [periodText('custom', { from: '2025-01-01', to: '2025-01-10' }), 'Custom range: 1 Jan 2025 \u2013 10 Jan 2025'],
      [periodText('30d', null), 'Last 30 days'],
      [periodText('bogus', null), 'Custom range'],
      [generatedText(new Date(2025, 2, 15, 23, 59), '2.4.27'), 'Generated 15 Mar 2025 with Tallyglass 2.4.27'],
      [generatedText(new Date(2025, 0, 2), ''), 'Generated 2 Jan 2025 with Tallyglass'],
    ];
    for (const [got, want] of cases) assert.equal(got, want);
  });

  it('names the file after the site and the period, in safe characters', () => {
    const cases = [
      ['Northwind Coffee', '30d', 'tallyglass-report-northwind-coffee-30d'],
      ['127.0.0.1', '7d', 'tallyglass-report-127-0-0-1-7d'],
      ['https://Shop.Example.org/en/', 'thismonth', 'tallyglass-report-shop-example-org-en-thismonth'],
      ['../../.bashrc', '30d', 'tallyglass-report-bashrc-30d'],
      ['\u041c\u0430\u0433\u0430\u0437\u0438\u043d', '30d', 'tallyglass-report-site-30d'],
      ['', 'custom', 'tallyglass-report-site-custom'],
      ['a'.repeat(39) + ' b', '30d', 'tallyglass-report-' + 'a'.repeat(39) + '-30d'],
    ];
    for (const [site, period, want] of cases) assert.equal(reportTitle(site, period), want, site);
    assert.equal(fileSlug('', 'period'), 'period');
  });
});

const TILES = [
  { label: 'Pageviews', show: fmt, figure: (a) => a && a.pageviews, kind: 'count', test: 'count', text: groupedCount },
  {
    label: 'Bounce Rate', show: fmtPct, figure: (a) => a && a.bounce_rate, kind: 'rate', test: 'rate',
    base: (a) => a && a.sessions, lowerIsBetter: true, text: fmtPct,
  },
];
const WIN = { from: '2025-03-02', to: '2025-03-08' };
const PLAN = { basis: WIN, compared: { from: '2025-02-24', to: '2025-03-01' }, partial: false };

describe('report tiles', () => {
  // 7 days on 15 Mar 2025 at noon, today left out: 9–14 Mar against 3–8 Mar.
  const PARTIAL = { basis: { from: '2025-03-09', to: '2025-03-14' }, compared: { from: '2025-03-03', to: '2025-03-08' }, partial: true };
  const SHOWN = { from: '2025-03-09', to: '2025-03-15' };
  it('carry the same change, arrow and colour as the view\'s tiles, its reasons written out', () => {
    const html = tilesHtml(TILES, { pageviews: 5110, bounce_rate: 46.3, sessions: 2160 },
      { prev: { pageviews: 4590, bounce_rate: 51.7, sessions: 2070 }, plan: PLAN, win: WIN });
    assert.equal(textOf(html), '|vs 24 Feb – 1 Mar|5.1K |(5,110)|Pageviews|+11.3%|' +
      'Compared with 24 Feb – 1 Mar: 4,590. Beyond chance: a difference of 520 against ±197 (twice the square root of the two counts’ sum)|' +
      '46.3%|Bounce Rate|-5.4 pp|' +
      'Compared with 24 Feb – 1 Mar: 51.7%. Beyond chance: two-proportion test on 2,160 and 2,070 sessions, z = 3.51 (1.96 needed)|');
    assert.match(html, /<span class="tgl-kpi-delta" data-trend="up" data-good="true" title="Compared with 24 Feb \u2013 1 Mar: 4,590\. Beyond/);
  });

  it('measure the complete days when today is left out, and say so', () => {
    const html = tilesHtml(TILES, { pageviews: 511, bounce_rate: 46.3, sessions: 216 },
      { prev: { pageviews: 459, bounce_rate: 51.7, sessions: 207 }, base: { pageviews: 470, bounce_rate: 47, sessions: 200 }, plan: PARTIAL, win: SHOWN });
    assert.match(textOf(html), /^\|vs 3 Mar \u2013 8 Mar \(complete days only; today so far left out\)\|511\|Pageviews\|no clear change\|/);
    assert.match(html, /complete days 9 Mar \u2013 14 Mar \(470\) against as many days before, today so far left out/);
  });

  it('show the figures alone when the window compared with is missing', () => {
    const html = tilesHtml(TILES, { pageviews: 2100, bounce_rate: 47.5 }, null);
    assert.equal(textOf(html), '|2.1K |(2,100)|Pageviews|47.5%|Bounce Rate|');
    assert.doesNotMatch(html, /tgl-kpi-delta/);
  });
});

describe('report notes', () => {
  it('are left out when there are none', () => {
    for (const notes of [[], null, undefined, [{ date: '2025-03-01', text: '' }], ['text']]) {
      assert.equal(notesHtml(notes), '', JSON.stringify(notes));
    }
  });

  it('list each note with its day, escaped', () => {
    const html = notesHtml([
      { date: '2025-03-01', text: 'Spring sale <b>starts</b>' },
      { date: '2025-03-09', text: 'Newsletter "beans"' },
    ]);
    assert.equal(html, '<section class="tgl-report-notes"><h2>Notes</h2><ul>' +
      '<li><span class="tgl-report-note-day">1 Mar 2025</span> <bdi>Spring sale &lt;b&gt;starts&lt;/b&gt;</bdi></li>' +
      '<li><span class="tgl-report-note-day">9 Mar 2025</span> <bdi>Newsletter &quot;beans&quot;</bdi></li></ul></section>');
  });

  it('stand under the chart of a site report', () => {
    const html = siteReportHtml({
      title: 'Shop', address: 'https://shop.example', period: 'Last 7 days', generated: 'Generated 1 Mar 2025 with Tallyglass',
      tiles: TILES, cur: {}, compared: null, notes: [{ date: '2025-03-01', text: 'Sale' }],
      pages: { pages: [] }, referrers: { referrers: [] }, campaigns: { campaigns: [] },
    });
    assert.match(html, /<img class="tgl-report-chart-img" alt="Pageviews per day"><section class="tgl-report-notes">/);
  });
});

describe('report tables', () => {
  const pages = { pages: Array.from({ length: 12 }, (_, i) => ({ page: '/p' + (i + 1) + '/', views: 120 - i, avg_time: 65 })) };
  const referrers = {
    referrers: [
      { domain: 'google.com', top_page: '/blog/', pageviews: 300 },
      { domain: '', top_page: '/', pageviews: 100 },
    ],
  };
  const campaigns = { campaigns: [{ campaign: '<img src=x onerror=alert(1)>', source: 'news', medium: '', sessions: 3, pageviews: 7 }] };

  it('hold the first ten rows of what the views show, shares of the whole list', () => {
    const text = textOf(topTablesHtml({ pages, referrers, campaigns }));
    assert.ok(text.includes('|10|/p10/|111|1m 5s|'), text);
    assert.ok(!text.includes('/p11/'), 'the eleventh page is left out');
    assert.ok(text.includes('|1|google.com|/blog/|300|75.0%|2|(direct)|/|100|25.0%|'), text);
    assert.ok(text.includes('|1|&lt;img src=x onerror=alert(1)&gt;|news|\u2014|3|7|100.0%|'), text);
  });

  it('cut a very long text, so a table keeps to its page', () => {
    const long = { pages: [{ page: '/' + 'x'.repeat(10000), views: 1, avg_time: 1 }] };
    const text = textOf(topTablesHtml({ pages: long, referrers: null, campaigns: null }));
    assert.ok(text.includes('|1|/' + 'x'.repeat(78) + '\u2026|1|1s|'), text.slice(0, 300));
  });

  it('leave out a list that could not be read, saying why, and say which is empty', () => {
    const text = textOf(topTablesHtml({
      pages: null, referrers: { referrers: [] }, campaigns: { nothing: 1 }, why: { pages: 'The site could not be reached' },
    }));
    assert.equal(text, '|Top Pages left out: the site could not be reached.|' +
      'Top Referrers|#|Referring Domain|Top Landing Page|Visits|Share|No data.|' +
      'Top Campaigns|#|Campaign|Source|Medium|Sessions|Pageviews|Share|No data.|');
  });

  it('hold no control of the views: no buttons, links, selects or inputs', () => {
    const html = siteReportHtml({
      title: 'Shop', address: 'https://shop.example', period: 'Last 7 days', generated: 'Generated',
      tiles: TILES, cur: { pageviews: 1 }, prev: { pageviews: 2 }, prevWin: WIN, notes: [], pages, referrers, campaigns,
    });
    assert.doesNotMatch(html, /<(button|a|select|input|canvas)\b/);
  });
});

describe('a report of stored figures', () => {
  const parts = {
    title: 'Shop', address: 'https://shop.example', period: 'Last 7 days', generated: 'Generated 15 Mar 2025 with Tallyglass',
    tiles: TILES, cur: { pageviews: 511, bounce_rate: 46.3 }, prev: null, prevWin: WIN, notes: [],
    pages: { pages: [{ page: '/shop/', views: 90, avg_time: 60 }] }, referrers: null, campaigns: null,
  };

  it('says the age of each stored part, and leaves out what could not be read with one line why', () => {
    const html = siteReportHtml({
      ...parts,
      stale: {
        ages: { overview: 'Cached 12 min ago (as of 13:02)', pages: 'Cached 2 h ago (as of 11:14)' },
        missing: ['Top Referrers', 'Top Campaigns'], why: 'The site could not be reached', oldest: 'Cached 2 h ago',
      },
      why: { prev: 'The site could not be reached', referrers: 'The site could not be reached', campaigns: 'The site answered with an error (HTTP 500)' },
    });
    assert.equal(textOf(html),
      '|Tallyglass report|Shop|https://shop.example|Last 7 days|Generated 15 Mar 2025 with Tallyglass|' +
      'The site could not be reached: sections marked \u201cCached\u201d show the figures kept from an earlier read, and some are left out.|' +
      'Cached 12 min ago (as of 13:02)|Changes left out: the site could not be reached.|' +
      '511|Pageviews|46.3%|Bounce Rate|Pageviews per day|' +
      'Top Pages|Cached 2 h ago (as of 11:14)|#|Page|Views|Avg Time|1|/shop/|90|1m 0s|' +
      'Top Referrers left out: the site could not be reached.|' +
      'Top Campaigns left out: the site answered with an error (HTTP 500).|');
    assert.doesNotMatch(html, /Could not load/);
  });

  it('says nothing of the kind when every part is the site\'s answer of now', () => {
    const html = siteReportHtml({ ...parts, referrers: { referrers: [] }, campaigns: { campaigns: [] }, stale: null });
    assert.doesNotMatch(html, /tgl-report-(age|stale-note|missing)/);
  });

  it('dates stored figures by the clock, with the day when it is not the report\'s', () => {
    const now = new Date(2025, 2, 15, 13, 14).getTime();
    const cases = [
      [new Date(2025, 2, 15, 13, 2).getTime(), '13:02'],
      [new Date(2025, 2, 15, 0, 5).getTime(), '00:05'],
      [new Date(2025, 2, 14, 23, 59).getTime(), '14 Mar 2025, 23:59'],
    ];
    for (const [ts, want] of cases) assert.equal(asOfText(ts, now), want);
  });

  it('tells the notice what the file holds besides the site\'s answer of now', () => {
    const cases = [
      [null, ''],
      [{ oldest: 'Cached 12 min ago', missing: [], why: 'The site could not be reached' },
        'It holds stored figures (the oldest cached 12 min ago): the site could not be reached.'],
      [{ oldest: '', missing: ['Top Referrers'], why: 'The site answered with an error (HTTP 500)' },
        'It leaves out Top Referrers.'],
      [{ oldest: 'Cached 3 h ago', missing: ['Top Pages', 'Top Referrers', 'Top Campaigns'], why: 'The site could not be reached' },
        'It holds stored figures (the oldest cached 3 h ago): the site could not be reached. It leaves out Top Pages, Top Referrers and Top Campaigns.'],
    ];
    for (const [stale, want] of cases) assert.equal(staleSentence(stale), want, JSON.stringify(stale));
    assert.equal(staleSentence(cases[1][0], 'This report'),
      'This report holds stored figures (the oldest cached 12 min ago): the site could not be reached.');
    assert.deepEqual(reportNotice({ shown: '~/Downloads/r.pdf' }, undefined, cases[1][0]), {
      text: 'Saved report to ~/Downloads/r.pdf. It holds stored figures (the oldest cached 12 min ago): the site could not be reached.',
      openFolder: true, failed: false,
    });
  });
});

describe('all-sites report', () => {
  const rows = [
    {
      id: 'a', label: 'Shop <one>', status: 'ok', cur: { pageviews: 300, sessions: 100, avg_time: 60, bounce_rate: 40 },
      prev: { pageviews: 200, sessions: 100, avg_time: 60, bounce_rate: 50 }, plan: PLAN, win: WIN,
    },
    { id: 'b', label: 'Blog', status: 'error', error: 'The site could not be reached', cached: false, cur: null, prev: null },
    {
      id: 'c', label: 'Old', status: 'error', error: 'The site refused the login', cached: true, age: 'Cached 3 h ago',
      cur: { pageviews: 50, sessions: 10, avg_time: 30, bounce_rate: 20 }, prev: null,
    },
  ];

  it('lists every site with its changes, errors in words, and the total of current figures', () => {
    const html = sitesReportHtml({ title: 'All Sites', address: '3 sites', period: 'Last 7 days', generated: 'Generated', rows });
    assert.equal(textOf(html.slice(html.indexOf('<table>'))),
      '|Site|Pageviews|Sessions|Avg. Time|Bounce Rate|' +
      'Shop &lt;one&gt;|300 |+50.0%|100 |0.0%|1m 0s |0.0%|40.0% |no clear change|' +
      'Blog|The site could not be reached|\u2014|' +
      'Old|The site refused the login \u00b7 Cached 3 h ago|50|10|30s|20.0%|' +
      'Total (1 of 3 sites)|300|100|1m 0s|40.0%|');
    assert.match(html, /\+50\.0%<\/span>/);
    assert.match(html, /<p class="tgl-report-compared">vs 24 Feb \u2013 1 Mar<\/p>/);
    assert.match(html, /data-trend="up" data-good="true" title="Compared with 24 Feb \u2013 1 Mar: 200\. Beyond chance: a difference of 100/);
    assert.doesNotMatch(html, /<(button|a|select|input|svg)\b/);
  });
});

describe('the desktop program\'s answer', () => {
  it('becomes the notice, or says why nothing was saved', () => {
    const cases = [
      [[{ name: 'r.pdf', shown: '~/Downloads/tallyglass-report-shop-30d.pdf' }],
        { text: 'Saved report to ~/Downloads/tallyglass-report-shop-30d.pdf', openFolder: true, failed: false }],
      [[undefined, 'the printer wrote no file'],
        { text: 'Could not save the report: the printer wrote no file', openFolder: false, failed: true }],
      [[undefined, ''], { text: 'Could not save the report: the report could not be printed', openFolder: false, failed: true }],
      [[{ name: 'r.pdf' }], null],
      [[{ shown: 'a\nb' }], null],
      [[null], null],
    ];
    for (const [args, want] of cases) assert.deepEqual(reportNotice(...args), want, JSON.stringify(args));
  });
});
