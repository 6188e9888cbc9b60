import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { noteDataAge, forgetDataAge, paintDataAge } from '../src/data-age.js';
import { ageText } from '../src/format.js';
import { readReported, clearCache, apiUrl } from '../src/api.js';
import { state } from '../src/state.js';

test('data age reads in whole minutes, hours and days, live or cached', () => {
  const cases = [
    [0, false, 'Updated just now'],
    [59999, false, 'Updated just now'],
    [-5000, false, 'Updated just now'], // a clock set back never shows a negative age
    [60000, false, 'Updated 1 min ago'],
    [5 * 60000 + 59000, false, 'Updated 5 min ago'],
    [59 * 60000, true, 'Cached 59 min ago'],
    [3 * 3600000 + 60000, true, 'Cached 3 h ago'],
    [24 * 3600000, true, 'Cached 1 d ago'],
  ];
  for (const [age, cached, want] of cases) assert.equal(ageText(age, cached), want, `${age} ${cached}`);
});

test('the line speaks for the figures a view noted, on that view and site only', async () => {
  const fakes = installBrowserFakes();
  // The minute ticker is not under test; a real one would keep the process alive.
  const realInterval = globalThis.setInterval;
  const realNow = Date.now;
  globalThis.setInterval = () => 0;
  try {
    const el = fakes.document.getElementById('tgl-data-age');
    const line = () => (el.hidden ? null : [el.textContent, el.dataset.cached]);
    Object.assign(state, {
      activeId: 's1', siteUrl: 'https://shop.example.test', credentials: 'dTpw', period: '30d',
      view: 'pages', connState: 'online',
    });
    const params = { period: '30d', limit: 100 };
    const site = { id: 's1', siteUrl: 'https://shop.example.test', credentials: 'dTpw' };
    Date.now = () => 1000000;
    fakes.respond = () => jsonResponse({ ok: true, data: { pages: [] } });
    await readReported(site, 'pages', params);
    noteDataAge({ view: 'pages', site: 's1', url: apiUrl(site, 'pages', params) });
    paintDataAge(1000000 + 2 * 60000);
    assert.deepEqual(line(), ['Updated 2 min ago', 'false'], 'live answer, its own time');

    // A refresh read the same figures again: the line takes the new time without a new note.
    clearCache();
    Date.now = () => 1000000 + 5 * 60000;
    await readReported(site, 'pages', params);
    paintDataAge(1000000 + 5 * 60000);
    assert.deepEqual(line(), ['Updated just now', 'false'], 'unchanged refresh');

    state.view = 'export';
    paintDataAge();
    assert.equal(line(), null, 'another view');
    state.view = 'pages';
    paintDataAge(1000000 + 5 * 60000);
    assert.deepEqual(line(), ['Updated just now', 'false'], 'back on the view');

    state.activeId = 's2';
    paintDataAge();
    assert.equal(line(), null, 'another site');
    state.activeId = 's1';

    noteDataAge({ view: 'pages', site: 's1', ts: 1000000, cached: true });
    paintDataAge(1000000 + 3 * 3600000 + 60000);
    assert.deepEqual(line(), ['Cached 3 h ago', 'true'], 'time given outright');

    forgetDataAge();
    assert.equal(line(), null, 'forgotten');
  } finally {
    globalThis.setInterval = realInterval;
    Date.now = realNow;
  }
});
