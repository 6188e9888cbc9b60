// The overview's notes: the "Add note" control and its small form, the
// period's notes listed under the chart with edit and delete, the markers on
// the daily chart, and a click on a day opening the form for that day.
import { esc } from '../format.js';
import { t } from '../i18n.js';
import { localToday } from '../period.js';
import { setChartNotes, onChartDayClick } from '../charts.js';
import { requestView } from '../view-requests.js';
import { periodNotes, saveNote, deleteNote, noteProblem, NOTE_MAX_CHARS } from '../notes.js';


// The card under the overview chart; the list is filled by bindNotesCard.
export function notesCardHtml() {
  const text = (key) => esc(t(key));
  return '<div class="tgl-chart-card tgl-notes-card tgl-mt-20">' +
    '<div class="tgl-notes-head"><h3 id="tgl-notes-title">' + text('notes.card.title') + '</h3>' +
    '<button type="button" id="tgl-note-add" class="tgl-btn tgl-btn-ghost">' + text('notes.card.add') + '</button></div>' +
    '<div id="tgl-note-form" class="tgl-note-form" hidden>' +
    '<label class="tgl-filter-label" for="tgl-note-date">' + text('notes.form.day') + '</label>' +
    '<input type="date" id="tgl-note-date">' +
    '<label class="tgl-filter-label" for="tgl-note-text">' + text('notes.form.note') + '</label>' +
    '<input type="text" id="tgl-note-text" placeholder="' + text('notes.form.placeholder') + '" autocomplete="off"' +
    ' aria-describedby="tgl-note-error" data-max-chars="' + NOTE_MAX_CHARS + '">' +
    '<button type="button" id="tgl-note-save" class="tgl-btn tgl-btn-primary">' + text('notes.form.save') + '</button>' +
    '<button type="button" id="tgl-note-cancel" class="tgl-btn-ghost">' + text('notes.form.cancel') + '</button>' +
    '<p id="tgl-note-error" class="tgl-field-hint tgl-note-error" role="alert"></p>' +
    '</div>' +
    '<ul id="tgl-notes" class="tgl-notes-list" aria-labelledby="tgl-notes-title"></ul>' +
    '</div>';
}

// The list's markup: each note escaped, with its edit and delete buttons.
function notesListHtml(notes) {
  if (!notes.length) return '<li class="tgl-notes-empty tgl-field-hint">' + esc(t('notes.list.empty')) + '</li>';
  return notes.map((n) => '<li class="tgl-note" data-note-id="' + esc(n.id) + '">' +
    '<span class="tgl-note-date">' + esc(n.date) + '</span> ' +
    '<bdi class="tgl-note-text">' + esc(n.text) + '</bdi>' +
    '<button type="button" class="tgl-btn-ghost tgl-note-edit" aria-label="' + esc(t('notes.list.editLabel', { date: n.date })) + '">' +
    esc(t('notes.list.edit')) + '</button>' +
    '<button type="button" class="tgl-btn-ghost tgl-note-delete" aria-label="' + esc(t('notes.list.deleteLabel', { date: n.date })) + '">' +
    esc(t('notes.list.delete')) + '</button>' +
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
// The card's elements and what it does: paint the period's notes, open the
// form (for a day, or on a note to edit), close it, save it.
function noteCard(ctx, labels, chartId) {
  const q = (id) => ctx.container.querySelector('#' + id);
  const card = {
    siteId: ctx.site.id, editing: '',
    form: q('tgl-note-form'), date: q('tgl-note-date'), text: q('tgl-note-text'), error: q('tgl-note-error'),
    list: q('tgl-notes'), add: q('tgl-note-add'), saveBtn: q('tgl-note-save'), cancelBtn: q('tgl-note-cancel'),
  };
  card.notes = () => periodNotes(card.siteId, labels, ctx.range, localToday());
  card.paint = () => {
    const notes = card.notes();
    card.list.innerHTML = notesListHtml(notes);
    setChartNotes(chartId, notes);
  };
  card.keepDraft = () => {
    draft = { siteId: card.siteId, editing: card.editing, date: card.date.value, text: card.text.value };
  };
  card.open = (day, note = null, focus = true) => {
    card.editing = note ? note.id : '';
    card.date.value = note ? note.date : day || localToday();
    card.text.value = note ? note.text : '';
    card.error.textContent = '';
    card.form.hidden = false;
    card.keepDraft();
    if (focus) card.text.focus();
  };
  card.close = () => {
    card.form.hidden = true;
    draft = null;
    card.editing = '';
    card.error.textContent = '';
    if (card.add) card.add.focus();
  };
  card.save = async () => {
    const problem = noteProblem(card.date.value, card.text.value);
    if (problem) {
      card.error.textContent = problem;
      return;
    }
    try {
      await saveNote(card.siteId, { id: card.editing, date: card.date.value, text: card.text.value });
    } catch (err) {
      card.error.textContent = err && err.message ? err.message : t('notes.error.save');
      return;
    }
    card.close();
    card.paint();
  };
  return card;
}

function onFormKey(card, ev) {
  if (ev.isComposing) return;
  if (ev.key === 'Enter' && ev.target instanceof HTMLInputElement) {
    ev.preventDefault();
    card.save();
  } else if (ev.key === 'Escape') {
    ev.preventDefault();
    card.close();
  }
}

// Edit opens the form on the note; Delete asks first.
async function onListClick(card, ev) {
  const button = ev.target instanceof Element && ev.target.closest('button');
  const item = button && button.closest('.tgl-note');
  if (!item) return;
  const note = card.notes().find((n) => n.id === item.dataset.noteId);
  if (!note) return;
  if (button.classList.contains('tgl-note-edit')) {
    card.open('', note);
  } else if (button.classList.contains('tgl-note-delete')) {
    if (!window.confirm(t('notes.list.confirmDelete', { date: note.date }))) return;
    try {
      await deleteNote(card.siteId, note.id);
    } catch (err) {
      card.error.textContent = err && err.message ? err.message : t('notes.error.delete');
      return;
    }
    card.paint();
  }
}

// ctx: the overview's drawing (its container, site and range). Returns the
// period's notes, for drawing the chart with them, and chartDrawn, to call
// once the chart is there: a click on its days opens the form.
export function bindNotesCard(ctx, { labels, chartId }) {
  const card = noteCard(ctx, labels, chartId);
  const bound = { notes: card.notes, chartDrawn: () => onChartDayClick(chartId, (day) => card.open(day)) };
  if (!card.form || !card.list) return bound;
  card.add.addEventListener('click', () => card.open(''));
  card.form.addEventListener('input', card.keepDraft);
  card.saveBtn.addEventListener('click', card.save);
  card.cancelBtn.addEventListener('click', card.close);
  card.form.addEventListener('keydown', (ev) => onFormKey(card, ev));
  card.list.addEventListener('click', (ev) => onListClick(card, ev));
  bound.chartDrawn();
  card.paint();
  // The palette's "Add note", or the form a redraw interrupted.
  if (formWanted) {
    formWanted = false;
    card.open('');
  } else if (draft && draft.siteId === card.siteId) {
    const { editing: id, date: day, text: typed } = draft;
    card.open(day, id ? { id, date: day, text: typed } : null, false);
    card.text.value = typed;
    card.keepDraft();
  } else {
    draft = null;
  }
  return bound;
}
