// Sites account sync removed from this device, kept in memory with their
// credentials and notes so the banner's "Undo" can put them back for as long
// as the page lives: one Enter on a question must never cost a site for good.
import { state, KEYS, storeGet, storeSet, holdSites, holdNotes, syncActiveState } from '../state.js';
import { saveSites, sealFor } from '../vault/seal.js';
import { byId } from '../dom.js';
import { normaliseUrl, removeSite, siteLabel } from './records.js';
import { renderSiteSwitcher } from './switcher.js';
import { questionText } from './question-text.js';
import { t, plural, currentLanguage } from '../i18n.js';

// In the order they were removed: {site, index, notesRaw, notesHeld}. The
// index is the site's place in the list at its removal, so putting them back
// in reverse order restores the list as it was.
let removed = [];

function banner() {
  return byId('tgl-sync-undo');
}

function bannerText(entries) {
  if (entries.length === 1) return t('sites.undo.removedOne', { label: questionText(siteLabel(entries[0].site)) });
  // English writes the count's bare digits, as it always has.
  return plural('sites.undo.removedMany', entries.length, currentLanguage() === 'en' ? { count: String(entries.length) } : undefined);
}

function showBanner(text) {
  const el = banner();
  if (!el) return;
  byId('tgl-sync-undo-text').textContent = text;
  const undo = byId('tgl-sync-undo-btn');
  undo.disabled = false;
  if (el.dataset.bound !== '1') {
    el.dataset.bound = '1';
    undo.addEventListener('click', undoRemoval);
    byId('tgl-sync-undo-dismiss').addEventListener('click', forgetRemoval);
  }
  el.hidden = false;
}

function hideBanner() {
  const el = banner();
  if (el) el.hidden = true;
}

function heldNotes(id) {
  const notes = state.notes;
  return notes && Object.prototype.hasOwnProperty.call(notes, id) ? notes[id] : undefined;
}

// Removes the sites one after another as the registry does (each removal
// saves and pushes) and offers to put them back.
export async function removeSitesUndoably(sites) {
  for (const site of sites) {
    const index = state.sites.findIndex((s) => s.id === site.id);
    if (index < 0) continue;
    const entry = {
      site: state.sites[index], index, notesRaw: storeGet(KEYS.notes + site.id), notesHeld: heldNotes(site.id),
    };
    try {
      await removeSite(site.id);
    } catch {
      // Background work: keep going with the next one.
    }
    if (!state.sites.some((s) => s.id === site.id)) removed.push(entry);
  }
  if (removed.length) showBanner(bannerText(removed));
}

async function restoreNotes({ site, notesRaw, notesHeld }) {
  const key = KEYS.notes + site.id;
  if (storeGet(key) != null) return;
  try {
    if (Array.isArray(notesHeld)) {
      holdNotes(site.id, notesHeld);
      if (notesHeld.length || notesRaw != null) storeSet(key, await sealFor(key, JSON.stringify(notesHeld)));
    } else if (notesRaw != null) {
      storeSet(key, notesRaw);
    }
  } catch {
    // The site is back; notes that do not fit in storage stay in memory only.
  }
}

// Puts every removed site back where it was, unless a site with its id or
// address was added meanwhile. The account's list is not pushed: the user
// said these sites are not to be synced.
async function undoRemoval() {
  if (!removed.length) return;
  const undo = byId('tgl-sync-undo-btn');
  if (undo) undo.disabled = true;
  const list = [...state.sites];
  const back = [];
  for (const entry of [...removed].reverse()) {
    const taken = list.some((s) => s.id === entry.site.id || normaliseUrl(s.siteUrl) === normaliseUrl(entry.site.siteUrl));
    if (taken) continue;
    list.splice(Math.min(entry.index, list.length), 0, entry.site);
    back.push(entry);
  }
  try {
    await saveSites(list);
  } catch (err) {
    holdSites(state.sites.filter((s) => !back.some((e) => e.site === s)));
    showBanner(t(err && err.name === 'VaultLockedError' ? 'sites.undo.locked' : 'sites.undo.full'));
    return;
  }
  for (const entry of back) await restoreNotes(entry);
  removed = [];
  hideBanner();
  syncActiveState();
  renderSiteSwitcher();
}

// The banner's dismiss, and sign-out: what was removed stays removed.
export function forgetRemoval() {
  removed = [];
  hideBanner();
}
