// The overview's notes card against a drawing context: what the form saves,
// lists and deletes for the drawing's site and period, and the draft a
// redraw of the overview keeps.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, FakeElement } from './core-fakes.mjs';
import { notesCardHtml, bindNotesCard } from '../src/views/notes-ui.js';
import { notesOf } from '../src/notes.js';
import { state, setNotes } from '../src/state.js';

const fakes = installBrowserFakes();
const IDS = ['tgl-note-form', 'tgl-note-date', 'tgl-note-text', 'tgl-note-error', 'tgl-notes',
  'tgl-note-add', 'tgl-note-save', 'tgl-note-cancel'];
const LABELS = ['2025-03-13', '2025-03-14', '2025-03-15'];

// A drawing of the overview: its container holds the card's elements (fresh
// ones for each drawing, as the overview's markup makes them).
function drawing(siteId = 's1') {
  const els = new Map(IDS.map((id) => [id, new FakeElement(id)]));
  els.get('tgl-note-form').hidden = true;
  const container = { querySelector: (sel) => els.get(sel.slice(1)) || null };
  const ctx = { container, site: { id: siteId }, range: { period: '7d', from: '', to: '' } };
  bindNotesCard(ctx, { labels: LABELS, chartId: 'c-none' });
  const el = (id) => els.get(id);
  const click = (id) => Promise.all((el(id).listeners.click || []).map((fn) => fn({})));
  const input = () => (el('tgl-note-form').listeners.input || []).forEach((fn) => fn({}));
  return { el, click, input };
}

function reset() {
  fakes.storage.clear();
  state.sites = [{ id: 's1', label: 'Shop', siteUrl: 'https://shop.test', credentials: 'x' }];
  setNotes({});
}

test('the card\'s markup holds every element the card binds', () => {
  const html = notesCardHtml();
  for (const id of IDS) assert.match(html, new RegExp('id="' + id + '"'), id);
});

test('a note is saved for the drawing\'s site and listed; a wrong one is refused in words', async () => {
  const cases = [
    ['a day of the period', '2025-03-14', 'Newsletter <sent>', null, '2025-03-14'],
    ['no text', '2025-03-14', '  ', 'Write the note first.', null],
    ['no day', '', 'Sale', 'Choose a day for the note.', null],
  ];
  for (const [name, date, text, error, saved] of cases) {
    reset();
    const card = drawing();
    await card.click('tgl-note-add');
    assert.equal(card.el('tgl-note-form').hidden, false, name + ': form open');
    card.el('tgl-note-date').value = date;
    card.el('tgl-note-text').value = text;
    await card.click('tgl-note-save');
    assert.equal(card.el('tgl-note-error').textContent, error || '', name);
    assert.deepEqual(notesOf('s1').map((n) => n.date), saved ? [saved] : [], name);
    if (!saved) continue;
    assert.equal(card.el('tgl-note-form').hidden, true, name + ': form closed');
    assert.match(card.el('tgl-notes').innerHTML, /<bdi class="tgl-note-text">Newsletter &lt;sent&gt;<\/bdi>/, name);
  }
});

test('what is typed survives a redraw of the overview for the same site, not for another', async () => {
  for (const [name, site, kept] of [['same site', 's1', 'Half a no'], ['another site', 's2', '']]) {
    reset();
    const first = drawing('s1');
    await first.click('tgl-note-add');
    first.el('tgl-note-date').value = '2025-03-13';
    first.el('tgl-note-text').value = 'Half a no';
    first.input();
    const again = drawing(site);
    assert.equal(again.el('tgl-note-text').value, kept, name);
    assert.equal(again.el('tgl-note-form').hidden, !kept, name + ': form');
  }
});
