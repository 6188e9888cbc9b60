// HACKING.md's table of page script modules names what each module exports;
// this keeps the table and the code from drifting apart.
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
    if (m) rows.set(m[1], new Set([...m[2].matchAll(/`(\w+)`/g)].map((n) => n[1])));
  }
  return rows;
}

function modules(dir = SRC) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
    ? modules(path.join(dir, e.name))
    : e.name.endsWith('.js') ? [path.relative(SRC, path.join(dir, e.name)).split(path.sep).join('/')] : []));
}

function exportedNames(file) {
  const source = fs.readFileSync(path.join(SRC, file), 'utf8');
  return new Set([...source.matchAll(/^export (?:async )?(?:function\*?|const|let|class) (\w+)/gm)].map((m) => m[1]));
}

test('every page script has a row that names exactly its exports', () => {
  const rows = tableRows();
  assert.deepEqual([...rows.keys()].sort(), modules().sort(), 'one row per module');
  for (const [file, listed] of rows) {
    const exported = exportedNames(file);
    assert.deepEqual([...exported].filter((n) => !listed.has(n)), [], `${file}: exported but not in its row`);
    assert.deepEqual([...listed].filter((n) => !exported.has(n)), [], `${file}: in its row but not exported`);
  }
});
