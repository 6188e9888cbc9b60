// What a check's new alerts show in each engine: the browser's Notification
// API only once allowed, the desktop program's bridge command otherwise, the
// day each site was notified kept so a later check the same day shows none.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';

const fakes = installBrowserFakes();
const { notifyFresh } = await import('../src/alerts/notify.js');
const { setNotificationsOn } = await import('../src/alerts/prefs.js');
const { state, setAlertStore } = await import('../src/state.js');

const NOW = new Date(2027, 0, 14, 9, 30); // a local morning: the day is 2027-01-14
const STOP = {
  id: 'shop:stopped:pageviews:2027-01-13', siteId: 'shop', kind: 'stopped', date: '2027-01-13', metric: 'pageviews',
  text: 'Pageviews 0 on Wed 13 Jan, usually about 412: tracking may have stopped',
};
const NOTE = { title: 'Shop: tracking may have stopped', body: STOP.text };

// A browser's Notification with the given permission; what it was asked to show.
function browser(permission) {
  const shown = [];
  globalThis.Notification = class {
    static permission = permission;
    constructor(title, options) {
      shown.push({ title, body: options.body, tag: options.tag });
    }
  };
  return shown;
}

beforeEach(() => {
  fakes.storage.clear();
  setAlertStore({});
  state.sites = [{ id: 'shop', label: 'Shop', siteUrl: 'https://shop.example', credentials: 'x' }];
});
afterEach(() => {
  delete globalThis.Notification;
  delete globalThis.__DESKTOP_BRIDGE__;
});

test('in a browser: nothing before the user allowed it, once after, not again that day', async () => {
  const cases = [
    { name: 'not asked yet', permission: 'default', shown: [], stored: null },
    { name: 'refused', permission: 'denied', shown: [], stored: null },
    { name: 'allowed', permission: 'granted', shown: [{ ...NOTE, tag: STOP.id }], stored: { shop: '2027-01-14' } },
  ];
  for (const c of cases) {
    fakes.storage.clear();
    setAlertStore({});
    const shown = browser(c.permission);
    await notifyFresh([STOP], { now: NOW });
    assert.deepEqual(shown, c.shown, c.name);
    const stored = fakes.storage.getItem('tgl_alerts_notified');
    assert.deepEqual(stored && JSON.parse(stored), c.stored, c.name);
  }
  const shown = browser('granted');
  await notifyFresh([{ ...STOP, kind: 'drop', id: 'shop:drop:pageviews:2027-01-12', date: '2027-01-12' }], { now: NOW });
  assert.deepEqual(shown, [], 'the site was notified today already');
});

test('notifications turned off show nothing in either engine', async () => {
  await setNotificationsOn(false);
  const shown = browser('granted');
  const calls = [];
  await notifyFresh([STOP], { now: NOW });
  globalThis.__DESKTOP_BRIDGE__ = { invoke: async (...args) => { calls.push(args); } };
  await notifyFresh([STOP], { now: NOW });
  assert.deepEqual({ shown, calls }, { shown: [], calls: [] });
});

test('in the desktop program: the bridge\'s tgl_notify with the alert a click opens; its refusal shows nothing else', async () => {
  const shown = browser('granted');
  const calls = [];
  globalThis.__DESKTOP_BRIDGE__ = { invoke: async (...args) => { calls.push(args); } };
  await notifyFresh([STOP], { now: NOW });
  assert.deepEqual(calls, [['tgl_notify', { id: STOP.id, ...NOTE }]]);
  assert.deepEqual(shown, []);

  fakes.storage.clear();
  setAlertStore({});
  const warned = [];
  const warn = console.warn;
  console.warn = (...args) => warned.push(args.join(' '));
  globalThis.__DESKTOP_BRIDGE__ = { invoke: async () => { throw 'no session bus: desktop notifications cannot be shown'; } };
  try {
    await notifyFresh([STOP], { now: NOW });
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(warned, ['The desktop notification could not be shown: no session bus: desktop notifications cannot be shown']);
});
