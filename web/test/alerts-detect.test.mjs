// The alert rules on small daily series: what is an alert and what is not,
// the numbers each one states, and input from a site that is no series.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectAlerts } from '../../web/src/alerts/detect.js';

// A site with a weekly rhythm (weekends at about a third) and ordinary
// day-to-day noise of roughly ±10 %, fixed so each case reads the same.
const WEEK = [1000, 1050, 1020, 980, 900, 380, 350]; // Mon … Sun
const JITTER = [1, 1.12, 0.9, 1.06, 0.88, 1.1, 0.94, 1.08, 0.91, 1.04, 0.97, 1.09, 0.93];
// Days that vary by about ±30 % (0.5–1.5, a spread of 0.29), as the demo
// site's do, one figure per day of a 70-day series.
const NOISY = [
  0.56, 1.15, 1.14, 0.55, 1.48, 1.44, 1.05, 1.43, 0.85, 1.33, 1.45, 0.76, 0.91, 1.28,
  0.86, 1.2, 1.33, 1.46, 0.77, 0.82, 0.57, 1.05, 0.61, 0.63, 1.3, 1.25, 0.77, 0.88,
  0.8, 1.23, 1.33, 1.35, 0.87, 1.37, 0.53, 0.79, 1.36, 0.51, 0.53, 0.62, 0.8, 1.32,
  1.25, 1.32, 0.88, 1.1, 1.42, 1.5, 1.09, 1.44, 1.37, 0.66, 1.44, 1.49, 0.52, 1.07,
  1.23, 1.04, 0.52, 1.11, 1.45, 0.82, 1.02, 0.92, 0.72, 1.3, 1.1, 1.01, 0.85, 0.52,
];
const DAY_MS = 86400000;
const dayOf = (start, i) => new Date(Date.parse(start + 'T00:00:00Z') + i * DAY_MS).toISOString().slice(0, 10);

// `days` days from `start` (a Monday for the weekday table), each day's
// figure multiplied by change(day) and by `scale`.
function series(start, days, { scale = 1, change = () => 1, jitter = JITTER } = {}) {
  return Array.from({ length: days }, (_, i) => {
    const day = dayOf(start, i);
    return { day, views: Math.round(WEEK[i % 7] * scale * jitter[i % jitter.length] * change(day, i)) };
  });
}

const pick = (alerts) => alerts.map(({ kind, date, value, expected, days, per }) => ({ kind, date, value, expected, days, per }));

test('daily rules: what is an alert and what is not', () => {
  const cases = [
    {
      name: 'a quiet weekend is no drop',
      series: series('2026-10-05', 70),
      today: '2026-12-14',
      alerts: [],
    },
    {
      name: 'Christmas is a drop',
      series: series('2026-10-26', 61, { change: (d) => (d === '2026-12-25' ? 0.25 : 1) }),
      today: '2026-12-26',
      alerts: [{ kind: 'drop', date: '2026-12-25', value: 205, expected: 936, days: 1, per: 'day' }],
      text: 'Pageviews 205 on Fri 25 Dec, usually about 936',
    },
    {
      name: 'a day twice as busy is a spike',
      series: series('2026-10-05', 70, { change: (d) => (d === '2026-12-09' ? 2 : 1) }),
      today: '2026-12-14',
      alerts: [{ kind: 'spike', date: '2026-12-09', value: 2040, expected: 1035.5, days: 1, per: 'day' }],
      text: 'Pageviews 2,040 on Wed 9 Dec, usually about 1,040',
    },
    {
      // On the linear scale a fall ends at −100 %, never 3.5 units down
      // when the days vary by ±30 %; on the log scale it is about 6.
      name: 'a −89 % day on a noisy site is a drop',
      series: series('2026-10-05', 70, { scale: 0.08, jitter: NOISY, change: (d) => (d === '2026-12-10' ? 0.11 : 1) }),
      today: '2026-12-14',
      alerts: [{ kind: 'drop', date: '2026-12-10', value: 9, expected: 86.5, days: 1, per: 'day' }],
      text: 'Pageviews 9 on Thu 10 Dec, usually about 87',
    },
    {
      name: 'a 3-visit blip on a site of a few visits a day is no spike',
      series: series('2026-10-05', 70, { scale: 0.003, change: (d) => (d === '2026-12-09' ? 3 : 1) }),
      today: '2026-12-14',
      alerts: [],
    },
    {
      name: 'a weekend day going from 4 to 12 visits on a busier site is no spike',
      series: series('2026-10-05', 70, { scale: 0.012, change: (d) => (d === '2026-12-12' ? 3 : 1) }),
      today: '2026-12-14',
      alerts: [],
    },
    {
      name: 'a stop after a long steady run is, as one alert for its days',
      series: series('2026-10-05', 70, { change: (_d, i) => (i >= 68 ? 0 : 1) }),
      today: '2026-12-14',
      alerts: [{ kind: 'stopped', date: '2026-12-12', value: 0, expected: 361.3, days: 2, per: 'day' }],
      text: 'Pageviews 0 a day for 2 days from Sat 12 Dec, usually about 361: tracking may have stopped',
    },
    {
      name: 'a trickle on a day that is usually busy is a stop',
      series: series('2026-10-05', 70, { change: (_d, i) => (i === 66 ? 0.02 : 1) }),
      today: '2026-12-14',
      alerts: [{ kind: 'stopped', date: '2026-12-10', value: 22, expected: 950.5, days: 1, per: 'day' }],
      text: 'Pageviews 22 on Thu 10 Dec, usually about 951: tracking may have stopped',
    },
    {
      // The median of its last four (13.5) is above the stop's bar, but a
      // day that lately brought 7 can bring 0 by chance.
      name: 'a quiet Sunday of a small site bringing nothing is no stop',
      series: series('2026-10-05', 70, { scale: 0.02 })
        .map((d, i) => ({ ...d, views: { 41: 15, 48: 7, 55: 12, 62: 16, 69: 0 }[i] ?? d.views })),
      today: '2026-12-14',
      alerts: [],
    },
    {
      name: 'a new site with 10 days of history gets none, whatever its days do',
      series: [
        ...Array.from({ length: 110 }, (_, i) => ({ day: dayOf('2026-08-26', i), views: 0 })),
        ...series('2026-12-14', 10, { change: (_d, i) => [1, 1, 3, 1, 1, 0.1, 1, 1, 0, 1][i] }),
      ],
      today: '2026-12-24',
      alerts: [],
    },
    {
      name: 'three weeks of history are enough',
      series: series('2026-11-16', 22, { change: (_d, i) => (i === 21 ? 0.2 : 1) }),
      today: '2026-12-08',
      alerts: [{ kind: 'drop', date: '2026-12-07', value: 182, expected: 1080, days: 1, per: 'day' }],
      text: 'Pageviews 182 on Mon 7 Dec, usually about 1,080',
    },
    {
      // Tuesday's −37 % is a drop on its own evening; from Wednesday, when
      // the shift is found, the days say nothing more.
      name: 'a sustained −30 % is a shift, not a row of drops',
      series: series('2026-10-05', 70, { change: (_d, i) => (i >= 63 ? 0.7 : 1) }),
      today: '2026-12-14',
      alerts: [
        { kind: 'drop', date: '2026-12-08', value: 684, expected: 1082, days: 1, per: 'day' },
        { kind: 'shift', date: '2026-12-07', value: 720.3, expected: 1040.8, days: 3, per: 'day' },
      ],
      text: 'Pageviews 684 on Tue 8 Dec, usually about 1,080',
    },
    {
      name: 'today is never judged: its count is still growing',
      series: series('2026-10-05', 71, { change: (_d, i) => (i === 70 ? 0.01 : 1) }),
      today: '2026-12-14',
      alerts: [],
    },
  ];
  for (const c of cases) {
    const alerts = detectAlerts({ series: c.series, today: c.today });
    assert.deepEqual(pick(alerts), c.alerts, c.name);
    if (c.text) assert.equal(alerts[0].text, c.text, c.name);
    for (const a of alerts) assert.equal(a.metric, 'pageviews', c.name);
  }
});

test('sensitivity moves the thresholds; an unknown one reads as normal', () => {
  // A Wednesday 45 % up: an alert for "more" and "normal", none for "fewer".
  const input = { series: series('2026-10-05', 70, { change: (d) => (d === '2026-12-09' ? 1.45 : 1) }), today: '2026-12-14' };
  const kinds = (sensitivity) => detectAlerts({ ...input, sensitivity }).map((a) => a.kind);
  assert.deepEqual(kinds('more'), ['spike']);
  assert.deepEqual(kinds('normal'), ['spike']);
  assert.deepEqual(kinds('fewer'), []);
  assert.deepEqual(kinds('__proto__'), ['spike']);
  assert.deepEqual(kinds(undefined), ['spike']);
});

test('a sparse site is judged by week', () => {
  // Three visits a day: no day says anything, a week does.
  const sparse = (change) => Array.from({ length: 63 }, (_, i) => ({ day: dayOf('2026-10-12', i), views: change(i, [3, 2, 4, 3, 2, 5, 3][i % 7]) }));
  const cases = [
    { name: 'a steady trickle', change: (_i, v) => v, alerts: [] },
    { name: 'a day of 9 in place of 3', change: (i, v) => (i === 60 ? 9 : v), alerts: [] },
    {
      name: 'a week of nothing is a stop',
      change: (i, v) => (i >= 56 ? 0 : v),
      alerts: [{ kind: 'stopped', date: '2026-12-07', value: 0, expected: 22, days: 7, per: 'week' }],
      text: 'Pageviews 0 in the week from Mon 7 Dec, usually about 22: tracking may have stopped',
    },
    {
      name: 'a week of three times the visits is a spike',
      change: (i, v) => (i >= 56 ? 3 * v : v),
      alerts: [{ kind: 'spike', date: '2026-12-07', value: 66, expected: 22, days: 7, per: 'week' }],
      text: 'Pageviews 66 in the week from Mon 7 Dec, usually about 22',
    },
  ];
  for (const c of cases) {
    const alerts = detectAlerts({ series: sparse(c.change), today: '2026-12-14' });
    assert.deepEqual(pick(alerts), c.alerts, c.name);
    if (c.text) assert.equal(alerts[0].text, c.text, c.name);
  }
});

test('input that is no series gives no alert and never throws', () => {
  const good = series('2026-10-05', 70);
  const spoil = (f) => good.map((e, i) => f(e, i));
  const cases = [
    ['no series', undefined],
    ['not a list', { daily: good }],
    ['a text', 'oops'],
    ['empty', []],
    ['nulls for figures', spoil((e, i) => (i % 3 ? e : { ...e, views: null }))],
    ['entries that are null', spoil((e, i) => (i % 4 ? e : null))],
    ['gaps: every fifth day missing', good.filter((_e, i) => i % 5)],
    ['negative figures', spoil((e, i) => (i % 6 ? e : { ...e, views: -30 }))],
    ['absurd figures', spoil((e, i) => (i % 9 ? e : { ...e, views: 1e308 }))],
    ['figures as words', spoil((e, i) => (i % 7 ? e : { ...e, views: 'lots' }))],
    ['infinite and NaN', spoil((e, i) => (i % 8 ? e : { ...e, views: i % 2 ? Infinity : NaN }))],
    ['days that are no dates', spoil((e, i) => (i % 10 ? e : { ...e, day: i % 20 ? '2026-02-30' : 20261201 }))],
    ['a day sent twice with two figures', [...good, { day: good[69].day, views: 5 }]],
    ['days after today', [...good, ...series('2026-12-14', 14, { scale: 9 })]],
    ['all zeros', good.map((e) => ({ ...e, views: 0 }))],
  ];
  for (const [name, s] of cases) {
    assert.deepEqual(detectAlerts({ series: s, today: '2026-12-14' }), [], name);
  }
  for (const today of [undefined, '', '2026-13-01', 'yesterday', 20261214]) {
    assert.deepEqual(detectAlerts({ series: good, today }), [], `today ${String(today)}`);
  }
  assert.deepEqual(detectAlerts(), [], 'no arguments');
});

test('an unknown day is no stop, and a stop is still found around gaps', () => {
  const withGap = series('2026-10-05', 70, { change: (_d, i) => (i === 69 ? 0 : 1) }).filter((_e, i) => i !== 68);
  assert.deepEqual(pick(detectAlerts({ series: withGap, today: '2026-12-14' })), [
    { kind: 'stopped', date: '2026-12-13', value: 0, expected: 352, days: 1, per: 'day' },
  ]);
  const lastUnknown = series('2026-10-05', 70).map((e, i) => (i === 69 ? { ...e, views: null } : e));
  assert.deepEqual(detectAlerts({ series: lastUnknown, today: '2026-12-14' }), []);
});

test('movers: a page or referrer whose share changed far more than the site did', () => {
  // 70 steady days: about 5,700 pageviews in the last 7, 22,900 in the 28 before.
  const input = { series: series('2026-10-05', 70), today: '2026-12-14' };
  const home = { page: '/', views: 2200 };
  const homeBefore = { page: '/', views: 8600 };
  const cases = [
    {
      name: 'a page tripling its share is a mover; pages keeping theirs are not',
      pages: { recent: [home, { page: '/pricing/', views: 900 }], before: [homeBefore, { page: '/pricing/', views: 1100 }], limit: 10 },
      movers: [['page', '/pricing/']],
    },
    {
      name: 'a page falling to a third of its share is a mover',
      pages: { recent: [home, { page: '/old/', views: 200 }], before: [homeBefore, { page: '/old/', views: 2400 }], limit: 10 },
      movers: [['page', '/old/']],
    },
    {
      name: 'a small page tripling is no mover',
      pages: { recent: [home, { page: '/tiny/', views: 40 }], before: [homeBefore, { page: '/tiny/', views: 50 }], limit: 10 },
      movers: [],
    },
    {
      name: 'a new page in a complete list is a mover',
      pages: { recent: [home, { page: '/launch/', views: 700 }], before: [homeBefore], limit: 10 },
      movers: [['page', '/launch/']],
    },
    {
      name: 'a page missing from a cut list may have been just below it: no rise is read from a bound',
      pages: { recent: [home, { page: '/a/', views: 300 }], before: [homeBefore, { page: '/b/', views: 3000 }], limit: 2 },
      movers: [['page', '/b/']],
    },
    {
      name: 'a referrer sending five times its share is a mover',
      referrers: { recent: [{ domain: 'news.example', pageviews: 1500 }], before: [{ domain: 'news.example', pageviews: 1200 }], limit: 10 },
      movers: [['referrer', 'news.example']],
    },
    {
      name: 'rows that are no rows are skipped, a name sent twice counts once',
      pages: {
        recent: [null, 'x', { page: '', views: 900 }, { page: '/pricing/', views: 900 }, { page: '/pricing/', views: 5 }, { page: '/neg/', views: -900 }, { views: 900 }],
        before: [{ page: '/pricing/', views: 1100 }, { page: '/neg/', views: 10 }, { page: 7, views: 1 }],
        limit: 'ten',
      },
      movers: [['page', '/pricing/']],
    },
    { name: 'lists that are no lists', pages: { recent: 'oops', before: null }, referrers: [], movers: [] },
  ];
  for (const c of cases) {
    const alerts = detectAlerts({ ...input, pages: c.pages, referrers: c.referrers });
    assert.deepEqual(alerts.map((a) => [a.metric, a.subject]), c.movers, c.name);
    for (const a of alerts) assert.deepEqual([a.kind, a.date, a.days, a.per], ['mover', '2026-12-07', 7, 'week'], c.name);
  }
  const [pricing] = detectAlerts({ ...input, pages: cases[0].pages });
  assert.deepEqual(
    { value: pricing.value, expected: pricing.expected, shareNow: pricing.shareNow, shareBefore: pricing.shareBefore, text: pricing.text },
    {
      value: 900, expected: 275.3, shareNow: 15.8, shareBefore: 4.8,
      text: "Page /pricing/: 900 views in the 7 days from Mon 7 Dec, usually about 275 at the site's traffic (15.8 % of pageviews, was 4.8 %)",
    },
  );
});

test('movers need five weeks of figures', () => {
  const pages = { recent: [{ page: '/pricing/', views: 900 }], before: [{ page: '/pricing/', views: 100 }], limit: 10 };
  assert.deepEqual(detectAlerts({ series: series('2026-11-09', 34), today: '2026-12-13', pages }), []);
});
