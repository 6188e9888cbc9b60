// Each store's writer keeps the change and then says so: a subscriber hears
// of it once, with memory and storage already holding what was written.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { state, setActive, setNotes } from '../src/state.js';
import { onStoreChange, announce, STORES } from '../src/store-events.js';
import { saveSites, saveAiProvider, forgetAiProvider, _holdPassphrase } from '../src/vault/seal.js';
import { persistSite, removeSite } from '../src/sites/records.js';
import { saveNote } from '../src/notes.js';

const fakes = installBrowserFakes();
const site = (id) => ({ id, label: id, siteUrl: 'https://' + id + '.test', credentials: 'dTpw' });

function reset() {
  fakes.storage.clear();
  _holdPassphrase(null);
  state.sites = [site('a'), site('b')];
  state.activeId = 'a';
  state.aiProvider = null;
  setNotes({});
}

// What each subscriber saw when it was told, per store.
function listen(t) {
  const heard = [];
  for (const store of Object.values(STORES)) {
    const stop = onStoreChange(store, (detail) => heard.push({
      store, detail,
      sites: state.sites.map((s) => s.id).join(','),
      active: localStorage.getItem('tgl_active'),
      stored: localStorage.getItem(store === STORES.sites ? 'tgl_sites' : 'tgl_ai_provider'),
    }));
    t.after(stop);
  }
  return heard;
}

test('every write is told after it is kept', async (t) => {
  const cases = [
    ['the site list', () => saveSites([site('c')]), (h) => {
      assert.deepEqual(h.map((e) => e.store), ['sites']);
      assert.equal(h[0].sites, 'c');
      assert.deepEqual(JSON.parse(h[0].stored).map((s) => s.id), ['c']);
    }],
    ['the active site', () => setActive('b'), (h) => {
      assert.deepEqual(h.map((e) => e.store), ['active']);
      assert.equal(h[0].active, 'b');
      assert.equal(state.siteUrl, 'https://b.test');
    }],
    ['a site added: the list, then the new active site', () => persistSite('https://n.test', 'u', 'p', 'N'), (h) => {
      assert.deepEqual(h.map((e) => e.store), ['sites', 'active']);
      assert.equal(h[0].sites, 'a,b,' + state.sites[2].id);
      assert.equal(h[1].active, state.sites[2].id);
    }],
    ['the active site removed: the list, its notes, the next active site', () => removeSite('a'), (h) => {
      assert.deepEqual(h.map((e) => [e.store, e.detail]), [['sites', undefined], ['notes', 'a'], ['active', undefined]]);
      assert.equal(h[0].sites, 'b');
      assert.equal(h[2].active, 'b');
    }],
    ['the provider record', () => saveAiProvider({ endpoint: 'https://ai.test', model: 'm' }), (h) => {
      assert.deepEqual(h.map((e) => e.store), ['aiProvider']);
      assert.equal(JSON.parse(h[0].stored).model, 'm');
    }],
    ['the provider record cleared', () => forgetAiProvider(), (h) => {
      assert.deepEqual(h.map((e) => [e.store, e.stored]), [['aiProvider', null]]);
      assert.equal(state.aiProvider, null);
    }],
    ['a note', () => saveNote('b', { date: '2025-03-14', text: 'Sale' }), (h) => {
      assert.deepEqual(h.map((e) => [e.store, e.detail]), [['notes', 'b']]);
      assert.equal(JSON.parse(localStorage.getItem('tgl_notes_b'))[0].text, 'Sale');
    }],
  ];
  for (const [name, write, check] of cases) {
    reset();
    localStorage.setItem('tgl_ai_provider', '{"model":"old"}');
    await t.test(name, async (tt) => {
      const heard = listen(tt);
      await write();
      check(heard);
    });
  }
});

test('a list the vault refuses is still told: the page locked and holds no sites', async (t) => {
  reset();
  localStorage.setItem('tgl_sites', 'c2VhbGVkIGJ5IGFub3RoZXIgdGFi');
  const heard = listen(t);
  await assert.rejects(saveSites([site('c')]), /locked/);
  assert.ok(heard.some((e) => e.store === 'sites' && e.sites === ''));
  assert.equal(localStorage.getItem('tgl_sites'), 'c2VhbGVkIGJ5IGFub3RoZXIgdGFi');
});

test('a failing subscriber neither stops the others nor the writer', async (t) => {
  reset();
  const told = [];
  const quiet = t.mock.method(console, 'error', () => {});
  t.after(onStoreChange(STORES.sites, () => { throw new Error('broken view'); }));
  t.after(onStoreChange(STORES.sites, () => told.push(state.sites.length)));
  await saveSites([site('x')]);
  assert.deepEqual(told, [1]);
  assert.equal(quiet.mock.callCount(), 1);
  const stop = onStoreChange(STORES.sites, () => told.push('after stop'));
  stop();
  announce(STORES.sites);
  assert.deepEqual(told, [1, 1]);
});
