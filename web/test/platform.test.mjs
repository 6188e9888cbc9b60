import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { SHELL_COMMANDS, shellInvoke } from '../src/platform.js';

// The page and the shell name the same commands: the page's list is what the
// shell's command table registers, neither more nor fewer.
test('the page\'s shell commands are the ones the shell registers', () => {
  const table = readFileSync(new URL('../../shell/core/commands.cpp', import.meta.url), 'utf8');
  const registered = [...table.matchAll(/table\.add\(\s*"([a-z_]+)"/g)].map((m) => m[1]);
  assert.deepEqual(Object.values(SHELL_COMMANDS).sort(), registered.sort());
});

test('a command the shell does not have is refused before it reaches the bridge', async () => {
  const calls = [];
  globalThis.__DESKTOP_BRIDGE__ = { invoke: async (name) => { calls.push(name); return 'ok'; } };
  try {
    await assert.rejects(shellInvoke('rm_rf'), /unknown shell command: rm_rf/);
    assert.equal(await shellInvoke(SHELL_COMMANDS.openDownloads), 'ok');
    assert.deepEqual(calls, ['tgl_open_downloads']);
  } finally {
    delete globalThis.__DESKTOP_BRIDGE__;
  }
});
