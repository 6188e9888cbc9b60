// Dated notes per site ("why was the 12th different?"), kept under
// tgl_notes_<site id> as a JSON array of {id, date, text}, written as the site
// list is: vault text while a passphrase is held, plain JSON otherwise, never
// plain text over vault text. The checks and the merge are pure; the store
// keeps what it read in state.notes (decrypted there at unlock).
import { state, KEYS, storeGet, storeSet, isEncrypted, setNotes, holdNotes } from './state.js';
import { sealFor } from './vault/seal.js';
import { localToday, rangeWindow } from './period.js';
import { uid, normaliseUrl } from './sites/records.js';
import { t } from './i18n.js';

export const NOTE_MAX_CHARS = 280;
// Per site: a note a day for well over a year, and far below what local
// storage holds (~330 bytes a note).
const MAX_NOTES = 1000;
// An imported file: every note of many sites, and nothing like a whole disk.
export const NOTES_FILE_MAX_CHARS = 2 * 1024 * 1024;
const NOTES_FILE_MAX_NOTES = 20000;
const NOTES_FILE_KIND = 'tallyglass-notes';
const ID_SHAPE = /^[A-Za-z0-9_-]{1,64}$/;
const DAY_SHAPE = /^\d{4}-\d{2}-\d{2}$/;

// Characters that reorder the text around them: embeddings and overrides,
// isolates, and the direction marks. A note is shown without them (and in
// an isolate of its own where it is markup), so no note can make its date,
// another note or the page's words read backwards. Stored and imported
// notes keep them; a note typed here is saved without them.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

export function shownNoteText(text) {
  return String(text).replace(BIDI_CONTROLS, '');
}

// A real calendar day written YYYY-MM-DD ("2025-02-30" is not one).
export function isNoteDate(text) {
  if (typeof text !== 'string' || !DAY_SHAPE.test(text)) return false;
  const ms = Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10));
  return new Date(ms).toISOString().slice(0, 10) === text;
}

// What is wrong with a note's date and text, in the user's words; '' when nothing.
// Characters are counted as people see them (code points), not UTF-16 units.
export function noteProblem(date, text) {
  if (!isNoteDate(date)) return t('notes.problem.noDay');
  if (typeof text !== 'string' || text.trim() === '') return t('notes.problem.noText');
  if ([...text.trim()].length > NOTE_MAX_CHARS) return t('notes.problem.tooLong', { max: NOTE_MAX_CHARS });
  return '';
}

// A stored or imported note as the app keeps it, or null when it is not one.
export function checkNote(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  if (typeof raw.id !== 'string' || !ID_SHAPE.test(raw.id)) return null;
  if (noteProblem(raw.date, raw.text)) return null;
  return { id: raw.id, date: raw.date, text: raw.text.trim() };
}

// By day; notes of one day keep their order.
function sortNotes(notes) {
  return notes.slice().sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

function notesBetween(notes, from, to) {
  return sortNotes(notes.filter((n) => n.date >= from && n.date <= to));
}

// Incoming notes replace the ones with their id and join the others.
export function mergeNotes(existing, incoming) {
  const byId = new Map(existing.map((n) => [n.id, n]));
  for (const note of incoming) byId.set(note.id, note);
  return sortNotes([...byId.values()]);
}

// A stored list as text: plain JSON, with anything that is not a note left out.
function parseStoredNotes(raw) {
  let list;
  try {
    list = JSON.parse(raw);
  } catch {
    return [];
  }
  return Array.isArray(list) ? list.map(checkNote).filter(Boolean).slice(0, MAX_NOTES) : [];
}


// ---- The store -------------------------------------------------------------

function held() {
  if (!state.notes || typeof state.notes !== 'object') setNotes({});
  return state.notes;
}

// A site's notes, by day. Vault text this page has not opened reads as none.
export function notesOf(siteId) {
  const notes = held();
  if (Object.prototype.hasOwnProperty.call(notes, siteId)) {
    const list = notes[siteId];
    return Array.isArray(list) ? sortNotes(list.map(checkNote).filter(Boolean)) : [];
  }
  const raw = storeGet(KEYS.notes + siteId);
  if (raw == null || isEncrypted(raw)) return [];
  const list = parseStoredNotes(raw);
  notes[siteId] = list;
  return sortNotes(list);
}

// The notes of the days an answer covers (its daily labels, as the previous-
// period comparison reads them), else of the period's days from today, as
// they are shown (the list, the chart, the report, All Sites, the assistant).
export function periodNotes(siteId, labels, range, today) {
  const win = rangeWindow(range, Array.isArray(labels) ? labels : null, today);
  if (!win) return [];
  return notesBetween(notesOf(siteId), win.from, win.to).map((n) => ({ ...n, text: shownNoteText(n.text) }));
}

async function writeNotes(siteId, list) {
  const sorted = sortNotes(list);
  const key = KEYS.notes + siteId;
  storeSet(key, await sealFor(key, JSON.stringify(sorted)));
  holdNotes(siteId, sorted);
  return sorted;
}

// Adds a note, or changes the one with `id`. Rejects with the user's reason.
export async function saveNote(siteId, { id = '', date, text: typed }) {
  const text = typeof typed === 'string' ? shownNoteText(typed) : typed;
  const problem = noteProblem(date, text);
  if (problem) throw new Error(problem);
  const list = notesOf(siteId);
  const note = { id: id || uid().replace(/[^A-Za-z0-9_-]/g, ''), date, text: text.trim() };
  const at = list.findIndex((n) => n.id === note.id);
  if (at < 0 && list.length >= MAX_NOTES) throw new Error(t('notes.siteFull', { max: MAX_NOTES }));
  if (at < 0) list.push(note);
  else list[at] = note;
  await writeNotes(siteId, list);
  return note;
}

export async function deleteNote(siteId, id) {
  await writeNotes(siteId, notesOf(siteId).filter((n) => n.id !== id));
}

// ---- Moving notes to another computer ----------------------------------------

export class NotesFileError extends Error {
  constructor(message) {
    super(message);
    this.name = 'NotesFileError';
  }
}

// Every site's notes as one file. Sites are named by id and address, since a
// site connected on another computer has an id of its own there.
export function notesFile(sites) {
  const entries = sites.map((s) => ({ id: s.id, siteUrl: s.siteUrl, notes: notesOf(s.id) }))
    .filter((e) => e.notes.length);
  return JSON.stringify({ kind: NOTES_FILE_KIND, version: 1, sites: entries }, null, 2);
}

export function notesFileName(today = localToday()) {
  return 'tgl-notes-' + today + '.json';
}

// Why a file was refused, as a whole sentence of the catalogue.
const refused = (key, params) => new NotesFileError(t(key, params));

// A notes file read and checked whole: [{id, siteUrl, notes}]. Anything
// malformed refuses the file, so an import is all or nothing.
export function readNotesFile(text) {
  if (typeof text !== 'string') throw refused('notes.file.unreadable');
  if (text.length > NOTES_FILE_MAX_CHARS) throw refused('notes.file.tooLarge');
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    throw refused('notes.file.notJson');
  }
  if (!doc || typeof doc !== 'object' || doc.kind !== NOTES_FILE_KIND || doc.version !== 1 || !Array.isArray(doc.sites)) {
    throw refused('notes.file.notNotesFile');
  }
  let count = 0;
  return doc.sites.map((entry, s) => {
    if (!entry || typeof entry !== 'object' || typeof entry.id !== 'string' || typeof entry.siteUrl !== 'string' ||
        !Array.isArray(entry.notes)) {
      throw refused('notes.file.badSite', { site: s + 1 });
    }
    count += entry.notes.length;
    if (count > NOTES_FILE_MAX_NOTES || entry.notes.length > MAX_NOTES) throw refused('notes.file.tooManyNotes');
    const notes = entry.notes.map((raw, n) => {
      const note = checkNote(raw);
      if (!note) throw refused('notes.file.badNote', { note: n + 1, site: s + 1, max: NOTE_MAX_CHARS });
      return note;
    });
    return { id: entry.id, siteUrl: entry.siteUrl, notes };
  });
}

// Which connected site an imported entry belongs to: the same id, else the same address.
function matchSite(entry, sites) {
  return sites.find((s) => s.id === entry.id) ||
    sites.find((s) => normaliseUrl(s.siteUrl) === normaliseUrl(entry.siteUrl)) || null;
}

// Merges a notes file into the connected sites' notes by note id. Nothing is
// written unless the whole file is good. Resolves to {notes, sites, skipped,
// fresh, updated, known}: the notes taken, the sites they went to, the entries
// of sites not connected here; of the notes taken, those with an id not held
// yet, those whose id is held with another day or text, and those held as they are.
export async function importNotes(text, sites) {
  const entries = readNotesFile(text);
  const plan = new Map();
  let skipped = 0;
  let taken = 0;
  let fresh = 0;
  let updated = 0;
  let known = 0;
  for (const entry of entries) {
    const site = matchSite(entry, sites);
    if (!site) {
      skipped++;
      continue;
    }
    const current = plan.get(site.id) || notesOf(site.id);
    const held = new Map(current.map((n) => [n.id, n]));
    for (const note of entry.notes) {
      const had = held.get(note.id);
      if (!had) fresh++;
      else if (had.date !== note.date || had.text !== note.text) updated++;
      else known++;
      held.set(note.id, note);
    }
    const merged = mergeNotes(current, entry.notes);
    if (merged.length > MAX_NOTES) throw refused('notes.file.mergedTooMany', { max: MAX_NOTES });
    plan.set(site.id, merged);
    taken += entry.notes.length;
  }
  for (const [siteId, list] of plan) await writeNotes(siteId, list);
  return { notes: taken, sites: plan.size, skipped, fresh, updated, known };
}

// ---- For the assistant ---------------------------------------------------------

// At most this much note text goes with a question: a provider bills each character.
const DIGEST_NOTES_MAX_CHARS = 4000;

// The notes as "YYYY-MM-DD: text" lines within the ceiling, earliest first.
export function digestNoteLines(notes) {
  const lines = [];
  let used = 0;
  for (const n of sortNotes(notes)) {
    const line = n.date + ': ' + n.text;
    if (used + line.length > DIGEST_NOTES_MAX_CHARS) break;
    lines.push(line);
    used += line.length;
  }
  return lines;
}
