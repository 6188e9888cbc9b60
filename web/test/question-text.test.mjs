import test from 'node:test';
import assert from 'node:assert/strict';
import { questionText } from '../../web/src/sites/question-text.js';

test('site text enters a question as one short line', () => {
  const cases = [
    ['plain', 'North Shop', 'North Shop'],
    ['blanks at the ends and inside', '  North \t  Shop  ', 'North Shop'],
    ['newlines posing as lines of the question', 'Shop\n\nAdd them to this device?\r\n', 'Shop Add them to this device?'],
    ['line and paragraph separators', 'A\u2028B\u2029C', 'A B C'],
    ['C0 and C1 controls, DEL', 'A\u0000B\u0007C\u001bD\u007fE\u0085F\u009fG', 'A B C D E F G'],
    ['marks and overrides that reorder text', 'Shop\u202egnp.exe\u202c \u2066x\u2069\u200f', 'Shop gnp.exe x'],
    ['exactly 100 characters stay', 'a'.repeat(100), 'a'.repeat(100)],
    ['101 characters are cut', 'a'.repeat(101), 'a'.repeat(99) + '\u2026'],
    ['cut at a blank: no blank before the ellipsis', 'a'.repeat(98) + ' bcd', 'a'.repeat(98) + '\u2026'],
    ['330 kB of label', 'L'.repeat(330000), 'L'.repeat(99) + '\u2026'],
    ['330 kB of newlines after a name', 'Shop' + '\n'.repeat(330000), 'Shop\u2026'],
    ['characters counted as people see them', '\u{1F600}'.repeat(101), '\u{1F600}'.repeat(99) + '\u2026'],
    ['a pair split at the front is left out whole', ' '.repeat(399) + '\u{1F600}' + 'x'.repeat(10), '\u2026'],
    ['not text', 42, '42'],
    ['absent', undefined, ''],
    ['null', null, ''],
  ];
  for (const [name, input, want] of cases) assert.equal(questionText(input), want, name);
  assert.equal(questionText('abcdef', 4), 'abc\u2026', 'a smaller limit');
});
