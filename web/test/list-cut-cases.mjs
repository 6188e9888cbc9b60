// Random JSON texts, valid and broken, and the check of one against
// cutLongLists with JSON.parse as the judge: used by the seeded sample in
// list-cut.test.mjs and by the long run fuzz/list-cut-property.mjs. Nothing
// here is a test by itself.
import { cutLongLists, TooDeepError, MAX_DEPTH } from '../../web/src/list-cut.js';

// A small fast generator with a seed, so every run draws the same cases.
export function seededRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Ceilings by path, shallow enough to be asked: the root list keeps 3,
// 'a' 2, 'data.pages' 1, 'none' nothing, a list inside the root list 1.
const CEILINGS = { '': 3, a: 2, 'data.pages': 1, none: 0, '[]': 1, 'x.[]': 2 };
const ceilingOf = (path) => (path.join('.') in CEILINGS ? CEILINGS[path.join('.')] : Infinity);

const KEYS = ['a', 'data', 'pages', 'none', 'x', 'b', 'k,"q:', '{['];
const NUMBERS = ['0', '-0', '7', '-12', '3.25', '-0.5', '1e5', '1E+2', '2.5e-3', '-4E-0', '123456789012345678901234567890', '0.000001'];
const CHARS = ['a', 'Z', ' ', ',', ']', '[', '{', '}', ':', '"', '\\', '/', '\n', '\t', '\u0001', '\u001f', 'é', '\u{1F600}', '\ud800', '\u2028'];

const pick = (rng, list) => list[Math.floor(rng() * list.length)];

function space(rng) {
  return rng() < 0.7 ? '' : pick(rng, [' ', '\n', '\t', '\r\n', '  ']);
}

// One character as a JSON string may write it: itself where JSON allows,
// else (or at random) an escape.
function writeChar(rng, ch) {
  if (ch === '"') return '\\"';
  if (ch === '\\') return '\\\\';
  if (ch === '/' && rng() < 0.5) return '\\/';
  if (ch === '\n' && rng() < 0.5) return '\\n';
  if (ch === '\t' && rng() < 0.5) return '\\t';
  const code = ch.charCodeAt(0);
  if (code < 32 || rng() < 0.15) {
    let out = '';
    for (let i = 0; i < ch.length; i++) {
      const hex = ch.charCodeAt(i).toString(16).padStart(4, '0');
      out += '\\u' + (rng() < 0.5 ? hex : hex.toUpperCase());
    }
    return out;
  }
  return ch;
}

function writeString(rng, chars) {
  let out = '"';
  for (const ch of chars) out += writeChar(rng, ch);
  return out + '"';
}

function randomChars(rng) {
  const long = rng() < 0.02;
  const length = long ? 1000 + Math.floor(rng() * 20000) : Math.floor(rng() * 8);
  const chars = [];
  for (let i = 0; i < length; i++) chars.push(long && rng() < 0.9 ? 'x' : pick(rng, CHARS));
  return chars;
}

// A JSON text of a random value at most `depthLeft` containers deep.
function writeValue(rng, depthLeft) {
  const r = rng();
  if (depthLeft > 0 && r < 0.22) {
    const length = rng() < 0.2 ? Math.floor(rng() * 30) : Math.floor(rng() * 5);
    if (length === 0) return '[' + space(rng) + ']';
    const items = [];
    for (let i = 0; i < length; i++) items.push(space(rng) + writeValue(rng, depthLeft - 1) + space(rng));
    return '[' + items.join(',') + ']';
  }
  if (depthLeft > 0 && r < 0.4) {
    const keys = KEYS.filter(() => rng() < 0.35);
    if (!keys.length) return '{' + space(rng) + '}';
    const members = keys.map((k) => space(rng) + writeString(rng, [...k]) + space(rng) + ':' + space(rng) + writeValue(rng, depthLeft - 1) + space(rng));
    return '{' + members.join(',') + '}';
  }
  if (r < 0.6) return writeString(rng, randomChars(rng));
  if (r < 0.85) return pick(rng, NUMBERS);
  return pick(rng, ['true', 'false', 'null']);
}

// A chain of `depth` containers around a small value, keys on the way.
function writeNested(rng, depth) {
  let open = '';
  let close = '';
  for (let i = 0; i < depth; i++) {
    if (rng() < 0.5) {
      open += '[' + space(rng);
      close = ']' + close;
    } else {
      open += '{' + writeString(rng, [...pick(rng, KEYS)]) + ':';
      close = '}' + close;
    }
  }
  return open + writeValue(rng, 0) + close;
}

const BREAKERS = ['"', ',', ']', '}', '[', '{', ':', '\\', 'x', '0', '-', '.', 'e', '\u0001', ' ', 't', '\u00a0'];

// Numbers and words JSON does not have.
const BAD_TOKENS = ['1.', '.5', '01', '-', '1e', '1e+', '+1', '1.e3', '0x1', 'NaN', '-Infinity', 'tru', 'nulll', 'True', '- 1'];

// The text broken in one place: a character dropped, put in or replaced,
// the end cut off, something after the end, or a number or word replaced
// by one JSON does not have.
function breakText(rng, text) {
  const at = Math.floor(rng() * (text.length + 1));
  switch (Math.floor(rng() * 6)) {
    case 5: {
      const tokens = [...text.matchAll(/-?\d[\d.eE+-]*|true|false|null/g)];
      if (!tokens.length) return text.slice(0, at);
      const token = pick(rng, tokens);
      return text.slice(0, token.index) + pick(rng, BAD_TOKENS) + text.slice(token.index + token[0].length);
    }
    case 0: return text.slice(0, at) + text.slice(at + 1);
    case 1: return text.slice(0, at) + pick(rng, BREAKERS) + text.slice(at);
    case 2: return text.slice(0, at) + pick(rng, BREAKERS) + text.slice(at + 1);
    case 3: return text.slice(0, at);
    default: return text + space(rng) + pick(rng, BREAKERS);
  }
}

function depthOf(value) {
  if (!value || typeof value !== 'object') return 0;
  let deepest = 0;
  for (const v of Object.values(value)) deepest = Math.max(deepest, depthOf(v));
  return deepest + 1;
}

// What the cut should leave of a parsed value, and the cuts in the order
// their lists close in the text.
function expectedCut(value, path, cuts) {
  if (!value || typeof value !== 'object') return value;
  if (Array.isArray(value)) {
    const ceiling = path.length <= 2 ? ceilingOf(path) : Infinity;
    const kept = value.slice(0, Math.min(ceiling, value.length)).map((v) => expectedCut(v, [...path, '[]'], cuts));
    if (value.length > ceiling) cuts.push({ path, sent: value.length });
    return kept;
  }
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = expectedCut(v, [...path, k], cuts);
  return out;
}

// One random case: { kind, failure }. kind: 'deep' (valid, nested too deep),
// 'broken' (JSON.parse refuses it), 'cut' or 'uncut' (valid, with or without
// a list past its ceiling); failure: null, or the text and what went wrong.
export async function checkCase(rng) {
  const draw = rng();
  let text;
  if (draw < 0.08) text = space(rng) + writeNested(rng, MAX_DEPTH - 3 + Math.floor(rng() * 7)) + space(rng);
  else text = space(rng) + writeValue(rng, 1 + Math.floor(rng() * 6)) + space(rng);
  if (draw >= 0.08 && draw < 0.4) text = breakText(rng, text);

  let parsed;
  let valid = true;
  try {
    parsed = JSON.parse(text);
  } catch {
    valid = false;
  }
  let got;
  try {
    got = await cutLongLists(text, ceilingOf, { sliceChars: 1 + Math.floor(rng() * 64), pause: async () => {} });
  } catch (err) {
    got = err;
  }
  const cuts = [];
  const want = valid ? expectedCut(parsed, [], cuts) : null;
  let kind = 'broken';
  if (valid) kind = depthOf(parsed) > MAX_DEPTH ? 'deep' : cuts.length ? 'cut' : 'uncut';
  const result = (why) => ({ kind, failure: why ? { text, why } : null });
  if (kind === 'deep') return result(got instanceof TooDeepError ? null : 'not refused as too deep: ' + got);
  if (got instanceof Error) {
    // A broken text may also open too many containers before it breaks.
    return result(kind === 'broken' && got instanceof TooDeepError ? null : 'threw ' + got);
  }
  if (kind === 'broken') return result(got.text === text && got.cuts.length === 0 ? null : 'a broken text came back changed');
  let left;
  try {
    left = JSON.parse(got.text);
  } catch (err) {
    return result('the cut text does not parse: ' + err.message);
  }
  if (JSON.stringify(left) !== JSON.stringify(want)) return result('cut to ' + JSON.stringify(left).slice(0, 200));
  if (JSON.stringify(got.cuts) !== JSON.stringify(cuts)) return result('reported ' + JSON.stringify(got.cuts));
  if (kind === 'uncut' && got.text !== text) return result('changed without a cut');
  return result(null);
}

