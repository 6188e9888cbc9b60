import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { bindSignOut } from '../../web/src/startup.js';
import { state } from '../../web/src/state.js';

const fakes = installBrowserFakes();

test('sign-out forgets the sites, stops the refresh timer and shows the welcome screen', (t) => {
  const cleared = [];
  const clearInterval = globalThis.clearInterval;
  globalThis.clearInterval = (id) => { cleared.push(id); clearInterval(id); };
  const timer = setInterval(() => {}, 60000);
  t.after(() => {
    globalThis.clearInterval = clearInterval;
    clearInterval(timer);
    state.refreshTimer = null;
  });
  localStorage.setItem('tgl_sites', '[{"id":"a","siteUrl":"https://a.test","credentials":"YTpi"}]');
  localStorage.setItem('tgl_active', 'a');
  localStorage.setItem('tgl_recent_sites', '["a"]');
  Object.assign(state, {
    sites: [{ id: 'a', siteUrl: 'https://a.test', credentials: 'YTpi' }],
    activeId: 'a', siteUrl: 'https://a.test', credentials: 'YTpi', refreshTimer: timer,
  });
  fakes.document.getElementById('tgl-login').hidden = true;
  bindSignOut();
  for (const fn of fakes.document.getElementById('tgl-signout').listeners.click) fn();

  assert.deepEqual(cleared, [timer], 'the running timer is cleared');
  assert.equal(state.refreshTimer, null);
  assert.deepEqual([state.sites, state.siteUrl, state.credentials], [[], '', '']);
  assert.deepEqual([localStorage.getItem('tgl_sites'), localStorage.getItem('tgl_active')], [null, null]);
  assert.equal(localStorage.getItem('tgl_recent_sites'), null, 'the sites used last are forgotten');
  assert.equal(fakes.document.getElementById('tgl-login').hidden, false);
});
