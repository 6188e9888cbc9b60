// The small markdown subset that AI answers are written in, turned into markup.
// Pure: no DOM, no state. The text is escaped before any markup is added, so
// whatever an answer carries (tags, attributes) ends up as visible text.
import { esc } from '../format.js';

const CODE_BLOCK_STYLE = 'background:#f8f9fa;padding:10px;border-radius:6px;overflow-x:auto;font-size:12px;font-family:monospace;border:1px solid #e9ecef;margin:8px 0;';
const INLINE_CODE_STYLE = 'background:#f5f5f5;padding:2px 5px;border-radius:3px;font-size:12px;font-family:monospace;';
const OL_STYLE = 'margin:6px 0;padding-left:18px;list-style:decimal;';
const UL_STYLE = 'margin:6px 0;padding-left:18px;list-style:disc;';

const NUMBERED_ITEM = /^([ \t]*)\d+\. ([^\n]+)$/;
const BULLET_ITEM = /^([ \t]*)[-*+] ([^\n]+)$/;

// Code blocks are parked behind this marker while the later steps run, so
// nothing inside them is touched. The marker is removed from the input first.
const MARK = '\u0000';

// esc, but backticks stay: they delimit code and esc never produces "&#96;"
// from anything but a backtick (every "&" it emits is followed by a name).
function escapeKeepingBackticks(text) {
  return esc(text).replace(/&#96;/g, '`');
}

function item(indent, body) {
  return `<li style="margin-left:${indent.length * 12}px;">${body}</li>`;
}

// One pass of the list steps over the lines as they are now: item lines
// become <li>, and each run of them (with the line feeds after its lines)
// is wrapped in one list element.
function wrapLists(text, pattern, listStyle, tag) {
  const lines = text.split('\n');
  let out = '';
  let i = 0;
  while (i < lines.length) {
    const m = pattern.exec(lines[i]);
    if (!m) {
      out += lines[i] + (i < lines.length - 1 ? '\n' : '');
      i += 1;
      continue;
    }
    let items = '';
    while (i < lines.length) {
      const im = pattern.exec(lines[i]);
      if (!im) break;
      items += item(im[1], im[2]);
      i += 1;
    }
    out += `<${tag} style="${listStyle}">${items}</${tag}>`;
  }
  return out;
}

export function parseAiMarkdown(text) {
  let html = escapeKeepingBackticks(String(text ?? '').split(MARK).join(''));

  const blocks = [];
  html = html.replace(/```(?!chart\n)([\s\S]*?)```/g, (_, code) => {
    blocks.push(`<pre style="${CODE_BLOCK_STYLE}"><code>${code}</code></pre>`);
    return MARK + (blocks.length - 1) + MARK;
  });

  html = html.replace(/\*\*([^\n]+?)\*\*/g, '<strong>$1</strong>');
  html = html.replace(/\*([^\n]+?)\*/g, '<em>$1</em>');
  html = html.replace(/`([^`]+)`/g, `<code style="${INLINE_CODE_STYLE}">$1</code>`);
  html = wrapLists(html, NUMBERED_ITEM, OL_STYLE, 'ol');
  html = wrapLists(html, BULLET_ITEM, UL_STYLE, 'ul');
  html = html.replace(/\n/g, '<br>');

  return html.replace(new RegExp(MARK + '(\\d+)' + MARK, 'g'), (_, n) => blocks[Number(n)]);
}
