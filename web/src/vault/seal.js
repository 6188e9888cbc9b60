// Which stored values the vault seals (the site list, the AI provider record,
// every site's notes), the passphrase held for them, and the writes that seal:
// vault text while a passphrase is held, plain JSON otherwise, never plain
// text over vault text. Opening and sealing what storage holds, and another
// page's changes to it. Draws nothing: a lock is told to the listeners the
// overlays register.
import {
  state, KEYS, storeGet, storeSet, storeRemove, storeKeys, syncActiveState, isEncrypted,
  setSites, setAiProvider, setNotes, setAlertStore,
} from '../state.js';
import { announce, STORES } from '../store-events.js';
import { _encryptString, _decryptString } from './crypto.js';
import { t } from '../i18n.js';

// Memory only: never stored, kept through sign-out, gone with the page.
let _cryptoKey = null;

export function _holdPassphrase(passphrase) {
  _cryptoKey = passphrase == null ? null : { passphrase };
}

export function passphraseHeld() {
  return _cryptoKey !== null;
}

const VAULT_KEYS = [KEYS.sites, KEYS.aiProvider];

// Whether storage holds vault text under the site list or the provider record.
export function storageSealed() {
  return VAULT_KEYS.some((key) => isEncrypted(storeGet(key)));
}

// Another page of the app (a second tab) can seal storage while this one
// holds no passphrase: this page must not write plain text over that vault.
function vaultShut() {
  return _cryptoKey === null && storageSealed();
}

function lockedError() {
  const err = new Error(t('vault.lockedError'));
  err.name = 'VaultLockedError';
  return err;
}

const lockListeners = new Set();

// fn runs each time this page locks (the overlays ask for the passphrase).
export function onVaultLocked(fn) {
  lockListeners.add(fn);
}

// Forgets the passphrase and every decrypted value and asks for the
// passphrase of what storage holds now.
export function lockVault() {
  _cryptoKey = null;
  setSites([]);
  setAiProvider(null);
  setNotes({});
  setAlertStore({});
  syncActiveState();
  announce(STORES.sites);
  announce(STORES.aiProvider);
  announce(STORES.notes);
  for (const fn of lockListeners) fn();
}

// Before the user types anything worth keeping (a new site), a page without
// the passphrase of the stored vault asks for it. Answers true when it did.
export function unlockFirst() {
  if (!vaultShut()) return false;
  lockVault();
  return true;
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

// The site list becomes `list`, in memory at once (as the active site
// follows it), then in storage; announced either way. Rejects when storage
// refuses it or the vault is shut, the list staying in memory.
export async function saveSites(list) {
  setSites(list);
  syncActiveState();
  try {
    storeSet(KEYS.sites, await sealed(KEYS.sites, JSON.stringify(state.sites)));
  } finally {
    announce(STORES.sites);
  }
}

// The provider record becomes `record` (null: none), as saveSites does.
export async function saveAiProvider(record) {
  setAiProvider(record);
  try {
    if (state.aiProvider == null) {
      if (vaultShut()) {
        lockVault();
        throw lockedError();
      }
      storeRemove(KEYS.aiProvider);
      return;
    }
    storeSet(KEYS.aiProvider, await sealed(KEYS.aiProvider, JSON.stringify(state.aiProvider)));
  } finally {
    announce(STORES.aiProvider);
  }
}

// The record gone from memory and storage, whatever sealed it (Clear).
export function forgetAiProvider() {
  setAiProvider(null);
  storeRemove(KEYS.aiProvider);
  announce(STORES.aiProvider);
}

export function asSiteList(value) {
  return Array.isArray(value) ? value : [];
}

export function asRecord(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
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
  announce(key === KEYS.sites ? STORES.sites : STORES.aiProvider);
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

// Decrypts whichever of the two keys holds vault text, and every site's
// notes; nothing is placed in state here, and any failure of the two keys
// rejects.
export async function unsealStored(passphrase) {
  const out = {};
  const sites = storeGet(KEYS.sites);
  if (isEncrypted(sites)) out.sites = JSON.parse(await _decryptString(sites, passphrase));
  const ai = storeGet(KEYS.aiProvider);
  if (isEncrypted(ai)) out.aiProvider = JSON.parse(await _decryptString(ai, passphrase));
  out.notes = await openStoredUnder(KEYS.notes, passphrase);
  out.alerts = await openStoredUnder(KEYS.alerts, passphrase);
  return out;
}

// Every site's notes (or the alerts' values), by what follows the prefix,
// once the passphrase has opened the list: a text that does not open stays
// in storage unread, and does not refuse the unlock.
async function openStoredUnder(prefix, passphrase) {
  const found = {};
  await Promise.all(storeKeys(prefix).map(async (key) => {
    const raw = storeGet(key);
    if (!isEncrypted(raw)) return;
    try {
      found[key.slice(prefix.length)] = JSON.parse(await _decryptString(raw, passphrase));
    } catch {
      // Left as it is; the site shows no notes, the alerts their defaults.
    }
  }));
  return found;
}

// Parses both plain values first and writes both vault texts only after
// both encryptions succeeded, so a failure leaves storage as it was.
export async function sealStored(passphrase) {
  const plan = [];
  for (const [key, field] of [[KEYS.sites, 'sites'], [KEYS.aiProvider, 'aiProvider']]) {
    const raw = storeGet(key);
    if (raw == null || raw === '' || isEncrypted(raw)) continue;
    plan.push({ key, field, raw, value: JSON.parse(raw) });
  }
  // The notes and the alerts' values are sealed with the list; an unreadable
  // one is left out of the plan.
  const notes = [];
  const alerts = [];
  for (const key of [...storeKeys(KEYS.notes), ...storeKeys(KEYS.alerts)]) {
    const raw = storeGet(key);
    if (raw == null || raw === '' || isEncrypted(raw)) continue;
    try {
      (key.startsWith(KEYS.notes) ? notes : alerts).push({ key, raw, value: JSON.parse(raw) });
    } catch {
      // Not JSON: nothing the app wrote.
    }
  }
  for (const item of [...plan, ...notes, ...alerts]) item.vault = await _encryptString(item.raw, passphrase);
  for (const item of [...plan, ...notes, ...alerts]) storeSet(item.key, item.vault);
  // Memory takes what storage held as plain text, now sealed: the same values.
  for (const item of plan) {
    if (item.field === 'sites') setSites(item.value);
    else setAiProvider(item.value);
  }
  if (notes.length) {
    const held = { ...state.notes };
    for (const item of notes) held[item.key.slice(KEYS.notes.length)] = item.value;
    setNotes(held);
  }
  if (alerts.length) {
    const held = { ...state.alertStore };
    for (const item of alerts) held[item.key.slice(KEYS.alerts.length)] = item.value;
    setAlertStore(held);
  }
}
