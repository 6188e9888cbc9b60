// The Alerts view's pure parts: the period an alert's day is shown in, the
// items' attributes and escaping, and the alerts the assistant's digest
// carries for its period.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { periodFor, alertItemHtml, alertsListHtml, TEXTS } from '../../web/src/views/alerts-model.js';
import { withAlerts, ALERTS_FIELD } from '../../web/src/ai/session.js';

describe('the period an alert is shown in', () => {
  const today = '2025-03-15';
  it('keeps the period in force when it holds the day, else the shortest preset, else four weeks either side', () => {
    const cases = [
      ['30 days hold yesterday', '2025-03-14', { period: '30d' }, { period: '30d', from: '', to: '' }],
      ['this month holds the 2nd', '2025-03-02', { period: 'thismonth' }, { period: 'thismonth', from: '', to: '' }],
      ['a custom range that holds it', '2025-01-10', { period: 'custom', from: '2025-01-01', to: '2025-01-31' },
        { period: 'custom', from: '2025-01-01', to: '2025-01-31' }],
      ['7 days do not hold a day 20 back: 30 do', '2025-02-23', { period: '7d' }, { period: '30d', from: '', to: '' }],
      ['last month does not hold yesterday: 7 days do', '2025-03-14', { period: 'lastmonth' }, { period: '7d', from: '', to: '' }],
      ['a day 100 back: its own weeks', '2024-12-05', { period: '30d' }, { period: 'custom', from: '2024-11-07', to: '2025-01-02' }],
      ['a day just before 90 days', '2024-12-14', { period: '7d' }, { period: 'custom', from: '2024-11-16', to: '2025-01-11' }],
    ];
    for (const [name, date, range, want] of cases) {
      assert.deepEqual(periodFor({ date }, { from: '', to: '', ...range }, today), want, name);
    }
  });
});

describe('an alert item', () => {
  const alert = {
    id: 's1:mover:page:2025-03-08:/a"><img src=x>', siteId: 's1', kind: 'mover', metric: 'page', date: '2025-03-08',
    text: 'Page /a"><img src=x>: 120 views', isNew: true,
  };
  it('carries its attributes and shows its sentence and site, every text escaped', () => {
    const html = alertItemHtml(alert, '<b>Shop</b>');
    for (const part of ['data-alert-date="2025-03-08"', 'data-alert-kind="mover"', 'data-alert-metric="page"', 'data-site-id="s1"',
      'data-alert-id="s1:mover:page:2025-03-08:/a&quot;&gt;&lt;img src=x&gt;"', '&lt;b&gt;Shop&lt;/b&gt;',
      'Page /a&quot;&gt;&lt;img src=x&gt;: 120 views', 'tgl-alert-item--new']) {
      assert.ok(html.includes(part), part);
    }
    assert.doesNotMatch(html, /<img|<b>/);
  });

  it('says in words that there are none', () => {
    assert.match(alertsListHtml([], () => ''), new RegExp(TEXTS.empty()));
    assert.match(alertsListHtml([], () => '', { anyChecked: false }), new RegExp(TEXTS.noneChecked()));
  });
});

describe('the alerts in the digest', () => {
  const alerts = [
    { date: '2025-03-14', kind: 'stopped', metric: 'pageviews', value: 0, expected: 65, per: 'day', days: 1, text: 'Pageviews 0 on Fri 14 Mar' },
    { date: '2025-02-10', kind: 'shift', metric: 'pageviews', value: 30, expected: 80, per: 'day', days: 5, text: 'about 60 % lower' },
    { date: '2025-01-02', kind: 'spike', metric: 'pageviews', value: 300, expected: 90, per: 'day', days: 1, text: 'Pageviews 300' },
    { date: '2025-03-01', kind: 'mover', metric: 'page', subject: '/x'.repeat(80), value: 120, expected: 40, per: 'week', days: 7, text: 'Page /x' },
  ];
  const overview = (from, to) => ({ daily: [{ day: from }, { day: to }] });
  it('are those whose days meet the overview\'s, with their figures', () => {
    const cases = [
      ['the last weeks: the stop, the shift\'s last day, the mover', overview('2025-02-14', '2025-03-15'), ['2025-03-14', '2025-02-10', '2025-03-01']],
      ['a window the shift runs into', overview('2025-02-12', '2025-02-20'), ['2025-02-10']],
      ['a window the shift ended before', overview('2025-02-15', '2025-02-20'), []],
      ['none of them', overview('2024-06-01', '2024-06-30'), []],
    ];
    for (const [name, ov, want] of cases) {
      const sent = withAlerts({}, alerts, ov, { period: 'custom' });
      assert.deepEqual((sent[ALERTS_FIELD] || []).map((a) => a.date), want, name);
    }
    const [stop, , mover] = withAlerts({}, alerts, overview('2025-02-14', '2025-03-15'), { period: '30d' })[ALERTS_FIELD];
    assert.deepEqual(stop, { date: '2025-03-14', kind: 'stopped', metric: 'pageviews', value: 0, expected: 65, per: 'day', days: 1, text: 'Pageviews 0 on Fri 14 Mar' });
    assert.equal(mover.subject.length, 100, 'a subject is cut as in the sentence');
  });
});
