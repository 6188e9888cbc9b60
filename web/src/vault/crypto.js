// The vault text: Base64(salt 16 | IV 12 | AES-256-GCM ciphertext with tag),
// its key derived from the passphrase with PBKDF2-SHA-256. Pure: no storage,
// no page.

const SALT_LEN = 16;
const IV_LEN = 12;
const TAG_LEN = 16;
const PBKDF2_ITERATIONS = 100000;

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
