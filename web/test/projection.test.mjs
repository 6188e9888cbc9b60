// The projection of a month in progress: which days it reads, what it makes
// of them at the month's start, middle and end, without history, and how it
// is rounded and said.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { projectMonth, historyWindow, roundProjection, projectionText } from '../src/projection.js';

const DAY = 86400000;
const iso = (ms) => new Date(ms).toISOString().slice(0, 10);
// A steady site: 100 pageviews on weekdays, 50 on Saturdays and Sundays
// (600 a week, no day-to-day spread); `scale` and `from` change it.
const steady = (day, scale = 1) => {
  const w = new Date(day + 'T00:00:00Z').getUTCDay();
  return Math.round((w === 0 || w === 6 ? 50 : 100) * scale);
};
function series(from, to, views = steady) {
  const out = [];
  for (let ms = Date.parse(from + 'T00:00:00Z'); ms <= Date.parse(to + 'T00:00:00Z'); ms += DAY) {
    out.push({ day: iso(ms), views: views(iso(ms)) });
  }
  return out;
}
const historyOf = (month, views) => {
  const win = historyWindow(month);
  return series(win.from, win.to, views);
};
// The month so far up to today, today's partial day holding `partial` views.
const soFar = (today, partial, views = steady) =>
  [...series(today.slice(0, 8) + '01', today, views).slice(0, -1), { day: today, views: partial }];

test('the weeks read before a month: eight whole weeks ending the day before its first', () => {
  assert.deepEqual(historyWindow('2025-03'), { from: '2025-01-04', to: '2025-02-28' });
  assert.deepEqual(historyWindow('2025-01'), { from: '2024-11-06', to: '2024-12-31' });
  assert.equal(historyWindow('2025-13'), null);
});

test('a month projected from its days so far and the same weekdays of the weeks before', () => {
  // March 2025 (31 days, from a Saturday) at the steady rhythm is 2,600
  // pageviews; February 2025 (28 days) is 2,400. Without day-to-day spread
  // each day left varies as a count (±√n) and the pace by at least 10 %,
  // less as complete days add up: mid-March ±√(1,400 + 1,400² / 1,300) × 2.
  const cases = [
    ['the 1st: no complete day, the weeks before alone', '2025-03-01', soFar('2025-03-01', 7), historyOf('2025-03'),
      { total: 2600, completeDays: 0, leftDays: 31, pace: 1 }, 'On course for about 2,600 \u00b1 500'],
    ['the 2nd: one complete day at the usual rate', '2025-03-02', soFar('2025-03-02', 7), historyOf('2025-03'),
      { total: 2600, completeDays: 1, leftDays: 30, pace: 1 }, 'On course for about 2,600 \u00b1 400'],
    ['the 3rd: two complete days', '2025-03-03', soFar('2025-03-03', 7), historyOf('2025-03'),
      { total: 2600, completeDays: 2, leftDays: 29, pace: 1 }, 'On course for about 2,600 \u00b1 400'],
    ['mid-month', '2025-03-15', soFar('2025-03-15', 20), historyOf('2025-03'),
      { total: 2600, completeDays: 14, leftDays: 17, pace: 1 }, 'On course for about 2,600 \u00b1 110'],
    ['mid-month, today a busy morning: today\'s partial day is left out', '2025-03-15', soFar('2025-03-15', 900), historyOf('2025-03'),
      { total: 2600, completeDays: 14, leftDays: 17, pace: 1 }, 'On course for about 2,600 \u00b1 110'],
    ['a month of 28 days', '2025-02-15', soFar('2025-02-15', 20), historyOf('2025-02'),
      { total: 2400, completeDays: 14, leftDays: 14, pace: 1 }, 'On course for about 2,400 \u00b1 100'],
    ['the last day of a month of 31 days: today alone is left', '2025-03-31', soFar('2025-03-31', 20), historyOf('2025-03'),
      { total: 2600, completeDays: 30, leftDays: 1, pace: 1 }, 'On course for about 2,600 \u00b1 20'],
    ['a history that starts three weeks before the month (the days before its first pageview left out)', '2025-03-15',
      soFar('2025-03-15', 20), historyOf('2025-03', (d) => (d < '2025-02-08' ? 0 : steady(d))),
      { total: 2600, completeDays: 14, leftDays: 17, pace: 1, from: '2025-02-08' }, 'On course for about 2,600 \u00b1 110'],
  ];
  for (const [name, today, daily, history, want, text] of cases) {
    const p = projectMonth({ daily, history, today });
    const got = { total: Math.round(p.total), completeDays: p.completeDays, leftDays: p.leftDays, pace: p.pace };
    if (want.from) got.from = p.history.from;
    assert.deepEqual(got, want, name);
    assert.equal(projectionText(p), text, name);
  }
});

test('a month running above the weeks before: the days so far set the pace, more so as they add up', () => {
  const fast = (d) => steady(d, 1.5);
  const early = projectMonth({ daily: soFar('2025-03-03', 0, fast), history: historyOf('2025-03'), today: '2025-03-03' });
  const late = projectMonth({ daily: soFar('2025-03-22', 0, fast), history: historyOf('2025-03'), today: '2025-03-22' });
  // All of March at 1.5 times is 3,900; at the weeks' own rate 2,600.
  assert.ok(early.pace > 1 && early.pace < late.pace && late.pace < 1.5, `${early.pace} then ${late.pace}`);
  assert.ok(early.total > 2600 && late.total > early.total && late.total < 3900, `${early.total} then ${late.total}`);
  assert.ok(Math.abs(late.total - 3900) <= late.half, `3,900 lies within ${projectionText(late)}`);
});

test('no projection without two weeks of history, or without a day to project from', () => {
  const cases = [
    ['a site without history', { daily: soFar('2025-03-15', 20), history: [], today: '2025-03-15' }],
    ['a history of zeros', { daily: soFar('2025-03-15', 20), history: historyOf('2025-03', () => 0), today: '2025-03-15' }],
    ['a site ten days old when the month began', {
      daily: soFar('2025-03-15', 20), history: historyOf('2025-03', (d) => (d < '2025-02-19' ? 0 : steady(d))), today: '2025-03-15',
    }],
    ['history that is no daily series', { daily: soFar('2025-03-15', 20), history: 'oops', today: '2025-03-15' }],
    ['no today', { daily: soFar('2025-03-15', 20), history: historyOf('2025-03'), today: '' }],
  ];
  for (const [name, input] of cases) assert.equal(projectMonth(input), null, name);
});

test('the total and its range rounded alike, to the range\'s leading digit', () => {
  const cases = [
    ['thousands', 78312, 3870, { about: 78000, plusMinus: 4000 }],
    ['a range that starts with 1 keeps two digits', 78312, 1430, { about: 78300, plusMinus: 1400 }],
    ['hundreds', 2236, 170, { about: 2200, plusMinus: 200 }],
    ['tens', 951, 37, { about: 950, plusMinus: 40 }],
    ['under one', 12.4, 0.4, { about: 12, plusMinus: 0 }],
  ];
  for (const [name, total, half, want] of cases) assert.deepEqual(roundProjection(total, half), want, name);
  assert.equal(projectionText({ total: 12.4, half: 0.4 }), 'On course for about 12');
  assert.equal(projectionText(null), '');
});

test('a history whose weekly level moved widens the range: the level may go on moving over the days left', () => {
  // The same mean rhythm, its weeks alternately 20 % below and above it.
  const swaying = (d) => {
    const week = Math.floor((Date.parse(d + 'T00:00:00Z') - Date.parse('2025-01-04T00:00:00Z')) / (7 * DAY));
    return steady(d, week % 2 ? 1.2 : 0.8);
  };
  const cases = [
    ['steady weeks', historyOf('2025-03'), 'On course for about 2,600 \u00b1 110'],
    ['weeks that sway', historyOf('2025-03', swaying), 'On course for about 2,600 \u00b1 600'],
  ];
  for (const [name, history, text] of cases) {
    assert.equal(projectionText(projectMonth({ daily: soFar('2025-03-15', 20), history, today: '2025-03-15' })), text, name);
  }
});
