import test from 'node:test';
import assert from 'node:assert/strict';
import { cutLongLists, TooDeepError } from '../src/list-cut.js';
import { seededRandom, checkCase } from './list-cut-cases.mjs';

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

test('a text that is no JSON is handed back whole, for JSON.parse to refuse', async () => {
  const cases = [
    ['unterminated string', '{"a":[1,2,3,"x]}'],
    ['unbalanced', '{"a":[1,2,3]'],
    ['mismatched closer', '{"a":[1,2,3}}'],
    ['a broken key escape', '{"\\x":[1,2,3]}'],
    ['a broken element in the part that would be cut', '{"a":[1,2,3,nope]}'],
    ['a trailing comma', '{"a":[1,2,3,]}'],
    ['a number JSON does not have', '{"a":[1,2,01]}'],
    ['a raw line break in a string', '{"a":[1,2,"x\ny"]}'],
    ['something after the end', '{"a":[1,2,3]} x'],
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

test('a text nested deeper than 64 levels is refused, whatever its size', async () => {
  const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
  const cases = [
    ['65 lists', nested(65)],
    ['records and lists mixed', '{"a":'.repeat(40) + nested(30) + '}'.repeat(40)],
    ['60,000 open lists after half a megabyte of padding', '{"pad":"' + ' '.repeat(500000) + '","a":' + '['.repeat(60000)],
  ];
  for (const [name, text] of cases) {
    await assert.rejects(cutLongLists(text, ceilingOf, { pause: noPause }), TooDeepError, name);
  }
  assert.deepEqual(await cutLongLists(nested(64), ceilingOf, { pause: noPause }), { text: nested(64), cuts: [] }, '64 are read');
});

test('an aborted scan stops at its next breath', async () => {
  const text = JSON.stringify({ a: Array.from({ length: 50 }, (_, i) => i) });
  const abort = new AbortController();
  let pauses = 0;
  const pause = async () => {
    pauses++;
    if (pauses === 2) abort.abort(new Error('time is up'));
  };
  await assert.rejects(cutLongLists(text, ceilingOf, { sliceChars: 10, pause, signal: abort.signal }), { message: 'time is up' });
  assert.equal(pauses, 2);
});

// Random texts (valid ones nested up to 67 deep, with escapes, long strings
// and lists past their ceilings, and the same broken in one place) against
// JSON.parse: the same seed draws the same 10,000 cases every run.
// fuzz/list-cut-property.mjs runs a million.
test('the cut agrees with JSON.parse on a seeded sample of random texts', async () => {
  const rng = seededRandom(20270103);
  const kinds = new Set();
  for (let i = 0; i < 10000; i++) {
    const { kind, failure } = await checkCase(rng);
    kinds.add(kind);
    assert.equal(failure, null, 'case ' + i);
  }
  assert.deepEqual([...kinds].sort(), ['broken', 'cut', 'deep', 'uncut'], 'the sample draws every kind of text');
});
