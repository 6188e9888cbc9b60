// Passphrase protection of the stored site list and AI provider record.
// Vault text = Base64(salt 16 | IV 12 | AES-256-GCM ciphertext with tag).
// The overlays report an opened (or skipped) vault through the callback their
// bind function receives, so this module never reaches up into start-up.
import {
  state, KEYS, storeGet, storeSet, storeRemove, loadStoredSites, _isEncrypted,
} from './state.js';
import { byId } from './dom.js';
import { showOverlay, hideOverlay } from './screens.js';

const SALT_LEN = 16;
const IV_LEN = 12;
const TAG_LEN = 16;
const PBKDF2_ITERATIONS = 100000;

// Memory only: never stored, kept through sign-out, gone with the page.
let _cryptoKey = null;

export function _vaultHeld() {
  return _cryptoKey !== null;
}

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

async function sealed(json) {
  return _cryptoKey ? _encryptString(json, _cryptoKey.passphrase) : json;
}

export async function _saveSites() {
  storeSet(KEYS.sites, await sealed(JSON.stringify(state.sites)));
}

export async function _saveAiProvider() {
  if (state.aiProvider == null) {
    storeRemove(KEYS.aiProvider);
    return;
  }
  storeSet(KEYS.aiProvider, await sealed(JSON.stringify(state.aiProvider)));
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

export function hideUnlockOverlay() {
  hideOverlay('tgl-unlock');
}

export function showSetPassphraseOverlay() {
  showOverlay('tgl-set-pass');
  const field = $('tgl-set-pass-1');
  if (field) field.focus();
}

export function hideSetPassphraseOverlay() {
  hideOverlay('tgl-set-pass');
}

// Decrypts whichever of the two keys holds vault text; nothing is placed in
// state unless every decryption and parse succeeds.
async function unlockStored(passphrase) {
  const out = {};
  const sites = storeGet(KEYS.sites);
  if (_isEncrypted(sites)) out.sites = JSON.parse(await _decryptString(sites, passphrase));
  const ai = storeGet(KEYS.aiProvider);
  if (_isEncrypted(ai)) out.aiProvider = JSON.parse(await _decryptString(ai, passphrase));
  return out;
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
  if ('sites' in found) state.sites = Array.isArray(found.sites) ? found.sites : [];
  if ('aiProvider' in found) state.aiProvider = found.aiProvider && typeof found.aiProvider === 'object' ? found.aiProvider : null;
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
  state.sites = [];
  state.activeId = '';
  state.aiProvider = null;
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
    if (raw == null || raw === '' || _isEncrypted(raw)) continue;
    plan.push({ key, field, raw, value: JSON.parse(raw) });
  }
  for (const item of plan) item.vault = await _encryptString(item.raw, passphrase);
  for (const item of plan) storeSet(item.key, item.vault);
  for (const item of plan) state[item.field] = item.value;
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

function onSkip(onOpened) {
  if (!window.confirm('Without encryption, your credentials are stored as plain text. Continue?')) return;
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
