import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { ageText, noteDataAge, noteDataAgeAt, forgetDataAge, paintDataAge } from '../src/views/data-age.js';
import { apiGet, clearCache } from '../src/api.js';
import { handleApiError } from '../src/read-errors.js';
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

test('the line speaks for the figures a view noted, and hides once they gave way to an error', async () => {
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
    Date.now = () => 1000000;
    fakes.respond = () => jsonResponse({ ok: true, data: { pages: [] } });
    await apiGet('pages', params);
    noteDataAge('pages', params);
    paintDataAge(1000000 + 2 * 60000);
    assert.deepEqual(line(), ['Updated 2 min ago', 'false'], 'live answer, its own time');

    // A refresh read the same figures again: the line takes the new time without a new note.
    clearCache();
    Date.now = () => 1000000 + 5 * 60000;
    await apiGet('pages', params);
    paintDataAge(1000000 + 5 * 60000);
    assert.deepEqual(line(), ['Updated just now', 'false'], 'unchanged refresh');

    state.view = 'export';
    paintDataAge();
    assert.equal(line(), null, 'another view');
    state.view = 'pages';
    paintDataAge(1000000 + 5 * 60000);
    assert.deepEqual(line(), ['Updated just now', 'false'], 'back on the view');

    handleApiError(new Error('HTTP 500'), { innerHTML: '' });
    assert.equal(line(), null, 'figures replaced by an error');

    noteDataAgeAt(1000000, true);
    paintDataAge(1000000 + 3 * 3600000 + 60000);
    assert.deepEqual(line(), ['Cached 3 h ago', 'true'], 'time given outright');

    forgetDataAge();
    assert.equal(line(), null, 'forgotten');
  } finally {
    globalThis.setInterval = realInterval;
    Date.now = realNow;
  }
});
