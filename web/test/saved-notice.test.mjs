import { test } from 'node:test';
import assert from 'node:assert/strict';
import { savedNoticeFor } from '../src/views/saved-notice.js';

test('a download report becomes its notice, and a report of the wrong shape none', () => {
  const rows = [
    ['browser start', 'started', { name: 'tgl-pageviews-30d.csv' },
      { text: 'Download started: tgl-pageviews-30d.csv', openFolder: false, failed: false }],
    ['saved under the shell\'s own name', 'saved', { name: 'tgl-sites-7d (1).csv' },
      { text: 'Saved tgl-sites-7d (1).csv to Downloads', openFolder: true, failed: false }],
    ['failed', 'failed', { name: 'tgl-clicks-custom.json' },
      { text: 'Could not save tgl-clicks-custom.json', openFolder: false, failed: true }],
    ['markup stays text', 'saved', { name: '<img src=x onerror=alert(1)>.csv' },
      { text: 'Saved <img src=x onerror=alert(1)>.csv to Downloads', openFolder: true, failed: false }],
    ['no detail', 'saved', null, null],
    ['a bare string', 'saved', 'a.csv', null],
    ['name not a string', 'saved', { name: 42 }, null],
    ['empty name', 'saved', { name: '' }, null],
    ['a path, not a name', 'saved', { name: '/home/me/Downloads/a.csv' }, null],
    ['a control character', 'failed', { name: 'a\nb.csv' }, null],
    ['overlong name', 'saved', { name: 'a'.repeat(256) }, null],
    ['unknown kind', 'opened', { name: 'a.csv' }, null],
  ];
  for (const [name, kind, detail, want] of rows) assert.deepEqual(savedNoticeFor(kind, detail), want, name);
});
