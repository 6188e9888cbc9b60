import test from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { _encryptString, _decryptString, _b64ToAb, _abToB64, _deriveKey } from '../../web/src/vault/crypto.js';
import { saveSites, saveAiProvider, _holdPassphrase } from '../../web/src/vault/seal.js';
import { bindUnlock } from '../../web/src/vault/unlock.js';
import { state, isEncrypted } from '../../web/src/state.js';

const fakes = installBrowserFakes();

test('vault text layout: salt, vector, ciphertext and tag, fresh each time', async () => {
  const plain = JSON.stringify([{ id: 'a', label: 'Café ☕ 日本', siteUrl: 'https://x.test', credentials: 'dTpw' }]);
  const utf8Len = new TextEncoder().encode(plain).length;
  const one = await _encryptString(plain, 'correct horse');
  const two = await _encryptString(plain, 'correct horse');
  assert.match(one, /^[A-Za-z0-9+/]+={0,2}$/);
  assert.equal(_b64ToAb(one).length, 28 + utf8Len + 16);
  assert.notEqual(one, two);
  assert.notDeepEqual(_b64ToAb(one).subarray(0, 16), _b64ToAb(two).subarray(0, 16));
  assert.equal(await _decryptString(one, 'correct horse'), plain);
  assert.equal(await _decryptString(two, 'correct horse'), plain);
});

test('a vault text written earlier still opens: the key derivation is fixed', async () => {
  // Made once with PBKDF2-SHA-256 at 100000 iterations and checked then with
  // node:crypto; a change in the derivation leaves every stored vault shut.
  const stored = 'Yz+pAgLDlFh4BdUScnH+WlZ/4/nfg8e9m1cY/HWy1NACZAfFODzn0c8q+04EP3mw56wYdlQsFBiBxurs91zFOcsICTzaHKTnqUxf'
    + '+jrITBS5iVC2H56TjRSKbERDWOrt+rvok+NpD3cBt/ZvlZeIrDrRtLowY2+w';
  assert.equal(await _decryptString(stored, 'correct horse battery'),
    '[{"id":"a","label":"Café","siteUrl":"https://a.test","credentials":"dTpw"}]');
});

test('decryption refuses wrong passphrases and damaged or empty vault text', async () => {
  const vault = await _encryptString('[]', 'secret1');
  const bytes = _b64ToAb(vault);
  bytes[bytes.length - 1] ^= 1;
  const cases = [
    ['wrong passphrase', vault, 'secret2'],
    ['passphrase with an extra space', vault, 'secret1 '],
    ['flipped tag bit', _abToB64(bytes), 'secret1'],
    ['truncated', vault.slice(0, 40), 'secret1'],
    ['white space only', '   \n ', 'secret1'],
    ['not Base64', 'this is not base64!', 'secret1'],
  ];
  for (const [name, text, pass] of cases) {
    await assert.rejects(_decryptString(text, pass), `${name} must fail`);
  }
});

test('derived key is AES-256-GCM and cannot be exported', async () => {
  const key = await _deriveKey('passphrase', new Uint8Array(16));
  assert.equal(key.extractable, false);
  assert.equal(key.algorithm.name, 'AES-GCM');
  assert.equal(key.algorithm.length, 256);
  assert.deepEqual([...key.usages].sort(), ['decrypt', 'encrypt']);
});

test('plain or vault text', () => {
  const cases = [
    [null, false], [undefined, false], ['', false],
    ['[]', false], ['{"a":1}', false], ['  \n[1]', false], ['\t{}', false],
    ['   ', true], ['abc=', true], ['null', true], ['"text"', true],
  ];
  for (const [value, expected] of cases) {
    assert.equal(isEncrypted(value), expected, JSON.stringify(value));
  }
});

test('saves write plain JSON without a passphrase and vault text with one', async () => {
  fakes.storage.clear();
  const sites = [{ id: '1', label: 'A', siteUrl: 'https://a.test', credentials: 'dTpw' }];
  const provider = { endpoint: 'https://ai.test/v1', apiKey: 'sk-1', model: 'm' };
  _holdPassphrase(null);
  await saveSites(sites);
  await saveAiProvider(provider);
  assert.deepEqual([state.sites, state.aiProvider], [sites, provider]);
  assert.deepEqual(JSON.parse(localStorage.getItem('tgl_sites')), state.sites);
  assert.deepEqual(JSON.parse(localStorage.getItem('tgl_ai_provider')), state.aiProvider);

  _holdPassphrase('hunter22');
  await saveSites(sites);
  await saveAiProvider(provider);
  const sealedSites = localStorage.getItem('tgl_sites');
  const ai = localStorage.getItem('tgl_ai_provider');
  assert.ok(isEncrypted(sealedSites) && isEncrypted(ai));
  assert.ok(!sealedSites.includes('dTpw') && !ai.includes('sk-1'));
  assert.deepEqual(JSON.parse(await _decryptString(sealedSites, 'hunter22')), state.sites);
  assert.deepEqual(JSON.parse(await _decryptString(ai, 'hunter22')), state.aiProvider);

  await saveAiProvider(null);
  assert.equal(localStorage.getItem('tgl_ai_provider'), null);
  _holdPassphrase(null);
});

test('a page without the passphrase never writes over stored vault text, and asks to unlock', async (t) => {
  t.after(() => { _holdPassphrase(null); fakes.storage.clear(); });
  const vaultText = 'Yz+pAgLDlFh4BdUScnH+WlZ/4/nfg8e9m1cY/HWy1NACZAfFODzn0c8q+04EP3mw56wYdlQsFBiBxurs91zFOcsICTzaHKTnqUxf'
    + '+jrITBS5iVC2H56TjRSKbERDWOrt+rvok+NpD3cBt/ZvlZeIrDrRtLowY2+w';
  const cases = [
    ['site list', 'tgl_sites', () => saveSites([{ id: 'new', credentials: 'bmV3OnB3' }])],
    ['AI record', 'tgl_ai_provider', () => saveAiProvider({ apiKey: 'sk-new' })],
    ['AI record removal', 'tgl_ai_provider', () => saveAiProvider(null)],
  ];
  // The page binds its unlock overlay at start; from then on a lock asks.
  bindUnlock(() => {});
  for (const [name, key, save] of cases) {
    fakes.storage.clear();
    _holdPassphrase(null);
    localStorage.setItem(key, vaultText);
    fakes.document.getElementById('tgl-unlock').hidden = true;
    await assert.rejects(save(), /locked/, name);
    assert.equal(localStorage.getItem(key), vaultText, name + ': the vault text stays');
    assert.equal(fakes.document.getElementById('tgl-unlock').hidden, false, name + ': the unlock overlay shows');
    assert.deepEqual(state.sites, [], name + ': nothing decrypted stays in memory');
  }
});
