// The unlock overlay: the passphrase that opens what storage holds, or
// "clear all" instead. It reports an opened (or cleared) vault through the
// callback its bind function receives, so it never reaches up into start-up.
import {
  KEYS, storeRemove, storeKeys, loadStoredSites, setSites, setActiveId, setAiProvider, setNotes, setAlertStore,
} from '../state.js';
import { byId as $ } from '../dom.js';
import { showOverlay, hideOverlay } from '../screens.js';
import { _holdPassphrase, unsealStored, asSiteList, asRecord, onVaultLocked } from './seal.js';
import { t } from '../i18n.js';

export function setError(id, text) {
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

async function onUnlock(onOpened) {
  const passphrase = $('tgl-unlock-pass').value;
  if (passphrase === '') {
    setError('tgl-unlock-error', t('vault.unlock.errorEmpty'));
    return;
  }
  let found;
  try {
    found = await unsealStored(passphrase);
  } catch {
    setError('tgl-unlock-error', t('vault.unlock.errorWrong'));
    return;
  }
  if ('sites' in found) setSites(asSiteList(found.sites));
  if ('aiProvider' in found) setAiProvider(asRecord(found.aiProvider));
  setNotes(found.notes);
  setAlertStore(found.alerts);
  _holdPassphrase(passphrase);
  setError('tgl-unlock-error', '');
  hideUnlockOverlay();
  loadStoredSites();
  onOpened();
}

function onClearAll(onOpened) {
  if (!window.confirm(t('vault.unlock.clearQuestion'))) return;
  storeRemove(KEYS.sites);
  storeRemove(KEYS.aiProvider);
  storeRemove(KEYS.active);
  storeRemove(KEYS.recentSites);
  for (const key of storeKeys(KEYS.notes)) storeRemove(key);
  for (const key of storeKeys(KEYS.alerts)) storeRemove(key);
  setSites([]);
  setActiveId('');
  setAiProvider(null);
  setNotes({});
  setAlertStore({});
  hideUnlockOverlay();
  loadStoredSites();
  onOpened();
}

let askOnLock = false;

// onOpened runs once the stored data is in state, unlocked or cleared. From
// here on a lock asks for the passphrase (on the pages that carry overlays).
export function bindUnlock(onOpened) {
  if (!askOnLock) {
    askOnLock = true;
    onVaultLocked(() => {
      if (vaultOverlaysPresent()) showUnlockOverlay();
    });
  }
  const btn = $('tgl-unlock-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', () => onUnlock(onOpened));
  const clear = $('tgl-unlock-clear-btn');
  if (clear) clear.addEventListener('click', () => onClearAll(onOpened));
}
