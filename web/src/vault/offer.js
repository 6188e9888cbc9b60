// The passphrase offer: set a passphrase that seals what storage holds, or
// skip it for the rest of the start. It reports a sealed (or skipped) vault
// through the callback its bind function receives.
import { loadStoredSites } from '../state.js';
import { byId as $ } from '../dom.js';
import { showOverlay, hideOverlay } from '../screens.js';
import { _holdPassphrase, passphraseHeld, storageSealed, sealStored, lockVault, onVaultLocked } from './seal.js';
import { setError, vaultOverlaysPresent } from './unlock.js';
import { t } from '../i18n.js';

export function showSetPassphraseOverlay() {
  showOverlay('tgl-set-pass');
  const field = $('tgl-set-pass-1');
  if (field) field.focus();
}

function hideSetPassphraseOverlay() {
  hideOverlay('tgl-set-pass');
}

function charCount(text) {
  return [...text].length;
}

async function onSetPassphrase(onOpened) {
  const first = $('tgl-set-pass-1').value;
  const second = $('tgl-set-pass-2').value;
  let problem = '';
  if (first === '') problem = t('vault.offer.errorEmpty');
  else if (first !== second) problem = t('vault.offer.errorMismatch');
  else if (charCount(first) < 6) problem = t('vault.offer.errorShort');
  if (problem) {
    setError('tgl-set-pass-error', problem);
    return;
  }
  // Another page set a passphrase meanwhile: that vault is opened, not resealed.
  if (storageSealed()) {
    lockVault();
    return;
  }
  try {
    await sealStored(first);
  } catch {
    setError('tgl-set-pass-error', t('vault.offer.errorFailed'));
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
  if (passphraseHeld() || !globalThis.crypto?.subtle || !vaultOverlaysPresent()) return false;
  if (storageSealed()) return false;
  if (session()?.getItem(SKIP_MARK) === '1') return false;
  showSetPassphraseOverlay();
  return true;
}

function onSkip(onOpened) {
  if (!window.confirm(t('vault.offer.skipQuestion'))) return;
  try {
    session()?.setItem(SKIP_MARK, '1');
  } catch {
    // A full or refused session storage only means the offer may come again.
  }
  hideSetPassphraseOverlay();
  loadStoredSites();
  onOpened();
}

let closeOnLock = false;

// onOpened runs once the stored data is in state, sealed or left plain. From
// here on a lock closes the offer (the unlock overlay asks instead).
export function bindSetPassphrase(onOpened) {
  if (!closeOnLock) {
    closeOnLock = true;
    onVaultLocked(hideSetPassphraseOverlay);
  }
  const btn = $('tgl-set-pass-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => onSetPassphrase(onOpened));
  const skip = $('tgl-set-pass-skip-btn');
  if (skip) skip.addEventListener('click', () => onSkip(onOpened));
}
