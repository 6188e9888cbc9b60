// Cuts the long lists out of a JSON text before it is parsed, and refuses a
// text nested deeper than any answer is. A site that sends 100,000 rows makes
// JSON.parse block the page for a quarter of a second or more, and all but
// the first rows would be dropped by the answer check anyway. The text is
// scanned in slices, letting the page breathe in between; each list past its
// ceiling keeps its first elements, and its length as sent is reported. The
// scan follows JSON's grammar exactly: a text JSON.parse would refuse is
// handed back whole, for JSON.parse to refuse with its own words. Work and
// memory are linear in the text: only the few shallow lists that can have a
// ceiling get a path.

// Characters scanned between two breaths: a few milliseconds on a slow
// machine (a 100,000-row answer then blocks the page for under 200 ms in all,
// bench/hostile-paint.mjs).
const SLICE_CHARS = 100000;

// Containers open at once, at most. Answers nest five or six deep; 60,000
// nested lists once cost the page many gigabytes on their way to JSON.parse
// and the views.
export const MAX_DEPTH = 64;

// Lists at most this deep (keys above them) can have a ceiling: the answer's
// own lists and those of its envelope's data. Deeper ones are never cut.
const PATH_DEPTH = 2;

const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const COLON = 58;
const MINUS = 45;
const DOT = 46;
const ZERO = 48;
const NINE = 57;
const OPEN_OBJECT = 123;
const CLOSE_OBJECT = 125;
const OPEN_LIST = 91;
const CLOSE_LIST = 93;

// The text opens more containers at once than MAX_DEPTH.
export class TooDeepError extends Error {
  constructor(limit) {
    super('nested deeper than ' + limit + ' levels');
    this.name = 'TooDeepError';
  }
}

// Lets the page handle what waits (input, paint, timers) before the next
// slice: a message to itself, which timers' clamping does not slow down.
function breathe() {
  return new Promise((resolve) => {
    if (typeof MessageChannel !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function stopIfAborted(signal) {
  if (signal && signal.aborted) throw signal.reason || new Error('aborted');
}

const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 13;
const isDigit = (c) => c >= ZERO && c <= NINE;
const isHex = (c) => isDigit(c) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
// The characters after a backslash other than u: " \ / b f n r t.
const isShortEscape = (c) => c === 34 || c === 92 || c === 47 || c === 98 || c === 102 || c === 110 || c === 114 || c === 116;

// The index just past the string that opens at `start` (a quote), or -1 when
// it is no JSON string (unterminated, a raw control character, a bad escape).
function stringEnd(text, start) {
  for (let i = start + 1; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) return i + 1;
    if (c < 32) return -1;
    if (c === BACKSLASH) {
      const e = text.charCodeAt(++i);
      if (e === 117) {
        for (let k = 1; k <= 4; k++) if (!isHex(text.charCodeAt(i + k))) return -1;
        i += 4;
      } else if (!isShortEscape(e)) {
        return -1;
      }
    }
  }
  return -1;
}

function digitsEnd(text, i) {
  while (isDigit(text.charCodeAt(i))) i++;
  return i;
}

// The index just past the number that starts at `start`, or -1.
function numberEnd(text, start) {
  let i = start;
  if (text.charCodeAt(i) === MINUS) i++;
  const first = text.charCodeAt(i);
  if (first === ZERO) i++;
  else if (isDigit(first)) i = digitsEnd(text, i + 1);
  else return -1;
  if (text.charCodeAt(i) === DOT) {
    if (!isDigit(text.charCodeAt(i + 1))) return -1;
    i = digitsEnd(text, i + 1);
  }
  const e = text.charCodeAt(i);
  if (e === 101 || e === 69) {
    i++;
    const sign = text.charCodeAt(i);
    if (sign === 43 || sign === MINUS) i++;
    if (!isDigit(text.charCodeAt(i))) return -1;
    i = digitsEnd(text, i);
  }
  return i;
}

// The index just past a true, false or null at `start`, or -1.
function literalEnd(text, start) {
  for (const word of ['true', 'false', 'null']) {
    if (text.startsWith(word, start)) return start + word.length;
  }
  return -1;
}

// What the scanner expects next.
const VALUE = 0; // a value
const VALUE_OR_END = 1; // just after "[": a value or "]"
const KEY = 2; // after "," in a record: a key
const KEY_OR_END = 3; // just after "{": a key or "}"
const COLON_NEXT = 4; // after a key
const AFTER = 5; // after a value: "," or the closer, or the end of the text

// text: a JSON text. ceilingOf(path): the elements to keep of the list at
// `path` (the object keys from the top, "[]" for a list element; asked only
// for lists at most two deep), or Infinity. Resolves to { text, cuts:
// [{ path, sent }] }: the text with each list past its ceiling cut to it,
// and the length each cut list was sent with; a text that is no JSON comes
// back whole and uncut. Rejects with TooDeepError for a text nested deeper
// than `maxDepth`, and with the signal's reason once `signal` aborts (checked
// at every breath, so a request's time limit ends the scan too).
export async function cutLongLists(text, ceilingOf, {
  sliceChars = SLICE_CHARS, pause = breathe, signal = null, maxDepth = MAX_DEPTH,
} = {}) {
  const whole = { text, cuts: [] };
  // One frame per open container: lists count the elements begun; records
  // hold the key being read where a list below could have a ceiling.
  const stack = [];
  const pieces = [];
  const cuts = [];
  let copiedTo = 0;
  // The list whose surplus is being skipped, if any: nothing inside it is cut.
  let skipping = null;
  let expect = VALUE;
  let nextBreath = sliceChars;
  const n = text.length;
  let i = 0;
  stopIfAborted(signal);
  for (;;) {
    while (i < n && isSpace(text.charCodeAt(i))) i++;
    if (i >= n) break;
    if (i >= nextBreath) {
      nextBreath = i + sliceChars;
      await pause();
      stopIfAborted(signal);
    }
    const c = text.charCodeAt(i);
    const top = stack.length ? stack[stack.length - 1] : null;
    if (expect === COLON_NEXT) {
      if (c !== COLON) return whole;
      expect = VALUE;
      i++;
    } else if (expect === KEY || expect === KEY_OR_END) {
      if (c === CLOSE_OBJECT && expect === KEY_OR_END) {
        stack.pop();
        expect = AFTER;
        i++;
        continue;
      }
      if (c !== QUOTE) return whole;
      const end = stringEnd(text, i);
      if (end < 0) return whole;
      if (stack.length <= PATH_DEPTH && !skipping) top.key = JSON.parse(text.slice(i, end));
      expect = COLON_NEXT;
      i = end;
    } else if (expect === AFTER) {
      if (!top) return whole;
      if (c === COMMA) {
        if (top.list) {
          if (!skipping && top.count === top.ceiling) {
            top.cutAt = i;
            skipping = top;
          }
          expect = VALUE;
        } else {
          expect = KEY;
        }
        i++;
      } else if (c === (top.list ? CLOSE_LIST : CLOSE_OBJECT)) {
        stack.pop();
        if (top === skipping) {
          pieces.push(text.slice(copiedTo, top.cutAt));
          copiedTo = i;
          cuts.push({ path: top.path, sent: top.count });
          skipping = null;
        }
        i++;
      } else {
        return whole;
      }
    } else {
      // A value, or the end of a list just opened.
      if (c === CLOSE_LIST && expect === VALUE_OR_END) {
        stack.pop();
        // A list with a ceiling of none that was sent empty is not cut.
        if (top === skipping) skipping = null;
        expect = AFTER;
        i++;
        continue;
      }
      if (top && top.list) top.count++;
      if (c === OPEN_LIST || c === OPEN_OBJECT) {
        if (stack.length >= maxDepth) throw new TooDeepError(maxDepth);
        const list = c === OPEN_LIST;
        const frame = { list, count: 0, key: null, ceiling: Infinity, cutAt: 0, path: null };
        if (list && !skipping && stack.length <= PATH_DEPTH) {
          frame.path = stack.map((f) => (f.list ? '[]' : f.key));
          frame.ceiling = ceilingOf(frame.path);
          if (frame.ceiling === 0) {
            frame.cutAt = i + 1;
            skipping = frame;
          }
        }
        stack.push(frame);
        expect = list ? VALUE_OR_END : KEY_OR_END;
        i++;
        continue;
      }
      let end;
      if (c === QUOTE) end = stringEnd(text, i);
      else if (c === MINUS || isDigit(c)) end = numberEnd(text, i);
      else end = literalEnd(text, i);
      if (end < 0) return whole;
      expect = AFTER;
      i = end;
    }
  }
  if (stack.length || expect !== AFTER) return whole;
  pieces.push(text.slice(copiedTo));
  return { text: pieces.join(''), cuts };
}
