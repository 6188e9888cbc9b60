// Site-supplied text as it may enter a confirmation question: one line, cut
// short, nothing that moves or hides the words around it. The desktop
// program lays a question out on its UI thread, so a site's 300 kB label
// would freeze the window; a newline or a right-to-left override would let a
// label pose as another line of the question. Pure.

// Characters a question shows for a site: a long shop name fits, a page does not.
export const QUESTION_PART_MAX = 100;
// A label longer than this is not a name: account sync and the add-site
// check refuse it (the site is then named by its host). Long labels below it
// are kept and cut where they are shown; one of hundreds of kilobytes would
// only weigh down every copy of the site list.
export const LABEL_MAX_CHARS = 16 * 1024;
// Browsers keep addresses far longer, but no WordPress home is near this.
export const ADDRESS_MAX_CHARS = 2048;

// C0 and C1 controls (newlines among them), the line and paragraph
// separators, and the marks and overrides that reorder text. Matching
// controls is the point here.
// eslint-disable-next-line no-control-regex
const UNSHOWN = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u200e\u200f\u202a-\u202e\u2066-\u2069]+/g;

// `value` as at most `max` characters (code points, an ellipsis included when
// cut), controls turned into spaces and runs of blanks into one. Only the
// front of a long text is looked at, so a huge one costs no more than a short one.
export function questionText(value, max = QUESTION_PART_MAX) {
  if (value == null) return '';
  const text = String(value);
  // Enough UTF-16 units for `max` code points even after blanks collapse a little.
  // A pair of surrogates split at the cut is left out whole.
  const front = text.slice(0, max * 4).replace(/[\ud800-\udbff]$/, '');
  const clean = front.replace(UNSHOWN, ' ').replace(/\s+/g, ' ').trim();
  const chars = Array.from(clean);
  const cut = chars.length > max || front.length < text.length;
  if (!cut) return clean;
  return chars.slice(0, max - 1).join('').trimEnd() + '\u2026';
}
