// The alerts' bookkeeping (ids, what a check finds fresh, seen and
// dismissed), their stored values (defaults, junk, the vault, sign-out), and
// a check over two sites where one fails.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { state, clearAllSites } from '../../web/src/state.js';
import { clearCache } from '../../web/src/api.js';
import { _holdPassphrase, sealStored, unsealStored } from '../../web/src/vault/seal.js';
import { localToday } from '../../web/src/period.js';
import {
  alertId, idDay, idSite, keptIds, afterCheck, listed, sitesWithNew, withIds, KEEP_DAYS, MAX_IDS,
} from '../../web/src/alerts/bookkeeping.js';
import {
  notificationsOn, setNotificationsOn, siteAlertPrefs, setSiteAlertPrefs, alertMarks, setAlertMarks,
} from '../../web/src/alerts/prefs.js';
import {
  checkAlerts, onAlertsFound, currentAlerts, checkFailures, dismissAlert, markAlertsSeen, sitesWithNewAlerts,
  checkWindows,
} from '../../web/src/alerts/feed.js';

const fakes = installBrowserFakes();
const ls = () => fakes.storage;

function reset() {
  fakes.storage.clear();
  fakes.requests.length = 0;
  state.alertStore = {};
  state.sites = [];
  _holdPassphrase(null);
  clearCache();
}

const A = (kind, date, extra = {}) => ({ kind, date, metric: 'pageviews', ...extra });

describe('alert ids', () => {
  it('name the site, kind, metric and day, and a mover its subject', () => {
    const cases = [
      ['a day', 's1', A('drop', '2025-01-27'), 's1:drop:pageviews:2025-01-27'],
      ['a mover', 's1', A('mover', '2025-03-08', { metric: 'page', subject: '/shop/' }), 's1:mover:page:2025-03-08:/shop/'],
      ['a subject with colons', 's2', A('mover', '2025-03-08', { metric: 'referrer', subject: 'https://a.example:8080' }),
        's2:mover:referrer:2025-03-08:https://a.example:8080'],
    ];
    for (const [name, site, alert, want] of cases) {
      const id = alertId(site, alert);
      assert.equal(id, want, name);
      assert.equal(idDay(id), alert.date, name);
      assert.equal(idSite(id), site, name);
    }
    for (const junk of [null, 42, '', 's1:drop:pageviews', 's1:drop:pageviews:soon']) assert.equal(idDay(junk), '', String(junk));
  });

  it('are kept while their day is recent, each once, the newest when there are too many', () => {
    const today = '2025-03-15';
    const cases = [
      ['junk left out', ['s1:drop:pageviews:2025-03-01', 7, null, 'nonsense', 'x'.repeat(700)], ['s1:drop:pageviews:2025-03-01']],
      ['each once', ['s1:drop:pageviews:2025-03-01', 's1:drop:pageviews:2025-03-01'], ['s1:drop:pageviews:2025-03-01']],
      ['the oldest day kept', [`s1:drop:pageviews:2024-10-16`, 's1:drop:pageviews:2024-10-15'], ['s1:drop:pageviews:2024-10-16']],
      ['not a list', { a: 1 }, []],
    ];
    assert.equal(KEEP_DAYS, 150);
    for (const [name, list, want] of cases) assert.deepEqual(keptIds(list, today), want, name);
    const many = Array.from({ length: MAX_IDS + 10 }, (_, i) => `s${i}:spike:pageviews:${i < 10 ? '2024-12-01' : '2025-03-01'}`);
    const kept = keptIds(many, today);
    assert.equal(kept.length, MAX_IDS);
    assert.ok(kept.every((id) => idDay(id) === '2025-03-01'), 'the oldest days go first');
  });
});

describe('a check against the last one', () => {
  const today = '2025-03-15';
  const found = (...ids) => ids.map((id) => ({ id }));
  it('finds fresh the alerts not known before, and keeps what no longer comes up known', () => {
    const cases = [
      ['the first check ever: everything fresh', null, ['s1:drop:pageviews:2025-03-10'],
        ['s1:drop:pageviews:2025-03-10'], ['s1:drop:pageviews:2025-03-10']],
      ['nothing new', ['s1:drop:pageviews:2025-03-10'], ['s1:drop:pageviews:2025-03-10'], ['s1:drop:pageviews:2025-03-10'], []],
      ['one new beside a known one', ['s1:drop:pageviews:2025-03-10'], ['s1:stopped:pageviews:2025-03-14', 's1:drop:pageviews:2025-03-10'],
        ['s1:stopped:pageviews:2025-03-14', 's1:drop:pageviews:2025-03-10'], ['s1:stopped:pageviews:2025-03-14']],
      // A site whose read failed finds nothing; its ids stay known, so they are not fresh again next time.
      ['a failed site keeps its ids', ['s2:spike:pageviews:2025-03-01'], [], ['s2:spike:pageviews:2025-03-01'], []],
    ];
    for (const [name, known, now, wantKnown, wantFresh] of cases) {
      const out = afterCheck(known, found(...now), today);
      assert.deepEqual(out.known.sort(), wantKnown.sort(), name);
      assert.deepEqual(out.fresh.map((a) => a.id), wantFresh, name);
    }
  });

  it('lists newest first without the dismissed ones, the unseen ones new', () => {
    const alerts = [
      { id: 'a', siteId: 's1', date: '2025-03-01' }, { id: 'b', siteId: 's2', date: '2025-03-14' },
      { id: 'c', siteId: 's2', date: '2025-03-10' }, { id: 'd', siteId: 's3', date: '2025-03-12' },
    ];
    const marks = { seen: ['a', 'c'], dismissed: ['d'] };
    assert.deepEqual(listed(alerts, marks).map((a) => [a.id, a.isNew]), [['b', true], ['c', false], ['a', false]]);
    assert.deepEqual(sitesWithNew(alerts, marks), ['s2']);
    assert.deepEqual(sitesWithNew(alerts, { seen: ['a', 'b', 'c'], dismissed: [] }), ['s3']);
    assert.deepEqual(withIds(['s1:drop:pageviews:2025-03-01'], ['s1:spike:pageviews:2025-03-02'], today),
      ['s1:spike:pageviews:2025-03-02', 's1:drop:pageviews:2025-03-01']);
  });
});

describe('stored settings and marks', () => {
  beforeEach(reset);

  it('read as the defaults when nothing or junk is stored', () => {
    for (const [name, stored] of [['nothing', null], ['not JSON', '{oops'], ['a list', '[1,2]'], ['odd members', '{"on":"no"}']]) {
      reset();
      if (stored !== null) {
        for (const key of ['tgl_alerts_notify', 'tgl_alerts_sites', 'tgl_alerts_ids']) ls().setItem(key, stored);
      }
      assert.equal(notificationsOn(), true, name);
      assert.deepEqual(siteAlertPrefs('s1'), { on: true, sensitivity: 'normal' }, name);
      assert.deepEqual(alertMarks(), { known: null, seen: [], dismissed: [] }, name);
    }
    ls().setItem('tgl_alerts_sites', JSON.stringify({ s1: { on: 'off', sensitivity: 'paranoid' } }));
    state.alertStore = {};
    assert.deepEqual(siteAlertPrefs('s1'), { on: true, sensitivity: 'normal' }, 'values that are not ours');
  });

  it('are written as plain JSON, each site apart', async () => {
    await setNotificationsOn(false);
    await setSiteAlertPrefs('s1', { on: false });
    await setSiteAlertPrefs('s2', { sensitivity: 'more' });
    await setSiteAlertPrefs('s1', { sensitivity: 'fewer' });
    await setAlertMarks({ dismissed: ['s1:drop:pageviews:2025-03-01'] });
    assert.equal(ls().getItem('tgl_alerts_notify'), '{"on":false}');
    assert.deepEqual(JSON.parse(ls().getItem('tgl_alerts_sites')), {
      s1: { on: false, sensitivity: 'fewer' }, s2: { on: true, sensitivity: 'more' },
    });
    state.alertStore = {};
    assert.equal(notificationsOn(), false);
    assert.deepEqual(siteAlertPrefs('s1'), { on: false, sensitivity: 'fewer' });
    assert.deepEqual(alertMarks().dismissed, ['s1:drop:pageviews:2025-03-01']);
  });

  it('are sealed with a passphrase, opened at unlock, and forgotten at sign-out', async () => {
    await setSiteAlertPrefs('s1', { sensitivity: 'more' });
    await setAlertMarks({ seen: ['s1:drop:pageviews:2025-03-01'] });
    await sealStored('correct horse');
    for (const key of ['tgl_alerts_sites', 'tgl_alerts_ids']) assert.doesNotMatch(ls().getItem(key), /more|drop/, key);
    // Another start: nothing opened yet reads as the defaults; the unlock opens them.
    state.alertStore = {};
    assert.deepEqual(siteAlertPrefs('s1'), { on: true, sensitivity: 'normal' });
    const opened = await unsealStored('correct horse');
    assert.deepEqual(opened.alerts.sites, { s1: { on: true, sensitivity: 'more' } });
    state.alertStore = opened.alerts;
    _holdPassphrase('correct horse');
    assert.equal(siteAlertPrefs('s1').sensitivity, 'more');
    // A write under the held passphrase stays sealed.
    await setNotificationsOn(false);
    assert.notEqual(ls().getItem('tgl_alerts_notify').charAt(0), '{');
    clearAllSites();
    assert.deepEqual(['tgl_alerts_notify', 'tgl_alerts_sites', 'tgl_alerts_ids'].map((k) => ls().getItem(k)), [null, null, null]);
    assert.deepEqual(siteAlertPrefs('s1'), { on: true, sensitivity: 'normal' });
  });
});

describe('a check of every site', () => {
  beforeEach(reset);

  // 120 days of a steady 100 a day ending yesterday, yesterday at 0: one
  // "stopped" alert, whatever today is.
  function steadyThenStopped() {
    const win = checkWindows(localToday());
    const daily = [];
    for (let t = Date.parse(win.series.date_from + 'T00:00:00Z'); ; t += 86400000) {
      const day = new Date(t).toISOString().slice(0, 10);
      daily.push({ day, views: day === win.series.date_to ? 0 : 100 + (t / 86400000) % 7 });
      if (day === win.series.date_to) break;
    }
    return { pageviews: 12000, sessions: 5000, daily };
  }

  it('costs a failing site only its own alerts, and tells fresh only what the last check did not know', async () => {
    state.sites = [
      { id: 'ok', siteUrl: 'https://ok.example.test', credentials: 'dTpw' },
      { id: 'bad', siteUrl: 'https://bad.example.test', credentials: 'dTpw' },
      { id: 'off', siteUrl: 'https://off.example.test', credentials: 'dTpw' },
    ];
    await setSiteAlertPrefs('off', { on: false });
    fakes.respond = (url) => {
      if (url.startsWith('https://bad.')) return jsonResponse({ code: 'x', message: 'boom', data: { status: 500 } }, 500);
      if (url.includes('/overview')) return jsonResponse({ ok: true, data: steadyThenStopped() });
      return jsonResponse({ ok: true, data: { pages: [], referrers: [] } });
    };
    const told = [];
    const stop = onAlertsFound((detail) => told.push(detail));
    const yesterday = checkWindows(localToday()).series.date_to;
    const first = await checkAlerts({ reason: 'start' });
    assert.deepEqual(first.map((a) => [a.id, a.kind, a.isNew]), [[`ok:stopped:pageviews:${yesterday}`, 'stopped', true]]);
    assert.deepEqual(checkFailures(), [{ siteId: 'bad', text: 'The site answered with an error (HTTP 500)' }]);
    assert.equal(fakes.requests.filter((r) => r.url.startsWith('https://off.')).length, 0, 'a site with alerts off is not read');
    assert.deepEqual(fakes.requests.filter((r) => r.url.startsWith('https://ok.') && r.url.includes('/overview')).length, 1);
    assert.deepEqual(told.map((t) => [t.reason, t.fresh.map((a) => a.id)]), [['start', [`ok:stopped:pageviews:${yesterday}`]]]);
    assert.deepEqual(sitesWithNewAlerts(), ['ok']);
    // The next check finds the same: nothing fresh. Seen, the alert is no longer new.
    await checkAlerts({ reason: 'hourly' });
    assert.deepEqual(told[1].fresh, []);
    await markAlertsSeen([`ok:stopped:pageviews:${yesterday}`]);
    assert.deepEqual(currentAlerts().map((a) => a.isNew), [false]);
    assert.deepEqual(sitesWithNewAlerts(), []);
    // Dismissed, it is listed no more, and a check leaves it dismissed.
    await dismissAlert(`ok:stopped:pageviews:${yesterday}`);
    assert.deepEqual(currentAlerts(), []);
    assert.deepEqual(await checkAlerts({ reason: 'hourly' }), []);
    assert.deepEqual(JSON.parse(ls().getItem('tgl_alerts_ids')).dismissed, [`ok:stopped:pageviews:${yesterday}`]);
    stop();
  });

  it('reads the pages and referrers of the last 7 complete days and the 28 before for movers', async () => {
    state.sites = [{ id: 'ok', siteUrl: 'https://ok.example.test', credentials: 'dTpw' }];
    const win = checkWindows(localToday());
    fakes.respond = (url) => {
      const q = new URL(url).searchParams;
      const recent = q.get('date_from') === win.recent.from && q.get('date_to') === win.recent.to;
      if (url.includes('/overview')) return jsonResponse({ ok: true, data: steadyThenStopped() });
      if (url.includes('/pages')) {
        return jsonResponse({ ok: true, data: { pages: recent
          ? [{ page: '/sale/', views: 400, avg_time: 30 }, { page: '/', views: 200, avg_time: 30 }]
          : [{ page: '/', views: 900, avg_time: 30 }, { page: '/sale/', views: 100, avg_time: 30 }] } });
      }
      return jsonResponse({ ok: true, data: { referrers: [] } });
    };
    const alerts = await checkAlerts({ reason: 'view' });
    assert.deepEqual(alerts.map((a) => a.id).sort(), [`ok:mover:page:${win.recent.from}:/sale/`, `ok:stopped:pageviews:${win.series.date_to}`]);
    const lists = fakes.requests.filter((r) => !r.url.includes('/overview')).map((r) => {
      const q = new URL(r.url).searchParams;
      return [new URL(r.url).pathname.split('/').pop(), q.get('date_from'), q.get('date_to'), q.get('limit')];
    }).sort();
    assert.deepEqual(lists, [
      ['pages', win.before.from, win.before.to, '100'], ['pages', win.recent.from, win.recent.to, '100'],
      ['referrers', win.before.from, win.before.to, '100'], ['referrers', win.recent.from, win.recent.to, '100'],
    ]);
  });
});
