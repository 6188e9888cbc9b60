#!/usr/bin/env node
// Web app core figures, measured side by side in one run (not pass/fail):
//  - unlock: one PBKDF2 derivation (100000 iterations) plus AES-GCM per
//    encrypted key, for a start with one and with two encrypted keys;
//  - a cached read (readReported) beside building its request address alone, the floor
//    that any cache lookup has to pay.
// Runs under node's Web Crypto; a browser's figures differ by a constant factor.
import { performance } from 'node:perf_hooks';
import { installBrowserFakes, jsonResponse } from '../web/test/core-fakes.mjs';
import { _encryptString, _decryptString } from '../web/src/vault/crypto.js';
import { readReported, apiUrl } from '../web/src/api.js';
import { state } from '../web/src/state.js';
import { median, SMOKE } from './lib.mjs';

const fakes = installBrowserFakes();


async function timeAsync(fn, runs) {
  const out = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn();
    out.push(performance.now() - t0);
  }
  return median(out);
}

async function benchUnlock() {
  const sites = JSON.stringify(Array.from({ length: 5 }, (_, i) => ({
    id: 'id' + i, label: 'Site ' + i, siteUrl: `https://site${i}.example`, credentials: btoa(`user${i}:abcd efgh ijkl mnop qrst uvwx`),
  })));
  const ai = JSON.stringify({ endpoint: 'https://api.example/v1', apiKey: 'sk-' + 'x'.repeat(48), model: 'gpt', voiceLang: 'en-US' });
  const pass = 'correct horse battery staple';
  const vaultSites = await _encryptString(sites, pass);
  const vaultAi = await _encryptString(ai, pass);
  await _decryptString(vaultSites, pass); // warm-up
  // Interleaved so that load from other processes hits all three alike.
  const ones = [];
  const twos = [];
  const saves = [];
  const rounds = SMOKE ? 1 : 15;
  for (let i = 0; i < rounds; i++) {
    ones.push(await timeAsync(() => _decryptString(vaultSites, pass), 1));
    twos.push(await timeAsync(async () => {
      await _decryptString(vaultSites, pass);
      await _decryptString(vaultAi, pass);
    }, 1));
    saves.push(await timeAsync(() => _encryptString(sites, pass), 1));
  }
  const one = median(ones);
  const two = median(twos);
  const save = median(saves);
  console.log(`unlock, one encrypted key:   ${one.toFixed(1)} ms (median of ${rounds})`);
  console.log(`unlock, two encrypted keys:  ${two.toFixed(1)} ms  (ratio ${(two / one).toFixed(2)}, expected ~2: one derivation per key)`);
  console.log(`encrypted save of the sites: ${save.toFixed(1)} ms`);
}

async function benchCachedGet() {
  Object.assign(state, { siteUrl: 'https://shop.example', credentials: 'dTpw', period: '30d', view: 'overview' });
  const site = { id: 'shop', siteUrl: state.siteUrl, credentials: state.credentials };
  const params = { period: '30d', limit: 20, search: 'checkout page' };
  // The first read asks the fake site; every later one is a memory hit.
  const pages = Array.from({ length: 100 }, (_, i) => ({ page: '/p' + i, views: i, avg_time: 30 }));
  fakes.respond = () => jsonResponse({ ok: true, data: { pages } });
  await readReported(site, 'pages', params);
  fakes.respond = () => { throw new TypeError('Failed to fetch'); };
  const n = SMOKE ? 2000 : 200000;
  for (let i = 0; i < 1000; i++) await readReported(site, 'pages', params); // warm-up
  let t0 = performance.now();
  for (let i = 0; i < n; i++) await readReported(site, 'pages', params);
  const cached = (performance.now() - t0) / n;
  t0 = performance.now();
  let sink = 0;
  for (let i = 0; i < n; i++) sink += apiUrl(site, 'pages', params).length;
  const floor = (performance.now() - t0) / n;
  if (sink === 0) console.log('');
  console.log(`cached read:                 ${(cached * 1000).toFixed(2)} µs per call`);
  console.log(`address building alone:      ${(floor * 1000).toFixed(2)} µs per call  (cached read = ${(cached / floor).toFixed(1)}× the address)`);
}

await benchUnlock();
await benchCachedGet();
