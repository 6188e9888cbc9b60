// The static server for the assembled builds answers only files inside its
// root folder: never a sibling folder whose name starts like the root's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startWebServer } from '../../tools/serve-web.mjs';

let dir;
let server;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-serve-'));
  fs.mkdirSync(path.join(dir, 'web', 'v'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'web-private'));
  fs.writeFileSync(path.join(dir, 'web', 'index.html'), '<p>app</p>');
  fs.writeFileSync(path.join(dir, 'web', 'v', 'index.html'), '<p>build</p>');
  fs.writeFileSync(path.join(dir, 'web', '..notes.txt'), 'inside');
  fs.writeFileSync(path.join(dir, 'web-private', 'secret.txt'), 'secret');
  fs.writeFileSync(path.join(dir, 'secret.txt'), 'secret');
  server = await startWebServer(path.join(dir, 'web'));
});

after(async () => {
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

function get(address) {
  const url = new URL(server.url);
  return new Promise((resolve, reject) => {
    http.get({ host: url.hostname, port: url.port, path: address }, (r) => {
      let text = '';
      r.setEncoding('utf8');
      r.on('data', (c) => { text += c; });
      r.on('end', () => resolve({ status: r.statusCode, text }));
    }).on('error', reject);
  });
}

test('files inside the root are served; nothing outside it is', async () => {
  const cases = [
    ['/', 200, '<p>app</p>'],
    ['/index.html', 200, '<p>app</p>'],
    ['/v/', 200, '<p>build</p>'],
    ['/..notes.txt', 200, 'inside'],
    ['/v/..%2Findex.html', 200, '<p>app</p>'],
    ['/..%2Fweb-private/secret.txt', 403, ''],
    ['/v/..%2F..%2Fweb-private/secret.txt', 403, ''],
    ['/..%2Fsecret.txt', 403, ''],
    ['/..%2F', 403, ''],
    ['/missing.txt', 404, 'not found'],
  ];
  for (const [address, status, body] of cases) {
    // Sent as written: fetch would fold the dot segments before they reach the server.
    const res = await get(address);
    assert.deepEqual([res.status, res.text], [status, body], address);
  }
});
