// Cuts the long lists out of a large JSON text before it is parsed. A site
// that sends 100,000 rows makes JSON.parse block the page for a quarter of a
// second or more, and all but the first rows would be dropped by the answer
// check anyway. The text is scanned in slices, letting the page breathe in
// between; each list past its ceiling keeps its first elements, and its
// length as sent is reported. Not a validator: JSON.parse still judges the
// text that is left, and a text the scanner cannot follow is left whole.

// Characters scanned between two breaths: a few milliseconds on a slow
// machine (a 100,000-row answer then blocks the page for under 200 ms in all,
// bench/hostile-paint.mjs).
const SLICE_CHARS = 100000;

const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const COLON = 58;
const OPEN_OBJECT = 123;
const CLOSE_OBJECT = 125;
const OPEN_LIST = 91;
const CLOSE_LIST = 93;

// Lets the page handle what waits (input, paint) before the next slice: a
// message to itself, which timers' clamping does not slow down.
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

// The index just past the string that opens at `start` (a quote), or -1.
function stringEnd(text, start) {
  let at = start + 1;
  for (;;) {
    const quote = text.indexOf('"', at);
    if (quote < 0) return -1;
    let slashes = 0;
    for (let i = quote - 1; text.charCodeAt(i) === BACKSLASH; i--) slashes++;
    if (slashes % 2 === 0) return quote + 1;
    at = quote + 1;
  }
}

const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 13;

// text: a JSON text. ceilingOf(path): the elements to keep of the list at
// `path` (the object keys from the top, "[]" for a list element), or
// Infinity. Resolves to { text, cuts: [{ path, sent }] }: the text with each
// list past its ceiling cut to it, and the length each cut list was sent with.
export async function cutLongLists(text, ceilingOf, { sliceChars = SLICE_CHARS, pause = breathe } = {}) {
  const whole = { text, cuts: [] };
  // One frame per open container: object frames hold the key being read,
  // list frames their commas and whether an element began.
  const stack = [];
  const pieces = [];
  const cuts = [];
  let copiedTo = 0;
  let expectKey = false;
  let lastKey = null;
  // The list whose surplus is being skipped, if any: nothing inside it is cut.
  let skipping = null;
  let nextBreath = sliceChars;
  for (let i = 0; i < text.length; i++) {
    if (i >= nextBreath) {
      nextBreath = i + sliceChars;
      await pause();
    }
    const c = text.charCodeAt(i);
    if (isSpace(c)) continue;
    const top = stack[stack.length - 1];
    if (top && top.kind === 'list' && c !== COMMA && c !== CLOSE_LIST) top.nonEmpty = true;
    if (c === QUOTE) {
      const end = stringEnd(text, i);
      if (end < 0) return whole;
      if (expectKey && !skipping) {
        try {
          lastKey = JSON.parse(text.slice(i, end));
        } catch {
          return whole;
        }
      }
      i = end - 1;
    } else if (c === OPEN_OBJECT || c === OPEN_LIST) {
      const list = c === OPEN_LIST;
      const frame = { kind: list ? 'list' : 'object', key: null, commas: 0, nonEmpty: false };
      if (list && !skipping) {
        frame.path = stack.map((f) => (f.kind === 'object' ? f.key : '[]'));
        frame.ceiling = ceilingOf(frame.path);
        if (frame.ceiling === 0) {
          frame.cutAt = i + 1;
          skipping = frame;
        }
      }
      stack.push(frame);
      expectKey = !list;
    } else if (c === CLOSE_OBJECT || c === CLOSE_LIST) {
      const frame = stack.pop();
      if (!frame || (frame.kind === 'list') !== (c === CLOSE_LIST)) return whole;
      if (frame === skipping) {
        const sent = frame.commas + (frame.nonEmpty ? 1 : 0);
        if (sent > frame.ceiling) {
          pieces.push(text.slice(copiedTo, frame.cutAt));
          copiedTo = i;
          cuts.push({ path: frame.path, sent });
        }
        skipping = null;
      }
      expectKey = false;
    } else if (c === COLON) {
      if (top && top.kind === 'object') top.key = lastKey;
      expectKey = false;
    } else if (c === COMMA && top) {
      if (top.kind === 'object') {
        expectKey = true;
      } else {
        top.commas++;
        if (!skipping && top.commas === top.ceiling) {
          top.cutAt = i;
          skipping = top;
        }
      }
    }
  }
  if (stack.length) return whole;
  pieces.push(text.slice(copiedTo));
  return { text: pieces.join(''), cuts };
}
