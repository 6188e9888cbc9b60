// What the user decided about account sync: whether it runs at all (the
// navigation's "Account sync" box, on unless turned off) and which offers
// were answered "no", so the same offer is not put again at the next start.
import { storeGet, storeSet, storeRemove } from '../state.js';
import { byId } from '../dom.js';

const SYNC_OFF_KEY = 'tgl_account_sync';
// {"add": digest, "sync": digest}: the last declined set of each offer.
const DECLINED_KEY = 'tgl_sync_declined';

export function accountSyncOn() {
  return storeGet(SYNC_OFF_KEY) !== 'off';
}

function setAccountSync(on) {
  if (on) storeRemove(SYNC_OFF_KEY);
  else storeSet(SYNC_OFF_KEY, 'off');
}

// The box in the navigation footer; turning it on again takes effect at the
// next start, when sync compares the lists.
export function bindAccountSyncSetting() {
  const box = byId('tgl-account-sync-toggle');
  if (!box || box.dataset.bound === '1') return;
  box.dataset.bound = '1';
  box.checked = accountSyncOn();
  box.addEventListener('change', () => {
    try {
      setAccountSync(box.checked);
    } catch {
      // Storage full: the box says what this start does, the next start the old choice.
    }
  });
}

// A set of sites by their normalised addresses, in the form compared at the
// next start. Only a digest is stored: the list itself may be sealed in the vault.
async function setDigest(kind, addresses) {
  const keys = [...new Set(addresses)].sort();
  const text = kind + '\n' + keys.join('\n');
  const subtle = globalThis.crypto && globalThis.crypto.subtle;
  if (subtle) {
    const bytes = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(text)));
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  // FNV-1a, for a page without Web Crypto: it only has to tell sets apart.
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return 'fnv' + h.toString(16);
}

function declined() {
  try {
    const value = JSON.parse(storeGet(DECLINED_KEY) || '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

// kind: "add" (sites of the account this device lacks) or "sync" (sites of
// this device the account lacks); addresses: the set's normalised addresses.
export async function wasDeclined(kind, addresses) {
  const was = declined()[kind];
  return typeof was === 'string' && was === await setDigest(kind, addresses);
}

export async function rememberDeclined(kind, addresses) {
  const next = { ...declined(), [kind]: await setDigest(kind, addresses) };
  try {
    storeSet(DECLINED_KEY, JSON.stringify(next));
  } catch {
    // Storage full: the offer comes again at the next start.
  }
}

// Sign-out forgets the sites, and with them what was said about them.
export function forgetDeclined() {
  storeRemove(DECLINED_KEY);
}
