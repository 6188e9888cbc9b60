// The overview's notes: the "Add note" control and its small form, the
// period's notes listed under the chart with edit and delete, the markers on
// the daily chart, and a click on a day opening the form for that day.
import { state } from '../state.js';
import { esc } from '../format.js';
import { setChartNotes, onChartDayClick } from '../charts.js';
import { requestView } from '../view-requests.js';
import { periodNotes, saveNote, deleteNote, noteProblem, NOTE_MAX_CHARS } from '../notes.js';

function localToday(now = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  return now.getFullYear() + '-' + pad(now.getMonth() + 1) + '-' + pad(now.getDate());
}

// The card under the overview chart; the list is filled by bindNotesCard.
export function notesCardHtml() {
  return '<div class="tgl-chart-card tgl-notes-card tgl-mt-20">' +
    '<div class="tgl-notes-head"><h3 id="tgl-notes-title">Notes</h3>' +
    '<button type="button" id="tgl-note-add" class="tgl-btn tgl-btn-ghost">Add note</button></div>' +
    '<div id="tgl-note-form" class="tgl-note-form" hidden>' +
    '<label class="tgl-filter-label" for="tgl-note-date">Day</label>' +
    '<input type="date" id="tgl-note-date">' +
    '<label class="tgl-filter-label" for="tgl-note-text">Note</label>' +
    '<input type="text" id="tgl-note-text" placeholder="What happened that day?" autocomplete="off"' +
    ' aria-describedby="tgl-note-error" data-max-chars="' + NOTE_MAX_CHARS + '">' +
    '<button type="button" id="tgl-note-save" class="tgl-btn tgl-btn-primary">Save</button>' +
    '<button type="button" id="tgl-note-cancel" class="tgl-btn-ghost">Cancel</button>' +
    '<p id="tgl-note-error" class="tgl-field-hint tgl-note-error" role="alert"></p>' +
    '</div>' +
    '<ul id="tgl-notes" class="tgl-notes-list" aria-labelledby="tgl-notes-title"></ul>' +
    '</div>';
}

// The list's markup: each note escaped, with its edit and delete buttons.
function notesListHtml(notes) {
  if (!notes.length) return '<li class="tgl-notes-empty tgl-field-hint">No notes for this period.</li>';
  return notes.map((n) => '<li class="tgl-note" data-note-id="' + esc(n.id) + '">' +
    '<span class="tgl-note-date">' + esc(n.date) + '</span> ' +
    '<span class="tgl-note-text">' + esc(n.text) + '</span>' +
    '<button type="button" class="tgl-btn-ghost tgl-note-edit" aria-label="Edit note of ' + esc(n.date) + '">Edit</button>' +
    '<button type="button" class="tgl-btn-ghost tgl-note-delete" aria-label="Delete note of ' + esc(n.date) + '">Delete</button>' +
    '</li>').join('');
}

// The palette's "Add note": on the overview the form opens at once, from
// elsewhere once the overview is drawn.
let formWanted = false;

// An open form outlives the overview's periodic redraw: what was typed is
// put back into the new form (the router gives focus and caret back).
let draft = null;

export function requestNoteForm() {
  const add = document.getElementById('tgl-note-add');
  if (add && add.isConnected && !add.closest('[hidden]')) {
    add.click();
    return;
  }
  formWanted = true;
  requestView('overview');
}

// labels: the answer's daily labels (the days the notes belong to);
// chartId: the daily chart that shows them.
export function bindNotesCard(container, { labels, chartId }) {
  const siteId = state.activeId;
  const q = (id) => container.querySelector('#' + id);
  const form = q('tgl-note-form');
  const date = q('tgl-note-date');
  const text = q('tgl-note-text');
  const error = q('tgl-note-error');
  const list = q('tgl-notes');
  const add = q('tgl-note-add');
  if (!form || !list) return;
  let editing = '';

  const paint = () => {
    const notes = periodNotes(siteId, labels);
    list.innerHTML = notesListHtml(notes);
    setChartNotes(chartId, notes);
  };
  const keepDraft = () => {
    draft = { siteId, editing, date: date.value, text: text.value };
  };
  const open = (day, note = null, focus = true) => {
    editing = note ? note.id : '';
    date.value = note ? note.date : day || localToday();
    text.value = note ? note.text : '';
    error.textContent = '';
    form.hidden = false;
    keepDraft();
    if (focus) text.focus();
  };
  const close = () => {
    form.hidden = true;
    draft = null;
    editing = '';
    error.textContent = '';
    if (add) add.focus();
  };
  const save = async () => {
    const problem = noteProblem(date.value, text.value);
    if (problem) {
      error.textContent = problem;
      return;
    }
    try {
      await saveNote(siteId, { id: editing, date: date.value, text: text.value });
    } catch (err) {
      error.textContent = err && err.message ? err.message : 'The note could not be saved.';
      return;
    }
    close();
    paint();
  };

  add.addEventListener('click', () => open(''));
  form.addEventListener('input', keepDraft);
  q('tgl-note-save').addEventListener('click', save);
  q('tgl-note-cancel').addEventListener('click', close);
  form.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    if (ev.key === 'Enter' && ev.target instanceof HTMLInputElement) {
      ev.preventDefault();
      save();
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      close();
    }
  });
  list.addEventListener('click', async (ev) => {
    const button = ev.target instanceof Element && ev.target.closest('button');
    const item = button && button.closest('.tgl-note');
    if (!item) return;
    const note = periodNotes(siteId, labels).find((n) => n.id === item.dataset.noteId);
    if (!note) return;
    if (button.classList.contains('tgl-note-edit')) {
      open('', note);
    } else if (button.classList.contains('tgl-note-delete')) {
      if (!window.confirm('Delete the note of ' + note.date + '?')) return;
      try {
        await deleteNote(siteId, note.id);
      } catch (err) {
        error.textContent = err && err.message ? err.message : 'The note could not be deleted.';
        return;
      }
      paint();
    }
  });
  onChartDayClick(chartId, (day) => open(day));
  paint();
  if (formWanted) {
    formWanted = false;
    open('');
  } else if (draft && draft.siteId === siteId) {
    const { editing: id, date: day, text: typed } = draft;
    open(day, id ? { id, date: day, text: typed } : null, false);
    text.value = typed;
    keepDraft();
  } else {
    draft = null;
  }
}
