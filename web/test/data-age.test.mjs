import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ageText } from '../src/views/data-age.js';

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
