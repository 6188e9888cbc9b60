// What the figures are compared with and whether a change means anything:
// the windows, the chance rule, the not-comparable rule and the change as a
// tile shows it, without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { comparison } from '../src/period.js';
import { chanceExplains, notComparable, tileDelta, comparedLine, windowText } from '../src/compare-model.js';
import { withPartialToday, lineConfig } from '../src/charts.js';
import { groupedCount, fmtSecs, fmtPct } from '../src/format.js';

const w = (from, to) => ({ from, to });

test('the window compared with, and the days measured against it', () => {
  const cases = [
    ['previous, a past week', w('2025-03-02', '2025-03-08'), { today: '2025-03-20' },
      { basis: w('2025-03-02', '2025-03-08'), compared: w('2025-02-23', '2025-03-01'), partial: false }],
    ['previous, a week ending today: complete days against as many before', w('2025-03-09', '2025-03-15'), { today: '2025-03-15' },
      { basis: w('2025-03-09', '2025-03-14'), compared: w('2025-03-03', '2025-03-08'), partial: true }],
    ['year, Last 30 days on 1 Feb 2015 (today left out)', w('2015-01-03', '2015-02-01'), { mode: 'year', today: '2015-02-01' },
      { basis: w('2015-01-03', '2015-01-31'), compared: w('2014-01-03', '2014-01-31'), partial: true }],
    ['year, 2 Jan – 31 Jan 2015', w('2015-01-02', '2015-01-31'), { mode: 'year', today: '2015-02-01' },
      { basis: w('2015-01-02', '2015-01-31'), compared: w('2014-01-02', '2014-01-31'), partial: false }],
    ['year, from a leap day', w('2016-02-23', '2016-02-29'), { mode: 'year', today: '2016-03-10' },
      { basis: w('2016-02-23', '2016-02-29'), compared: w('2015-02-23', '2015-02-28'), partial: false }],
    ['year, into a leap year', w('2025-02-22', '2025-02-28'), { mode: 'year', today: '2025-03-10' },
      { basis: w('2025-02-22', '2025-02-28'), compared: w('2024-02-22', '2024-02-28'), partial: false }],
    ['this month on the 3rd: the same days of last month', w('2025-01-01', '2025-01-03'), { period: 'thismonth', today: '2025-01-03' },
      { basis: w('2025-01-01', '2025-01-02'), compared: w('2024-12-01', '2024-12-02'), partial: true }],
    ['this month on the 31st: last month ends sooner', w('2025-03-01', '2025-03-31'), { period: 'thismonth', today: '2025-03-31' },
      { basis: w('2025-03-01', '2025-03-30'), compared: w('2025-02-01', '2025-02-28'), partial: true }],
    ['this month on 31 Mar of a leap year', w('2024-03-01', '2024-03-31'), { period: 'thismonth', today: '2024-03-31' },
      { basis: w('2024-03-01', '2024-03-30'), compared: w('2024-02-01', '2024-02-29'), partial: true }],
    ['last month: the whole month before', w('2025-02-01', '2025-02-28'), { period: 'lastmonth', today: '2025-03-15' },
      { basis: w('2025-02-01', '2025-02-28'), compared: w('2025-01-01', '2025-01-31'), partial: false }],
    ['last month across the year end', w('2025-01-01', '2025-01-31'), { period: 'lastmonth', today: '2025-02-10' },
      { basis: w('2025-01-01', '2025-01-31'), compared: w('2024-12-01', '2024-12-31'), partial: false }],
    ['today alone: nothing to measure yet', w('2025-03-01', '2025-03-01'), { period: 'thismonth', today: '2025-03-01' },
      { basis: null, compared: null, partial: true }],
    ['no comparison', w('2025-03-02', '2025-03-08'), { mode: 'none', today: '2025-03-20' }, null],
    ['no window', null, { today: '2025-03-20' }, null],
  ];
  for (const [name, win, opts, want] of cases) assert.deepEqual(comparison(win, opts), want, name);
});

test('the window named under the tiles', () => {
  const cases = [
    ['across the year end', comparedLine({ compared: w('2024-12-03', '2025-01-01'), partial: false }, w('2025-01-02', '2025-01-31')),
      'vs 3 Dec \u2013 1 Jan'],
    ['a year earlier carries its year', comparedLine({ compared: w('2014-01-03', '2014-01-31'), partial: true }, w('2015-01-03', '2015-02-01')),
      'vs 3 Jan \u2013 31 Jan 2014 (complete days only; today so far left out)'],
    ['a year earlier across a year end', windowText(w('2013-12-20', '2014-01-05'), w('2014-12-20', '2015-01-05')),
      '20 Dec 2013 \u2013 5 Jan 2014'],
    ['one day', windowText(w('2025-03-01', '2025-03-01')), '1 Mar'],
    ['only today so far', comparedLine({ basis: null, compared: null, partial: true }, w('2025-03-01', '2025-03-01')),
      'Only today so far: nothing to compare yet'],
  ];
  for (const [name, got, want] of cases) assert.equal(got, want, name);
});

// 30-day windows of sites with 10, 1,000 and 100,000 pageviews (sessions) a day.
test('chance alone explains a change within twice the square root of the counts\' sum, or a two-proportion test on the sessions', () => {
  const cases = [
    ['10 a day, +10%', ['count', 330, 300], true],
    ['10 a day, doubled', ['count', 600, 300], false],
    ['1,000 a day, +1.1%', ['count', 30330, 30000], true],
    ['1,000 a day, +5%', ['count', 31500, 30000], false],
    ['100,000 a day, +0.1%', ['count', 3003000, 3000000], true],
    ['100,000 a day, +1.1%', ['count', 3033000, 3000000], false],
    ['rate, 10 sessions a day, 45% against 50%', ['rate', 45, 50, 300, 300], true],
    ['rate, 1,000 sessions a day, 49.8% against 50%', ['rate', 49.8, 50, 30000, 30000], true],
    ['rate, 1,000 sessions a day, 49% against 50%', ['rate', 49, 50, 30000, 30000], false],
    ['rate, 100,000 sessions a day, 49.9% against 50%', ['rate', 49.9, 50, 3000000, 3000000], false],
  ];
  for (const [name, args, explained] of cases) assert.equal(chanceExplains(...args).explained, explained, name);
  assert.equal(chanceExplains('count', 330, 300).why,
    'a difference of 30 against \u00b150 (twice the square root of the two counts\u2019 sum)');
  assert.equal(chanceExplains('rate', 49, 50, 30000, 30000).why,
    'two-proportion test on 30,000 and 30,000 sessions, z = 2.45 (1.96 needed)');
  for (const args of [['rate', 45, 50, 0, 300], ['rate', 45, 50], [undefined, 330, 300], ['count', null, 300]]) {
    assert.equal(chanceExplains(...args), null, JSON.stringify(args));
  }
});

// Daily series of `n` days from `from`, `views(i)` each.
function series(from, n, views) {
  const start = Date.parse(from + 'T00:00:00Z');
  return Array.from({ length: n }, (_, i) => ({ day: new Date(start + i * 86400000).toISOString().slice(0, 10), views: views(i) }));
}

test('a window compared with whose leading days hold no data is not comparable', () => {
  const cur = series('2025-01-02', 30, () => 100);
  const cases = [
    ['data from 23 Dec on', w('2024-12-03', '2025-01-01'), series('2024-12-23', 10, () => 100), cur, 'data starts on 23 Dec'],
    ['leading zeros', w('2024-12-03', '2025-01-01'), series('2024-12-03', 30, (i) => (i < 20 ? 0 : 100)), cur, 'data starts on 23 Dec'],
    ['data on every day', w('2024-12-03', '2025-01-01'), series('2024-12-03', 30, () => 90), cur, ''],
    ['nothing at all before: the current window\'s first day with data', w('2024-12-03', '2025-01-01'), [], series('2025-01-02', 30, (i) => (i < 4 ? 0 : 100)),
      'data starts on 6 Jan'],
    ['a sparse site\'s empty first days are chance', w('2024-12-03', '2025-01-01'), series('2024-12-03', 30, (i) => (i < 2 ? 0 : i % 2)),
      series('2025-01-02', 30, (i) => i % 2), ''],
    ['a sparse site\'s long empty start is not', w('2024-12-03', '2025-01-01'), series('2024-12-03', 30, (i) => (i < 10 ? 0 : i % 2)),
      series('2025-01-02', 30, (i) => i % 2), 'data starts on 14 Dec'],
    ['the current window empty too', w('2024-12-03', '2025-01-01'), [], series('2025-01-02', 30, () => 0), ''],
    ['no daily series', w('2024-12-03', '2025-01-01'), undefined, undefined, ''],
  ];
  for (const [name, compared, prev, current, want] of cases) assert.equal(notComparable(compared, prev, current), want, name);
});

const PAGEVIEWS = { figure: (a) => a && a.pageviews, kind: 'count', test: 'count', text: groupedCount };
const TIME = { figure: (a) => a && a.avg_time, kind: 'count', text: fmtSecs };
const BOUNCE = { figure: (a) => a && a.bounce_rate, kind: 'rate', test: 'rate', base: (a) => a && a.sessions, lowerIsBetter: true, text: fmtPct };

test('a tile\'s change: a change, no clear change, or not comparable', () => {
  const win = w('2025-01-02', '2025-01-31');
  const plan = { basis: win, compared: w('2024-12-03', '2025-01-01'), partial: false };
  const full = { pageviews: 28000, avg_time: 240, bounce_rate: 47, sessions: 12000, daily: series('2025-01-02', 30, () => 933) };
  const before = (more) => ({ pageviews: 27700, avg_time: 230, bounce_rate: 47.5, sessions: 11800, daily: series('2024-12-03', 30, () => 923), ...more });
  const cases = [
    ['+1.1% on 28,000 pageviews is no clear change', PAGEVIEWS, full, before(), {
      text: 'no clear change', trend: 'none', good: 'none',
      title: 'No clear change (+1.1%): chance alone explains it, a difference of 300 against \u00b1472 (twice the square root of the two counts\u2019 sum). Compared with 3 Dec \u2013 1 Jan: 27,700',
    }],
    ['+20% is a change', PAGEVIEWS, full, before({ pageviews: 23333 }), {
      text: '+20.0%', trend: 'up', good: true,
      title: 'Compared with 3 Dec \u2013 1 Jan: 23,333. Beyond chance: a difference of 4,667 against \u00b1453 (twice the square root of the two counts\u2019 sum)',
    }],
    ['a rate within the two-proportion test', BOUNCE, full, before(), {
      text: 'no clear change', trend: 'none', good: 'none',
      title: 'No clear change (-0.5 pp): chance alone explains it, two-proportion test on 12,000 and 11,800 sessions, z = 0.77 (1.96 needed). Compared with 3 Dec \u2013 1 Jan: 47.5%',
    }],
    ['the time on site has no test', TIME, full, before(), { text: '+4.3%', trend: 'up', good: true, title: 'Compared with 3 Dec \u2013 1 Jan: 3m 50s' }],
    ['data starting inside the window compared with', PAGEVIEWS, full, before({ pageviews: 9230, daily: series('2024-12-23', 10, () => 923) }), {
      text: 'not comparable', trend: 'none', good: 'none',
      title: 'Not comparable: data starts on 23 Dec. Compared with 3 Dec \u2013 1 Jan: 9,230',
    }],
  ];
  for (const [name, tile, cur, prev, want] of cases) assert.deepEqual(tileDelta(tile, cur, prev, plan, win), want, name);
  assert.equal(tileDelta(PAGEVIEWS, full, null, plan, win), null, 'nothing compared with');
  assert.equal(tileDelta(PAGEVIEWS, full, before(), null, win), null, 'no comparison');
});

test('a daily series ending today draws that day dashed and calls it "today so far"', () => {
  const config = withPartialToday(lineConfig(['2025-03-13', '2025-03-14', '2025-03-15'], [{ label: 'Pageviews', data: [5, 6, 2] }]));
  const [line] = config.data.datasets;
  assert.deepEqual([0, 1].map((i) => line.segment.borderDash({ p0DataIndex: i, p1DataIndex: i + 1 })), [undefined, [5, 4]]);
  const tick = config.options.scales.x.ticks.callback;
  const axis = { getLabelForValue: (v) => config.data.labels[v] };
  assert.deepEqual([0, 1, 2].map((v) => tick.call(axis, v, v, [])), ['2025-03-13', '2025-03-14', 'today so far']);
  const title = config.options.plugins.tooltip.callbacks.title;
  assert.equal(title([{ label: '2025-03-15', dataIndex: 2 }]), '2025-03-15 (today so far)');
  assert.equal(title([{ label: '2025-03-14', dataIndex: 1 }]), '2025-03-14');
  // One day alone has no earlier day to set it apart from.
  const single = withPartialToday(lineConfig(['2025-03-15'], [{ label: 'Pageviews', data: [2] }]));
  assert.equal(single.data.datasets[0].segment, undefined);
});
