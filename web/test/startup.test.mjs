import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { bindSignOut } from '../../web/src/startup.js';
import { state } from '../../web/src/state.js';
import { startAutoRefresh, stopAutoRefresh, autoRefreshRunning } from '../../web/src/router.js';

const fakes = installBrowserFakes();

test('sign-out forgets the sites, stops the refresh timer and shows the welcome screen', (t) => {
  t.after(stopAutoRefresh);
  localStorage.setItem('tgl_sites', '[{"id":"a","siteUrl":"https://a.test","credentials":"YTpi"}]');
  localStorage.setItem('tgl_active', 'a');
  localStorage.setItem('tgl_recent_sites', '["a"]');
  Object.assign(state, {
    sites: [{ id: 'a', siteUrl: 'https://a.test', credentials: 'YTpi' }],
    activeId: 'a', siteUrl: 'https://a.test', credentials: 'YTpi',
  });
  startAutoRefresh();
  fakes.document.getElementById('tgl-login').hidden = true;
  bindSignOut();
  for (const fn of fakes.document.getElementById('tgl-signout').listeners.click) fn();

  assert.equal(autoRefreshRunning(), false, 'the running timer is cleared');
  assert.deepEqual([state.sites, state.siteUrl, state.credentials], [[], '', '']);
  assert.deepEqual([localStorage.getItem('tgl_sites'), localStorage.getItem('tgl_active')], [null, null]);
  assert.equal(localStorage.getItem('tgl_recent_sites'), null, 'the sites used last are forgotten');
  assert.equal(fakes.document.getElementById('tgl-login').hidden, false);
});
