// Passphrase protection of the stored site list and AI provider record.
// Vault text = Base64(salt 16 | IV 12 | AES-256-GCM ciphertext with tag).
// The overlays report an opened (or skipped) vault through the callback their
// bind function receives, so this module never reaches up into start-up.
import {
  state, KEYS, storeGet, storeSet, storeRemove, storeKeys, loadStoredSites, syncActiveState, isEncrypted,
  setSites, setActiveId, setAiProvider, setNotes,
} from './state.js';
import { byId } from './dom.js';
import { showOverlay, hideOverlay } from './screens.js';

const SALT_LEN = 16;
const IV_LEN = 12;
const TAG_LEN = 16;
const PBKDF2_ITERATIONS = 100000;

// Memory only: never stored, kept through sign-out, gone with the page.
let _cryptoKey = null;

export function _holdPassphrase(passphrase) {
  _cryptoKey = passphrase == null ? null : { passphrase };
}

export function _abToB64(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let bin = '';
  for (let i = 0; i < u8.length; i += 0x8000) {
    bin += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
  }
  return btoa(bin);
}

export function _b64ToAb(b64) {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export async function _deriveKey(passphrase, salt) {
  const subtle = globalThis.crypto.subtle;
  const base = await subtle.importKey('raw', new TextEncoder().encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: PBKDF2_ITERATIONS },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

export async function _encryptString(plain, passphrase) {
  const salt = globalThis.crypto.getRandomValues(new Uint8Array(SALT_LEN));
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_LEN));
  const key = await _deriveKey(passphrase, salt);
  const ct = new Uint8Array(await globalThis.crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(plain)));
  const out = new Uint8Array(SALT_LEN + IV_LEN + ct.length);
  out.set(salt, 0);
  out.set(iv, SALT_LEN);
  out.set(ct, SALT_LEN + IV_LEN);
  return _abToB64(out);
}

export async function _decryptString(vaultText, passphrase) {
  const bytes = _b64ToAb(String(vaultText).trim());
  if (bytes.length < SALT_LEN + IV_LEN + TAG_LEN) throw new Error('vault text too short');
  const salt = bytes.subarray(0, SALT_LEN);
  const iv = bytes.subarray(SALT_LEN, SALT_LEN + IV_LEN);
  const key = await _deriveKey(passphrase, salt);
  const plain = await globalThis.crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, bytes.subarray(SALT_LEN + IV_LEN));
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}

const VAULT_KEYS = [KEYS.sites, KEYS.aiProvider];

// Another page of the app (a second tab) can seal storage while this one
// holds no passphrase: this page must not write plain text over that vault.
function vaultShut() {
  return _cryptoKey === null && VAULT_KEYS.some((key) => isEncrypted(storeGet(key)));
}

const LOCKED_MESSAGE = 'The app is locked: unlock it, then try again.';

function lockedError() {
  const err = new Error(LOCKED_MESSAGE);
  err.name = 'VaultLockedError';
  return err;
}

async function sealed(key, json) {
  if (_cryptoKey) return _encryptString(json, _cryptoKey.passphrase);
  if (isEncrypted(storeGet(key))) {
    lockVault();
    throw lockedError();
  }
  return json;
}

// What a vault-capable value is written as: vault text with a held
// passphrase, plain JSON otherwise, never plain text over vault text.
export function sealFor(key, json) {
  return sealed(key, json);
}

export async function saveSites() {
  storeSet(KEYS.sites, await sealed(KEYS.sites, JSON.stringify(state.sites)));
}

export async function saveAiProvider() {
  if (state.aiProvider == null) {
    if (vaultShut()) {
      lockVault();
      throw lockedError();
    }
    storeRemove(KEYS.aiProvider);
    return;
  }
  storeSet(KEYS.aiProvider, await sealed(KEYS.aiProvider, JSON.stringify(state.aiProvider)));
}

const $ = byId;

function setError(id, text) {
  const el = $(id);
  if (el) el.textContent = text;
}

// The development and test pages carry neither overlay.
export function vaultOverlaysPresent() {
  return Boolean($('tgl-unlock') && $('tgl-set-pass'));
}

export function showUnlockOverlay() {
  showOverlay('tgl-unlock');
  const field = $('tgl-unlock-pass');
  if (field) field.focus();
}

function hideUnlockOverlay() {
  hideOverlay('tgl-unlock');
}

export function showSetPassphraseOverlay() {
  showOverlay('tgl-set-pass');
  const field = $('tgl-set-pass-1');
  if (field) field.focus();
}

function hideSetPassphraseOverlay() {
  hideOverlay('tgl-set-pass');
}

// Forgets the passphrase and every decrypted value and asks for the
// passphrase of what storage holds now.
function lockVault() {
  _cryptoKey = null;
  setSites([]);
  setAiProvider(null);
  setNotes({});
  syncActiveState();
  hideSetPassphraseOverlay();
  if (vaultOverlaysPresent()) showUnlockOverlay();
}

// Before the user types anything worth keeping (a new site), a page without
// the passphrase of the stored vault asks for it. Answers true when it did.
export function unlockFirst() {
  if (!vaultShut()) return false;
  lockVault();
  return true;
}

// Another page changed a vault key. Vault text this page cannot open with
// its passphrase (or with none) locks it; what it can open, or plain text,
// becomes its own list, so its next save does not undo the other page's.
async function onStoredChange(key, value, onChanged) {
  if (isEncrypted(value)) {
    if (!_cryptoKey) {
      lockVault();
      return;
    }
    try {
      const plain = await _decryptString(value, _cryptoKey.passphrase);
      if (key === KEYS.sites) setSites(asSiteList(JSON.parse(plain)));
      else setAiProvider(asRecord(JSON.parse(plain)));
    } catch {
      lockVault();
      return;
    }
  } else if (_cryptoKey === null) {
    let parsed = null;
    try {
      parsed = value == null ? null : JSON.parse(value);
    } catch {
      return;
    }
    if (key === KEYS.sites) setSites(asSiteList(parsed));
    else setAiProvider(asRecord(parsed));
  } else {
    // Plain text or none under a held passphrase: the vault was cleared elsewhere.
    return;
  }
  if (key === KEYS.sites) syncActiveState();
  onChanged();
}

// onChanged runs after another page's change became this page's state.
export function watchVault(onChanged) {
  if (typeof window === 'undefined' || typeof window.addEventListener !== 'function') return;
  window.addEventListener('storage', (ev) => {
    if (ev.storageArea && ev.storageArea !== globalThis.localStorage) return;
    for (const key of VAULT_KEYS) {
      if (ev.key === key) onStoredChange(key, ev.newValue, onChanged);
    }
  });
}

function asSiteList(value) {
  return Array.isArray(value) ? value : [];
}

function asRecord(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

// Decrypts whichever of the two keys holds vault text; nothing is placed in
// state unless every decryption and parse succeeds.
async function unlockStored(passphrase) {
  const out = {};
  const sites = storeGet(KEYS.sites);
  if (isEncrypted(sites)) out.sites = JSON.parse(await _decryptString(sites, passphrase));
  const ai = storeGet(KEYS.aiProvider);
  if (isEncrypted(ai)) out.aiProvider = JSON.parse(await _decryptString(ai, passphrase));
  out.notes = await openStoredNotes(passphrase);
  return out;
}

// Every site's notes, once the passphrase has opened the list: a notes text
// that does not open stays in storage unread, and does not refuse the unlock.
async function openStoredNotes(passphrase) {
  const notes = {};
  await Promise.all(storeKeys(KEYS.notes).map(async (key) => {
    const raw = storeGet(key);
    if (!isEncrypted(raw)) return;
    try {
      notes[key.slice(KEYS.notes.length)] = JSON.parse(await _decryptString(raw, passphrase));
    } catch {
      // Left as it is; the site shows no notes.
    }
  }));
  return notes;
}

async function onUnlock(onOpened) {
  const passphrase = $('tgl-unlock-pass').value;
  if (passphrase === '') {
    setError('tgl-unlock-error', 'Please enter your passphrase.');
    return;
  }
  let found;
  try {
    found = await unlockStored(passphrase);
  } catch {
    setError('tgl-unlock-error', 'Incorrect passphrase. Please try again.');
    return;
  }
  if ('sites' in found) setSites(asSiteList(found.sites));
  if ('aiProvider' in found) setAiProvider(asRecord(found.aiProvider));
  setNotes(found.notes);
  _holdPassphrase(passphrase);
  setError('tgl-unlock-error', '');
  hideUnlockOverlay();
  loadStoredSites();
  onOpened();
}

function onClearAll(onOpened) {
  if (!window.confirm('This will remove all your connected sites and settings. Continue?')) return;
  storeRemove(KEYS.sites);
  storeRemove(KEYS.aiProvider);
  storeRemove(KEYS.active);
  storeRemove(KEYS.recentSites);
  for (const key of storeKeys(KEYS.notes)) storeRemove(key);
  setSites([]);
  setActiveId('');
  setAiProvider(null);
  setNotes({});
  hideUnlockOverlay();
  loadStoredSites();
  onOpened();
}

// onOpened runs once the stored data is in state, unlocked or cleared.
export function bindUnlock(onOpened) {
  const btn = $('tgl-unlock-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => onUnlock(onOpened));
  const clear = $('tgl-unlock-clear-btn');
  if (clear) clear.addEventListener('click', () => onClearAll(onOpened));
}

// Parses both plain values first and writes both vault texts only after
// both encryptions succeeded, so a failure leaves storage as it was.
async function sealStored(passphrase) {
  const plan = [];
  for (const [key, field] of [[KEYS.sites, 'sites'], [KEYS.aiProvider, 'aiProvider']]) {
    const raw = storeGet(key);
    if (raw == null || raw === '' || isEncrypted(raw)) continue;
    plan.push({ key, field, raw, value: JSON.parse(raw) });
  }
  // The notes are sealed with the list; an unreadable one is left out of the plan.
  const notes = [];
  for (const key of storeKeys(KEYS.notes)) {
    const raw = storeGet(key);
    if (raw == null || raw === '' || isEncrypted(raw)) continue;
    try {
      notes.push({ key, raw, value: JSON.parse(raw) });
    } catch {
      // Not JSON: nothing the app wrote.
    }
  }
  for (const item of [...plan, ...notes]) item.vault = await _encryptString(item.raw, passphrase);
  for (const item of [...plan, ...notes]) storeSet(item.key, item.vault);
  for (const item of plan) state[item.field] = item.value;
  if (notes.length) setNotes(state.notes);
  for (const item of notes) state.notes[item.key.slice(KEYS.notes.length)] = item.value;
}

function charCount(text) {
  return [...text].length;
}

async function onSetPassphrase(onOpened) {
  const first = $('tgl-set-pass-1').value;
  const second = $('tgl-set-pass-2').value;
  let problem = '';
  if (first === '') problem = 'Please enter a passphrase.';
  else if (first !== second) problem = 'Passphrases do not match.';
  else if (charCount(first) < 6) problem = 'Passphrase must be at least 6 characters.';
  if (problem) {
    setError('tgl-set-pass-error', problem);
    return;
  }
  // Another page set a passphrase meanwhile: that vault is opened, not resealed.
  if (VAULT_KEYS.some((key) => isEncrypted(storeGet(key)))) {
    lockVault();
    return;
  }
  try {
    await sealStored(first);
  } catch {
    setError('tgl-set-pass-error', 'Encryption failed. Please try again.');
    return;
  }
  _holdPassphrase(first);
  setError('tgl-set-pass-error', '');
  hideSetPassphraseOverlay();
  loadStoredSites();
  onOpened();
}

// A skipped offer holds for the rest of the start, across moves to another
// build of the app (session storage survives those; a new start clears it).
const SKIP_MARK = 'tgl-pass-skipped';

function session() {
  try {
    return globalThis.sessionStorage || null;
  } catch {
    return null;
  }
}

// continuing: this page was reached by a build move within the same start.
// Answers whether the passphrase offer was skipped earlier in this start.
export function offerSkippedThisStart(continuing) {
  const store = session();
  if (!store) return false;
  if (!continuing) {
    store.removeItem(SKIP_MARK);
    return false;
  }
  return store.getItem(SKIP_MARK) === '1';
}

// Right after the first site is stored: the same offer as at start, so the
// first run does not keep credentials in plain text without a word. Not when
// a passphrase is held or set elsewhere, nor once skipped in this start.
// Answers true when the offer shows.
export function offerPassphrase() {
  if (_cryptoKey || !globalThis.crypto?.subtle || !vaultOverlaysPresent()) return false;
  if (VAULT_KEYS.some((key) => isEncrypted(storeGet(key)))) return false;
  if (session()?.getItem(SKIP_MARK) === '1') return false;
  showSetPassphraseOverlay();
  return true;
}

function onSkip(onOpened) {
  if (!window.confirm('Without encryption, your credentials are stored as plain text. Continue?')) return;
  try {
    session()?.setItem(SKIP_MARK, '1');
  } catch {
    // A full or refused session storage only means the offer may come again.
  }
  hideSetPassphraseOverlay();
  loadStoredSites();
  onOpened();
}

// onOpened runs once the stored data is in state, sealed or left plain.
export function bindSetPassphrase(onOpened) {
  const btn = $('tgl-set-pass-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => onSetPassphrase(onOpened));
  const skip = $('tgl-set-pass-skip-btn');
  if (skip) skip.addEventListener('click', () => onSkip(onOpened));
}
