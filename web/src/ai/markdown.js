// The small markdown subset that AI answers are written in, turned into markup.
// Pure: no DOM, no state. The text is escaped before any markup is added, so
// whatever an answer carries (tags, attributes) ends up as visible text.
import { esc } from '../format.js';

// The markup's look is the style sheet's (40-ai.css): classes, and an item's
// indent as data-tgl-indent (its leading blanks, at most INDENT_MAX).
const INDENT_MAX = 12;

const NUMBERED_ITEM = /^([ \t]*)\d+\. ([^\n]+)$/;
const BULLET_ITEM = /^([ \t]*)[-*+\uE000] ([^\n]+)$/;
// A "* " bullet marker is parked as BULLET_STAR before emphasis is matched, so
// the star cannot pair with an emphasis star later on its line.
const STAR_BULLET = /^([ \t]*)\* (?=[^\n])/gm;
const BULLET_STAR = '\uE000';

// Code blocks are parked behind this marker while the later steps run, so
// nothing inside them is touched. The marker is removed from the input first.
const MARK = '\u0000';

// esc, but backticks stay: they delimit code and esc never produces "&#96;"
// from anything but a backtick (every "&" it emits is followed by a name).
function escapeKeepingBackticks(text) {
  return esc(text).replace(/&#96;/g, '`');
}

// Fenced blocks, found by plain searches: each opening fence with the nearest
// closing fence after it, as a lazy pattern (open[\s\S]*?close) pairs them,
// but in time linear in the text: such a pattern retried at every fence that
// never closes is quadratic (an answer of 780 kB blocked the page for
// seconds). skip(text, at): an opening fence there is no block's start.
// Each block as [start, end, bodyStart, bodyEnd].
export function fencedBlocks(text, open, close, skip = null) {
  const blocks = [];
  let from = 0;
  for (;;) {
    const at = text.indexOf(open, from);
    if (at < 0) break;
    if (skip && skip(text, at)) {
      from = at + 1;
      continue;
    }
    const body = at + open.length;
    const shut = text.indexOf(close, body);
    // No closing fence after this one, so none after any later one either.
    if (shut < 0) break;
    blocks.push([at, shut + close.length, body, shut]);
    from = shut + close.length;
  }
  return blocks;
}

// The text with each block replaced by what replace(block) returns.
export function replaceBlocks(text, blocks, replace) {
  let out = '';
  let last = 0;
  for (const block of blocks) {
    out += text.slice(last, block[0]) + replace(block);
    last = block[1];
  }
  return out + text.slice(last);
}

// Chart blocks: "```chart" and a line feed, the JSON, a line feed and "```".
export const chartBlocks = (text) => fencedBlocks(text, '```chart\n', '\n```');

// Code blocks: "```" to the next "```", except where a chart block opens.
export const codeBlocks = (text, { exceptCharts = true } = {}) =>
  fencedBlocks(text, '```', '```', exceptCharts ? (t, at) => t.startsWith('chart\n', at + 3) : null);

function item(indent, body) {
  const depth = Math.min(indent.length, INDENT_MAX);
  return (depth ? `<li data-tgl-indent="${depth}">` : '<li>') + body + '</li>';
}

// The list steps: numbered item lines, then (of the lines left) bullet item
// lines become <li>, and each run of items of one kind is wrapped in its list
// element together with the line feeds after its lines. Both kinds are found
// in one pass over the lines so a bullet list right after a numbered one
// still starts on a line of its own.
function wrapLists(text) {
  const lines = text.split('\n');
  const kindOf = (line) => {
    const n = NUMBERED_ITEM.exec(line);
    if (n) return { tag: 'ol', html: item(n[1], n[2]) };
    const b = BULLET_ITEM.exec(line);
    if (b) return { tag: 'ul', html: item(b[1], b[2]) };
    return null;
  };
  let out = '';
  let i = 0;
  while (i < lines.length) {
    const first = kindOf(lines[i]);
    if (!first) {
      out += lines[i] + (i < lines.length - 1 ? '\n' : '');
      i += 1;
      continue;
    }
    let items = '';
    let next = first;
    while (next && next.tag === first.tag) {
      items += next.html;
      i += 1;
      next = i < lines.length ? kindOf(lines[i]) : null;
    }
    out += `<${first.tag} class="tgl-md-list">${items}</${first.tag}>`;
  }
  return out;
}

export function parseAiMarkdown(text) {
  let html = escapeKeepingBackticks(String(text ?? '').split(MARK).join('').split(BULLET_STAR).join(''));

  const blocks = [];
  html = replaceBlocks(html, codeBlocks(html), ([, , from, to]) => {
    blocks.push(`<pre class="tgl-md-pre"><code>${html.slice(from, to)}</code></pre>`);
    return MARK + (blocks.length - 1) + MARK;
  });

  html = html.replace(STAR_BULLET, `$1${BULLET_STAR} `);
  html = html.replace(/\*\*([^\n]+?)\*\*/g, '<strong>$1</strong>');
  html = html.replace(/\*([^\n]+?)\*/g, '<em>$1</em>');
  html = html.replace(/`([^`]+)`/g, '<code class="tgl-md-code">$1</code>');
  html = wrapLists(html);
  html = html.replace(/\n/g, '<br>');

  return html.replace(new RegExp(MARK + '(\\d+)' + MARK, 'g'), (_, n) => blocks[Number(n)]);
}
