import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { _holdPassphrase } from '../../web/src/vault/seal.js';
import { _decryptString } from '../../web/src/vault/crypto.js';
import { state } from '../../web/src/state.js';
import {
  isNoteDate, noteProblem, checkNote, mergeNotes, readNotesFile, notesOf, periodNotes, saveNote,
  deleteNote, importNotes, notesFile, digestNoteLines, NotesFileError, shownNoteText,
} from '../../web/src/notes.js';

installBrowserFakes();
const ls = () => globalThis.localStorage;

function reset() {
  ls().clear();
  state.notes = {};
  state.sites = [];
  _holdPassphrase(null);
}

describe('note checks', () => {
  it('takes real calendar days only', () => {
    const cases = [
      ['2024-05-02', true],
      ['2024-02-29', true],
      ['2023-02-29', false],
      ['2025-02-30', false],
      ['2024-13-01', false],
      ['2024-5-2', false],
      [' 2024-05-02', false],
      ['', false],
      [20240502, false],
    ];
    for (const [date, want] of cases) assert.equal(isNoteDate(date), want, String(date));
  });

  it('counts the 280 characters as people see them', () => {
    const cases = [
      ['one character', 'a', ''],
      ['280 letters', 'a'.repeat(280), ''],
      ['281 letters', 'a'.repeat(281), 'A note holds at most 280 characters.'],
      // 280 emoji are 560 UTF-16 units and still 280 characters.
      ['280 emoji', '\u{1F4C8}'.repeat(280), ''],
      ['281 emoji', '\u{1F4C8}'.repeat(281), 'A note holds at most 280 characters.'],
      ['280 letters between spaces', '  ' + 'a'.repeat(280) + '  ', ''],
      ['spaces only', '   ', 'Write the note first.'],
      ['not text', 42, 'Write the note first.'],
    ];
    for (const [name, text, want] of cases) assert.equal(noteProblem('2024-05-02', text), want, name);
    assert.equal(noteProblem('2024-02-30', 'x'), 'Choose a day for the note.');
  });

  it('keeps a note as the app writes it and nothing else', () => {
    const cases = [
      ['a note', { id: 'n1', date: '2024-05-02', text: ' Sale ' }, { id: 'n1', date: '2024-05-02', text: 'Sale' }],
      ['extra fields dropped', { id: 'n1', date: '2024-05-02', text: 'x', html: '<b>' }, { id: 'n1', date: '2024-05-02', text: 'x' }],
      ['no id', { date: '2024-05-02', text: 'x' }, null],
      ['id with markup', { id: '<img>', date: '2024-05-02', text: 'x' }, null],
      ['bad day', { id: 'n1', date: '2024-02-31', text: 'x' }, null],
      ['an array', ['n1', '2024-05-02', 'x'], null],
      ['null', null, null],
    ];
    for (const [name, raw, want] of cases) assert.deepEqual(checkNote(raw), want, name);
  });
});

describe('merging by id', () => {
  it('replaces notes with the same id, adds the others, keeps day order', () => {
    const mine = [
      { id: 'a', date: '2024-05-02', text: 'Newsletter sent' },
      { id: 'b', date: '2024-05-09', text: 'Price change' },
    ];
    const theirs = [
      { id: 'b', date: '2024-05-10', text: 'Price change (moved)' },
      { id: 'c', date: '2024-05-01', text: 'Launch' },
    ];
    assert.deepEqual(mergeNotes(mine, theirs), [
      { id: 'c', date: '2024-05-01', text: 'Launch' },
      { id: 'a', date: '2024-05-02', text: 'Newsletter sent' },
      { id: 'b', date: '2024-05-10', text: 'Price change (moved)' },
    ]);
  });
});

describe('notes file', () => {
  const good = (notes) => JSON.stringify({
    kind: 'tallyglass-notes', version: 1,
    sites: [{ id: 's1', siteUrl: 'https://shop.example', notes }],
  });

  it('refuses what is not a whole, well-formed notes file', () => {
    const cases = [
      ['not JSON', '{"kind":', /not JSON/],
      ['another JSON file', '[1,2,3]', /not a notes file exported by Tallyglass/],
      ['wrong version', JSON.stringify({ kind: 'tallyglass-notes', version: 2, sites: [] }), /not a notes file/],
      ['a site without notes list', JSON.stringify({ kind: 'tallyglass-notes', version: 1, sites: [{ id: 's1', siteUrl: 'x' }] }), /site 1 is not described/],
      ['a bad day', good([{ id: 'a', date: '2024-05-02', text: 'ok' }, { id: 'b', date: '2024-02-30', text: 'x' }]), /note 2 of site 1 is malformed/],
      ['an over-long text', good([{ id: 'a', date: '2024-05-02', text: 'a'.repeat(281) }]), /note 1 of site 1 is malformed/],
      ['over the size ceiling', ' '.repeat(2 * 1024 * 1024 + 1), /larger than a notes file can be/],
      ['too many notes for a site', good(Array.from({ length: 1001 }, (_, i) => ({ id: 'n' + i, date: '2024-05-02', text: 'x' }))), /more notes than a site can keep/],
    ];
    for (const [name, text, message] of cases) {
      assert.throws(() => readNotesFile(text), (err) => err instanceof NotesFileError && message.test(err.message), name);
    }
  });

  it('reads a good file into sites and checked notes', () => {
    assert.deepEqual(readNotesFile(good([{ id: 'a', date: '2024-05-02', text: 'Newsletter sent' }])), [
      { id: 's1', siteUrl: 'https://shop.example', notes: [{ id: 'a', date: '2024-05-02', text: 'Newsletter sent' }] },
    ]);
  });
});

describe('the store', () => {
  beforeEach(reset);

  it('writes plain JSON without a passphrase and reads it back by period', async () => {
    await saveNote('s1', { date: '2024-05-02', text: 'Newsletter sent' });
    await saveNote('s1', { date: '2024-04-20', text: 'Before the period' });
    const stored = JSON.parse(ls().getItem('tgl_notes_s1'));
    assert.deepEqual(stored.map((n) => [n.date, n.text]), [['2024-04-20', 'Before the period'], ['2024-05-02', 'Newsletter sent']]);
    state.notes = {};
    const labels = ['2024-05-01', '2024-05-02', '2024-05-03'];
    assert.deepEqual(periodNotes('s1', labels, { period: '30d' }, '2024-05-03').map((n) => n.text), ['Newsletter sent']);
    // Without daily labels: the period key's days up to today.
    assert.deepEqual(periodNotes('s1', null, { period: '7d' }, '2024-05-03').map((n) => n.date), ['2024-05-02']);
    assert.deepEqual(periodNotes('s1', null, { period: 'custom', from: '2024-04-01', to: '2024-04-30' }, '2024-05-03').map((n) => n.date), ['2024-04-20']);
  });

  it('edits and deletes by id', async () => {
    const note = await saveNote('s1', { date: '2024-05-02', text: 'Newsletter' });
    await saveNote('s1', { id: note.id, date: '2024-05-03', text: 'Newsletter sent' });
    assert.deepEqual(notesOf('s1'), [{ id: note.id, date: '2024-05-03', text: 'Newsletter sent' }]);
    await deleteNote('s1', note.id);
    assert.deepEqual(notesOf('s1'), []);
    await assert.rejects(saveNote('s1', { date: '2024-05-02', text: 'a'.repeat(281) }), /at most 280 characters/);
  });

  it('seals with a held passphrase and never writes plain text over vault text', async () => {
    _holdPassphrase('correct horse');
    await saveNote('s1', { date: '2024-05-02', text: 'Newsletter sent' });
    const vault = ls().getItem('tgl_notes_s1');
    assert.doesNotMatch(vault, /Newsletter/);
    const opened = JSON.parse(await _decryptString(vault, 'correct horse'));
    assert.deepEqual(opened.map((n) => n.text), ['Newsletter sent']);
    // Another page without the passphrase reads none and may not write.
    _holdPassphrase(null);
    state.notes = {};
    assert.deepEqual(notesOf('s1'), []);
    await assert.rejects(saveNote('s1', { date: '2024-05-03', text: 'plain' }), /locked/);
    assert.equal(ls().getItem('tgl_notes_s1'), vault);
  });

  it('leaves out stored entries that are not notes', () => {
    ls().setItem('tgl_notes_s1', JSON.stringify([
      { id: 'a', date: '2024-05-02', text: 'kept' }, { id: 'b', date: 'soon', text: 'x' }, 'junk',
    ]));
    assert.deepEqual(notesOf('s1').map((n) => n.id), ['a']);
  });

  it('imports by site id, else address; a malformed file changes nothing', async () => {
    const sites = [{ id: 's1', siteUrl: 'https://shop.example' }, { id: 'local2', siteUrl: 'https://blog.example' }];
    await saveNote('s1', { id: 'keep', date: '2024-05-01', text: 'Mine' });
    const before = ls().getItem('tgl_notes_s1');
    const bad = JSON.stringify({ kind: 'tallyglass-notes', version: 1, sites: [
      { id: 's1', siteUrl: 'https://shop.example', notes: [{ id: 'x', date: '2024-05-02', text: 'fine' }] },
      { id: 'far', siteUrl: 'https://blog.example/', notes: [{ id: 'y', date: 'yesterday', text: 'bad' }] },
    ] });
    await assert.rejects(importNotes(bad, sites), NotesFileError);
    assert.equal(ls().getItem('tgl_notes_s1'), before);
    assert.equal(ls().getItem('tgl_notes_local2'), null);

    const file = JSON.stringify({ kind: 'tallyglass-notes', version: 1, sites: [
      { id: 's1', siteUrl: 'https://elsewhere.example', notes: [{ id: 'keep', date: '2024-05-01', text: 'Theirs' }, { id: 'x', date: '2024-05-02', text: 'New' }] },
      { id: 'far', siteUrl: 'https://BLOG.example/', notes: [{ id: 'y', date: '2024-05-03', text: 'Blog post' }] },
      { id: 'gone', siteUrl: 'https://gone.example', notes: [{ id: 'z', date: '2024-05-04', text: 'Nowhere' }] },
    ] });
    assert.deepEqual(await importNotes(file, sites), { notes: 3, sites: 2, skipped: 1, fresh: 2, updated: 1, known: 0 });
    assert.deepEqual(JSON.parse(ls().getItem('tgl_notes_s1')).map((n) => [n.id, n.text]), [['keep', 'Theirs'], ['x', 'New']]);
    assert.deepEqual(JSON.parse(ls().getItem('tgl_notes_local2')).map((n) => n.text), ['Blog post']);
  });

  it('exports every site with notes, and the export imports again', async () => {
    const sites = [{ id: 's1', siteUrl: 'https://shop.example' }, { id: 's2', siteUrl: 'https://blog.example' }];
    await saveNote('s1', { id: 'a', date: '2024-05-02', text: 'Newsletter sent' });
    const text = notesFile(sites);
    assert.deepEqual(JSON.parse(text), { kind: 'tallyglass-notes', version: 1, sites: [
      { id: 's1', siteUrl: 'https://shop.example', notes: [{ id: 'a', date: '2024-05-02', text: 'Newsletter sent' }] },
    ] });
    reset();
    assert.deepEqual(await importNotes(text, sites), { notes: 1, sites: 1, skipped: 0, fresh: 1, updated: 0, known: 0 });
    assert.deepEqual(notesOf('s1').map((n) => n.text), ['Newsletter sent']);
    // The same file again brings nothing new, and says so.
    assert.deepEqual(await importNotes(text, sites), { notes: 1, sites: 1, skipped: 0, fresh: 0, updated: 0, known: 1 });
    assert.deepEqual(notesOf('s1').map((n) => n.text), ['Newsletter sent']);
  });
});

describe('the period\'s notes', () => {
  beforeEach(reset);

  // One note a day around the week 9–15 Mar 2025, today the 15th.
  const DAYS = ['2025-03-08', '2025-03-09', '2025-03-12', '2025-03-15', '2025-03-16'];
  const week = (from, to) => {
    const out = [];
    for (let d = new Date(from + 'T00:00:00Z'); d <= new Date(to + 'T00:00:00Z'); d.setUTCDate(d.getUTCDate() + 1)) {
      out.push(d.toISOString().slice(0, 10));
    }
    return out;
  };

  it('holds the first and the last day (today) and nothing outside', () => {
    state.notes = { s1: DAYS.map((date, i) => ({ id: 'n' + i, date, text: 'On ' + date })) };
    const cases = [
      ['7 days up to today, from the period key', null, { period: '7d' }, ['2025-03-09', '2025-03-12', '2025-03-15']],
      ['the answer\'s daily labels', week('2025-03-09', '2025-03-15'), { period: '7d' }, ['2025-03-09', '2025-03-12', '2025-03-15']],
      ['labels of one day, the last', ['2025-03-15'], { period: '7d' }, ['2025-03-15']],
      ['labels of one day, the first', ['2025-03-09'], { period: '7d' }, ['2025-03-09']],
      ['a custom range ending on a note\'s day', null, { period: 'custom', from: '2025-03-12', to: '2025-03-16' }, ['2025-03-12', '2025-03-15', '2025-03-16']],
      ['a custom range between notes', null, { period: 'custom', from: '2025-03-10', to: '2025-03-11' }, []],
      ['this month up to today', null, { period: 'thismonth' }, ['2025-03-08', '2025-03-09', '2025-03-12', '2025-03-15']],
    ];
    for (const [name, labels, range, want] of cases) {
      assert.deepEqual(periodNotes('s1', labels, range, '2025-03-15').map((n) => n.date), want, name);
    }
  });
});

describe('notes with direction controls', () => {
  beforeEach(reset);

  // Each control that reorders text: embeddings, overrides, isolates, marks.
  const CONTROLS = ['\u202a', '\u202b', '\u202c', '\u202d', '\u202e', '\u2066', '\u2067', '\u2068', '\u2069', '\u200e', '\u200f', '\u061c'];

  it('are shown without them, and nothing else of the text changes', () => {
    const cases = [
      ['a right-to-left override', 'Sale \u202eelas\u202c ends', 'Sale elas ends'],
      ['an isolate around an address', 'See \u2067shop.example\u2069 now', 'See shop.example now'],
      ['marks only', '\u200f\u200e\u061c', ''],
      ['Hebrew and Arabic letters stay', '\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627', '\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627'],
      ['the characters next to the ranges stay', '\u2029\u2065\u206a\u200d\u061b', '\u2029\u2065\u206a\u200d\u061b'],
      ['every control', 'a' + CONTROLS.join('') + 'b', 'ab'],
    ];
    for (const [name, text, want] of cases) assert.equal(shownNoteText(text), want, name);
  });

  it('keep them stored and imported, and show the period\'s notes without them', async () => {
    const file = JSON.stringify({ kind: 'tallyglass-notes', version: 1, sites: [
      { id: 's1', siteUrl: 'https://shop.example', notes: [{ id: 'x', date: '2025-03-12', text: 'Price \u202e99\u202c cut' }] },
    ] });
    await importNotes(file, [{ id: 's1', siteUrl: 'https://shop.example' }]);
    assert.equal(JSON.parse(ls().getItem('tgl_notes_s1'))[0].text, 'Price \u202e99\u202c cut');
    assert.deepEqual(periodNotes('s1', ['2025-03-12'], { period: '30d' }, '2025-03-15').map((n) => n.text), ['Price 99 cut']);
    // A note typed here is saved as it is shown; one of controls alone is none.
    await saveNote('s1', { id: 'y', date: '2025-03-12', text: '\u2067Launch\u2069' });
    assert.equal(notesOf('s1').find((n) => n.id === 'y').text, 'Launch');
    await assert.rejects(saveNote('s1', { date: '2025-03-12', text: '\u202e\u202c' }), /Write the note first/);
  });
});

describe('notes for the assistant', () => {
  it('date-first lines within the ceiling, earliest first', () => {
    const notes = [
      { id: 'b', date: '2024-05-09', text: 'Price change' },
      { id: 'a', date: '2024-05-02', text: 'Newsletter sent' },
    ];
    assert.deepEqual(digestNoteLines(notes), ['2024-05-02: Newsletter sent', '2024-05-09: Price change']);
    const many = Array.from({ length: 20 }, (_, i) => ({ id: 'n' + i, date: '2024-05-' + String(i + 1).padStart(2, '0'), text: 'x'.repeat(280) }));
    // 292 characters a line: thirteen fit in 4,000.
    assert.equal(digestNoteLines(many).length, 13);
    assert.equal(digestNoteLines(many).at(-1).slice(0, 12), '2024-05-13: ');
  });
});
