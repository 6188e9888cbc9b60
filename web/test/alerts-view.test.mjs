// The Alerts view's pure parts: the period an alert's day is shown in, the
// items' attributes and escaping, and the alerts the assistant's digest
// carries for its period.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { periodFor, alertItemHtml, alertsListHtml, alertSentence, TEXTS } from '../../web/src/views/alerts-model.js';
import { alertText } from '../../web/src/alerts/text.js';
import { dayNumber } from '../../web/src/alerts/series.js';
import { useCatalogue } from '../../web/src/i18n.js';
import { withAlerts, ALERTS_FIELD } from '../../web/src/ai/session.js';

describe('the period an alert is shown in', () => {
  const today = '2025-03-15';
  it('a mover\'s own days; else the period in force when it holds the day, else the shortest preset, else four weeks either side', () => {
    const cases = [
      ['30 days hold yesterday', '2025-03-14', { period: '30d' }, { period: '30d', from: '', to: '' }],
      ['this month holds the 2nd', '2025-03-02', { period: 'thismonth' }, { period: 'thismonth', from: '', to: '' }],
      ['a custom range that holds it', '2025-01-10', { period: 'custom', from: '2025-01-01', to: '2025-01-31' },
        { period: 'custom', from: '2025-01-01', to: '2025-01-31' }],
      ['7 days do not hold a day 20 back: 30 do', '2025-02-23', { period: '7d' }, { period: '30d', from: '', to: '' }],
      ['last month does not hold yesterday: 7 days do', '2025-03-14', { period: 'lastmonth' }, { period: '7d', from: '', to: '' }],
      ['a day 100 back: its own weeks', '2024-12-05', { period: '30d' }, { period: 'custom', from: '2024-11-07', to: '2025-01-02' }],
      ['a day just before 90 days', '2024-12-14', { period: '7d' }, { period: 'custom', from: '2024-11-16', to: '2025-01-11' }],
      ['a mover: its own 7 days, though 30 days hold them', '2025-03-08', { period: '30d' },
        { period: 'custom', from: '2025-03-08', to: '2025-03-14' }, { kind: 'mover', days: 7 }],
      ['a mover across a month\'s end', '2025-02-26', { period: '7d' },
        { period: 'custom', from: '2025-02-26', to: '2025-03-04' }, { kind: 'mover', days: 7 }],
      ['a shift of 7 days: the period in force that holds its first day', '2025-03-08', { period: '30d' },
        { period: '30d', from: '', to: '' }, { kind: 'shift', days: 7 }],
    ];
    for (const [name, date, range, want, alert = {}] of cases) {
      assert.deepEqual(periodFor({ date, ...alert }, { from: '', to: '', ...range }, today), want, name);
    }
  });
});

describe('an alert item', () => {
  const alert = {
    id: 's1:mover:page:2025-03-08:/a"><img src=x>', siteId: 's1', kind: 'mover', metric: 'page', date: '2025-03-08',
    subject: '/a"><img src=x>', isNew: true, value: 120, expected: 40, per: 'week', days: 7, shareNow: 12, shareBefore: 3,
  };
  it('carries its attributes and shows its sentence and site, every text escaped', () => {
    const html = alertItemHtml(alert, '<b>Shop</b>', '2025-03-15');
    for (const part of ['data-alert-date="2025-03-08"', 'data-alert-kind="mover"', 'data-alert-metric="page"', 'data-site-id="s1"',
      'data-alert-id="s1:mover:page:2025-03-08:/a&quot;&gt;&lt;img src=x&gt;"', '&lt;b&gt;Shop&lt;/b&gt;',
      'Page /a&quot;&gt;&lt;img src=x&gt;: 120 views in the 7 days from Sat 8 Mar', 'tgl-alert-item--new']) {
      assert.ok(html.includes(part), part);
    }
    assert.doesNotMatch(html, /<img|<b>/);
  });

  it('says in words that there are none', () => {
    assert.match(alertsListHtml([], () => ''), new RegExp(TEXTS.empty()));
    assert.match(alertsListHtml([], () => '', { anyChecked: false }), new RegExp(TEXTS.noneChecked()));
  });
});

describe('an alert\'s sentence', () => {
  const today = '2025-03-15';
  const cases = [
    ['a spike', { kind: 'spike', date: '2025-01-27', metric: 'pageviews', value: 4120, expected: 2647, per: 'day', days: 1 }],
    ['a drop last year', { kind: 'drop', date: '2024-12-25', metric: 'pageviews', value: 12, expected: 95.5, per: 'day', days: 1 }],
    ['a stop of one day', { kind: 'stopped', date: '2025-03-14', metric: 'pageviews', value: 0, expected: 64.5, per: 'day', days: 1 }],
    ['a stop of three days', { kind: 'stopped', date: '2025-03-12', metric: 'pageviews', value: 0.3, expected: 64.5, per: 'day', days: 3 }],
    ['a shift down', { kind: 'shift', date: '2025-02-23', metric: 'pageviews', value: 32, expected: 82, per: 'day', days: 4 }],
    ['a shift up', { kind: 'shift', date: '2025-02-23', metric: 'pageviews', value: 1250, expected: 820, per: 'day', days: 7 }],
    ['a sparse week', { kind: 'drop', date: '2025-03-03', metric: 'pageviews', value: 4, expected: 31, per: 'week', days: 7 }],
    ['a sparse week stopped', { kind: 'stopped', date: '2025-03-03', metric: 'pageviews', value: 0, expected: 31, per: 'week', days: 7 }],
    ['a page', { kind: 'mover', date: '2025-03-08', metric: 'page', subject: '/sale/\n' + 'x'.repeat(120), value: 420, expected: 88.4, per: 'week', days: 7, shareNow: 12.3, shareBefore: 2.5 }],
    ['a referrer', { kind: 'mover', date: '2025-03-08', metric: 'referrer', subject: 'news.example', value: 1, expected: 60, per: 'week', days: 7, shareNow: 0.1, shareBefore: 4 }],
  ];
  it('reads in English as the alert\'s own sentence', () => {
    for (const [name, a] of cases) {
      const own = alertText(a, { day: dayNumber(a.date), todayNumber: dayNumber(today), subjectLabel: a.metric === 'page' ? 'Page' : 'Referrer' });
      assert.equal(alertSentence(a, today), own, name);
    }
  });

  it('reads in German with German numbers and days', () => {
    const catalogue = (lang) => JSON.parse(readFileSync(new URL(`../../web/locales/${lang}.json`, import.meta.url), 'utf8'));
    useCatalogue('de', catalogue('de'));
    try {
      assert.deepEqual([cases[0], cases[3], cases[4], cases[8]].map(([, a]) => alertSentence(a, today)), [
        '4.120 Seitenaufrufe am Mo., 27. Jan., sonst etwa 2.650',
        '0 Seitenaufrufe pro Tag an 3 Tagen ab Mi., 12. März, sonst etwa 65: Das Tracking ist womöglich ausgefallen',
        'Seitenaufrufe etwa 61 % niedriger seit So., 23. Feb.: 32 pro Tag über 4 Tage, sonst etwa 82',
        'Seite /sale/ ' + 'x'.repeat(92) + '…: 420 Aufrufe in den 7 Tagen ab Sa., 8. März, beim Verkehr der Website sonst etwa 88 (12,3 % der Seitenaufrufe, zuvor 2,5 %)',
      ]);
    } finally {
      useCatalogue('en', catalogue('en'));
    }
  });
});

describe('the question the assistant is asked about an alert', () => {
  const catalogue = (lang) => JSON.parse(readFileSync(new URL(`../../web/locales/${lang}.json`, import.meta.url), 'utf8'));
  it('names the day as the language writes it, English keeping its ISO day', () => {
    const cases = [
      ['en', 'About North Shop on 2025-01-14: Pageviews 0. What happened that day, and what could explain it?'],
      ['de', 'Zu North Shop am 14. Jan. 2025: Pageviews 0. Was ist an diesem Tag passiert, und was könnte es erklären?'],
      ['ja', 'North Shop の 2025年1月14日 について: Pageviews 0。その日に何があり、何が原因と考えられますか？'],
    ];
    try {
      for (const [lang, want] of cases) {
        useCatalogue(lang, catalogue(lang));
        assert.equal(TEXTS.question('North Shop', '2025-01-14', 'Pageviews 0'), want, lang);
      }
    } finally {
      useCatalogue('en', catalogue('en'));
    }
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
