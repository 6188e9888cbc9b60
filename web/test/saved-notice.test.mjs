import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { savedNoticeFor, noticeDownload } from '../src/saved-notice.js';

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

test('what a file is follows its notice, also under the name the desktop program gave it', () => {
  assert.deepEqual(savedNoticeFor('started', { name: 'tgl-pageviews-7d.csv' }, 'The file is the site\u2019s own export.'),
    { text: 'Download started: tgl-pageviews-7d.csv. The file is the site\u2019s own export.', openFolder: false, failed: false });

  // The shell's events, heard on the page; the notice's text as shown.
  const fakes = installBrowserFakes();
  const heard = {};
  globalThis.addEventListener = (type, fn) => { heard[type] = fn; };
  const box = fakes.document.getElementById('tgl-saved-notice');
  const text = { textContent: '' };
  box.querySelector = (sel) => (sel.endsWith('-text') ? text : { hidden: false });
  box.classList = { toggle() {} };
  box.matches = () => false;
  globalThis.__DESKTOP_BRIDGE__ = { invoke: async () => null };
  // The notice's own hiding timer never runs here.
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    noticeDownload('tgl-pageviews-7d.csv', 'The file is the site\u2019s own export.');
    noticeDownload('tgl-notes-2025-03-15.json');
    const cases = [
      ['a second file of the name, renamed', 'tgl-download-saved', 'tgl-pageviews-7d (2).csv',
        'Saved tgl-pageviews-7d (2).csv to Downloads. The file is the site\u2019s own export.'],
      ['said once: the next file of that name is another download', 'tgl-download-saved', 'tgl-pageviews-7d.csv',
        'Saved tgl-pageviews-7d.csv to Downloads'],
      ['a file with nothing to add', 'tgl-download-saved', 'tgl-notes-2025-03-15.json', 'Saved tgl-notes-2025-03-15.json to Downloads'],
    ];
    for (const [name, type, saved, want] of cases) {
      heard[type]({ detail: { name: saved } });
      assert.equal(text.textContent, want, name);
    }
  } finally {
    mock.timers.reset();
    delete globalThis.__DESKTOP_BRIDGE__;
  }
});
