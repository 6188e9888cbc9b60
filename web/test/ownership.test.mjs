// HACKING.md's table of page script modules gives each module one line of
// purpose; this keeps the table and the modules from drifting apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SRC = path.join(root, 'web/src');

function tableRows() {
  const text = fs.readFileSync(path.join(root, 'HACKING.md'), 'utf8');
  const section = text.slice(text.indexOf('## Page script modules'));
  const rows = new Map();
  for (const line of section.slice(0, section.indexOf('\n## ', 3)).split('\n')) {
    const m = /^\| `([\w/.-]+\.js)` \| (.*) \|$/.exec(line);
    if (m) rows.set(m[1], m[2].trim());
  }
  return rows;
}

function modules(dir = SRC) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
    ? modules(path.join(dir, e.name))
    : e.name.endsWith('.js') ? [path.relative(SRC, path.join(dir, e.name)).split(path.sep).join('/')] : []));
}

test('every page script has one line of purpose in HACKING.md, and every line a module', () => {
  const rows = tableRows();
  assert.deepEqual([...rows.keys()].sort(), modules().sort(), 'one row per module');
  for (const [file, purpose] of rows) assert.notEqual(purpose, '', `${file}: its purpose`);
});
