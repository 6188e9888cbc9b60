import test from 'node:test';
import assert from 'node:assert/strict';
import { cutLongLists } from '../src/list-cut.js';

const noPause = async () => {};

// Ceilings by path, as the answer shapes give them: 'a' keeps 2, 'data.pages' 1, the root list 3.
const CEILINGS = { a: 2, 'data.pages': 1, '': 3, 'none': 0 };
const ceilingOf = (path) => (path.join('.') in CEILINGS ? CEILINGS[path.join('.')] : Infinity);

test('lists past their ceiling keep their first elements and report the length sent', async () => {
  const cases = [
    ['short lists are left as they are', '{"a":[1,2],"b":[1,2,3,4]}', { a: [1, 2], b: [1, 2, 3, 4] }, []],
    ['a list cut to its ceiling', '{"a":[1,2,3,4,5],"b":[1,2,3]}', { a: [1, 2], b: [1, 2, 3] }, [{ path: ['a'], sent: 5 }]],
    ['strings holding commas, brackets, colons and escaped quotes',
      '{"a":["x,]","y\\"[,","z:}","w\\\\"],"k":"a,\\"b"}', { a: ['x,]', 'y"[,'], k: 'a,"b' }, [{ path: ['a'], sent: 4 }]],
    ['records as elements, with lists inside them left whole',
      '{"a":[{"p":[1,2,3,4]},{"p":[5]},{"p":[6,7,8]}]}', { a: [{ p: [1, 2, 3, 4] }, { p: [5] }] }, [{ path: ['a'], sent: 3 }]],
    ['inside an envelope', '{"ok":true,"data":{"pages":[{"v":1},{"v":2},{"v":3}]}}',
      { ok: true, data: { pages: [{ v: 1 }] } }, [{ path: ['data', 'pages'], sent: 3 }]],
    ['a list at the top', '[1,2,3,4,5,6]', [1, 2, 3], [{ path: [], sent: 6 }]],
    ['a ceiling of none', '{"none":[1,[2,3],{"x":[4]}],"a":[1]}', { none: [], a: [1] }, [{ path: ['none'], sent: 3 }]],
    ['an empty list under a ceiling of none', '{"none":[ ]}', { none: [] }, []],
    ['white space around everything', ' { "a" : [ 1 , 2 , 3 ] } ', { a: [1, 2] }, [{ path: ['a'], sent: 3 }]],
    ['the same key deeper is another path', '{"x":{"a":[1,2,3]},"a":[4,5,6]}', { x: { a: [1, 2, 3] }, a: [4, 5] }, [{ path: ['a'], sent: 3 }]],
    ['an escaped key still names the path', '{"\\u0061":[1,2,3]}', { a: [1, 2] }, [{ path: ['a'], sent: 3 }]],
  ];
  for (const [name, text, want, cuts] of cases) {
    const got = await cutLongLists(text, ceilingOf, { pause: noPause });
    assert.deepEqual(JSON.parse(got.text), want, name);
    assert.deepEqual(got.cuts, cuts, name);
  }
});

test('a text the scanner cannot follow is handed back whole, for JSON.parse to judge', async () => {
  const cases = [
    ['unterminated string', '{"a":[1,2,3,"x]}'],
    ['unbalanced', '{"a":[1,2,3]'],
    ['mismatched closer', '{"a":[1,2,3}}'],
    ['a broken key escape', '{"\\x":[1,2,3]}'],
  ];
  for (const [name, text] of cases) {
    assert.deepEqual(await cutLongLists(text, ceilingOf, { pause: noPause }), { text, cuts: [] }, name);
  }
});

test('a long text is scanned in slices with a pause between them', async () => {
  const text = JSON.stringify({ a: Array.from({ length: 50 }, (_, i) => ({ n: i, s: 'row ' + i })) });
  let pauses = 0;
  const got = await cutLongLists(text, ceilingOf, { sliceChars: 100, pause: async () => { pauses++; } });
  assert.deepEqual(JSON.parse(got.text), { a: [{ n: 0, s: 'row 0' }, { n: 1, s: 'row 1' }] });
  assert.ok(pauses >= 10, 'paused ' + pauses + ' times over ' + text.length + ' characters');
});
