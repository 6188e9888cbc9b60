// A small document for the drawings' unit tests: markup set through
// innerHTML becomes a tree of elements that can be queried, moved and read
// back. It knows what the page's own markup uses (well-formed tags, quoted
// attributes, void elements, entities) and the selectors its scripts query
// (tag, #id, .class, [attr], [attr="value"], :not(…), descendants, commas);
// anything else throws, so a test never passes on markup it misread.
// Nothing here is a test by itself.

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'wbr']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: '\'', nbsp: '\u00a0' };

function decode(text) {
  return text.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (all, name) => {
    if (name[0] === '#') return String.fromCodePoint(name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : Number(name.slice(1)));
    if (!Object.hasOwn(ENTITIES, name)) throw new Error('dom-fake: unknown entity ' + all);
    return ENTITIES[name];
  });
}

const escText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escAttr = (s) => escText(s).replace(/"/g, '&quot;');

class FakeNode {
  constructor(doc) {
    this.ownerDocument = doc;
    this.parentNode = null;
  }
  get nextSibling() {
    const list = this.parentNode ? this.parentNode.childNodes : [];
    return list[list.indexOf(this) + 1] || null;
  }
  remove() {
    if (!this.parentNode) return;
    const list = this.parentNode.childNodes;
    list.splice(list.indexOf(this), 1);
    this.parentNode = null;
  }
  replaceWith(node) {
    const parent = this.parentNode;
    if (!parent) return;
    parent.insertBefore(node, this);
    this.remove();
  }
}

class FakeText extends FakeNode {
  constructor(doc, data) {
    super(doc);
    this.data = data;
  }
  get textContent() { return this.data; }
  get outerHTML() { return escText(this.data); }
}

// One compound selector (no combinator) matched against an element.
function matchesCompound(el, compound) {
  let rest = compound;
  const take = (re) => {
    const m = re.exec(rest);
    if (m) rest = rest.slice(m[0].length);
    return m;
  };
  const tag = take(/^[a-z][a-z0-9-]*/i);
  if (tag && el.localName !== tag[0].toLowerCase()) return false;
  while (rest) {
    let m;
    if ((m = take(/^#([\w-]+)/))) {
      if (el.getAttribute('id') !== m[1]) return false;
    } else if ((m = take(/^\.([\w-]+)/))) {
      if (!el.classList.contains(m[1])) return false;
    } else if ((m = take(/^\[([\w-]+)(?:="([^"]*)")?\]/))) {
      if (!el.hasAttribute(m[1]) || (m[2] !== undefined && el.getAttribute(m[1]) !== m[2])) return false;
    } else if ((m = take(/^:not\(([^()]+)\)/))) {
      if (matchesCompound(el, m[1])) return false;
    } else {
      throw new Error('dom-fake: selector not understood: ' + compound);
    }
  }
  return true;
}

function matchesSelector(el, selector) {
  return selector.split(',').some((one) => {
    const parts = one.trim().split(/\s+/);
    if (!matchesCompound(el, parts[parts.length - 1])) return false;
    let at = el.parentNode;
    for (let i = parts.length - 2; i >= 0; i--) {
      while (at && !(at instanceof FakeElement && matchesCompound(at, parts[i]))) at = at.parentNode;
      if (!at) return false;
      at = at.parentNode;
    }
    return true;
  });
}

const dataName = (key) => 'data-' + key.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());

export class FakeElement extends FakeNode {
  constructor(doc, tag) {
    super(doc);
    this.localName = tag.toLowerCase();
    this.tagName = this.localName.toUpperCase();
    this.attributes = new Map();
    this.childNodes = [];
    this.listeners = {};
    const el = this;
    this.dataset = new Proxy({}, {
      get: (_t, key) => (typeof key === 'string' ? el.getAttribute(dataName(key)) ?? undefined : undefined),
      set: (_t, key, value) => { el.setAttribute(dataName(key), value); return true; },
    });
    const classes = () => (el.getAttribute('class') || '').split(/\s+/).filter(Boolean);
    this.classList = {
      contains: (name) => classes().includes(name),
      add: (name) => { if (!classes().includes(name)) el.setAttribute('class', [...classes(), name].join(' ')); },
      remove: (name) => el.setAttribute('class', classes().filter((c) => c !== name).join(' ')),
      toggle: (name, on = !classes().includes(name)) => {
        if (on) el.classList.add(name);
        else el.classList.remove(name);
        return on;
      },
    };
    const props = new Map();
    this.style = {
      setProperty: (name, value) => props.set(name, String(value)),
      removeProperty: (name) => props.delete(name),
      getPropertyValue: (name) => props.get(name) ?? '',
    };
    if (this.localName === 'template') this.content = new FakeElement(doc, '#fragment');
  }

  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  removeAttribute(name) { this.attributes.delete(name); }
  hasAttribute(name) { return this.attributes.has(name); }

  get id() { return this.getAttribute('id') || ''; }
  set id(value) { this.setAttribute('id', value); }
  get className() { return this.getAttribute('class') || ''; }
  set className(value) { this.setAttribute('class', value); }
  get hidden() { return this.hasAttribute('hidden'); }
  set hidden(on) { if (on) this.setAttribute('hidden', ''); else this.removeAttribute('hidden'); }
  get disabled() { return this.hasAttribute('disabled'); }
  set disabled(on) { if (on) this.setAttribute('disabled', ''); else this.removeAttribute('disabled'); }
  get value() { return this._value ?? this.getAttribute('value') ?? ''; }
  set value(v) { this._value = String(v); }

  get children() { return this.childNodes.filter((n) => n instanceof FakeElement); }
  get firstChild() { return this.childNodes[0] || null; }

  appendChild(node) { return this.insertBefore(node, null); }
  insertBefore(node, ref) {
    if (node.localName === '#fragment') {
      for (const child of [...node.childNodes]) this.insertBefore(child, ref);
      return node;
    }
    node.remove();
    const at = ref ? this.childNodes.indexOf(ref) : -1;
    if (ref && at < 0) throw new Error('dom-fake: insertBefore with a node that is not a child');
    this.childNodes.splice(at < 0 ? this.childNodes.length : at, 0, node);
    node.parentNode = this;
    return node;
  }

  get textContent() { return this.childNodes.map((n) => n.textContent).join(''); }
  set textContent(text) {
    for (const n of [...this.childNodes]) n.remove();
    if (text !== '') this.appendChild(new FakeText(this.ownerDocument, String(text)));
  }

  get innerHTML() { return this.childNodes.map((n) => n.outerHTML).join(''); }
  set innerHTML(html) {
    for (const n of [...this.childNodes]) n.remove();
    parseInto(this, String(html));
  }
  get outerHTML() {
    const attrs = [...this.attributes].map(([k, v]) => (v === '' ? ' ' + k : ` ${k}="${escAttr(v)}"`)).join('');
    return `<${this.localName}${attrs}>` + (VOID.has(this.localName) ? '' : this.innerHTML + `</${this.localName}>`);
  }

  matches(selector) { return matchesSelector(this, selector); }
  closest(selector) {
    for (let at = this; at instanceof FakeElement; at = at.parentNode) if (at.matches(selector)) return at;
    return null;
  }
  querySelectorAll(selector) {
    const found = [];
    const walk = (el) => {
      for (const child of el.children) {
        if (child.matches(selector)) found.push(child);
        walk(child);
      }
    };
    walk(this);
    return found;
  }
  querySelector(selector) { return this.querySelectorAll(selector)[0] || null; }

  // A table's parts, as the DOM offers them.
  get tHead() { return this.children.find((c) => c.localName === 'thead') || null; }
  get tFoot() { return this.children.find((c) => c.localName === 'tfoot') || null; }
  get tBodies() { return this.children.filter((c) => c.localName === 'tbody'); }

  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  focus() { this.ownerDocument.activeElement = this; }
}

// Well-formed markup only: an unclosed or stray end tag throws.
function parseInto(root, html) {
  const doc = root.ownerDocument;
  const open = [root];
  const top = () => open[open.length - 1];
  const token = /<!--[\s\S]*?-->|<\/([a-z][a-z0-9-]*)\s*>|<([a-z][a-z0-9-]*)((?:\s+[\w:-]+(?:="[^"]*")?)*)\s*(\/?)>|[^<]+/giy;
  let at = 0;
  while (at < html.length) {
    token.lastIndex = at;
    const m = token.exec(html);
    if (!m) throw new Error('dom-fake: markup not understood at ' + JSON.stringify(html.slice(at, at + 40)));
    at = token.lastIndex;
    if (m[0].startsWith('<!--')) continue;
    if (m[1]) {
      const el = top();
      if (open.length === 1 || el.localName !== m[1].toLowerCase()) throw new Error('dom-fake: stray </' + m[1] + '>');
      open.pop();
    } else if (m[2]) {
      const el = new FakeElement(doc, m[2]);
      for (const a of m[3].matchAll(/([\w:-]+)(?:="([^"]*)")?/g)) el.setAttribute(a[1].toLowerCase(), decode(a[2] ?? ''));
      (top().content || top()).appendChild(el);
      if (!VOID.has(el.localName) && !m[4]) open.push(el);
    } else {
      (top().content || top()).appendChild(new FakeText(doc, decode(m[0])));
    }
  }
  if (open.length > 1) throw new Error('dom-fake: <' + top().localName + '> not closed');
}

// An event at target, passed up through its ancestors as a bubbling event
// is, until a listener stops it. `init` adds fields (key, …). Returns the event.
export function dispatch(target, type, init = {}) {
  let stopped = false;
  const ev = {
    type, target, defaultPrevented: false, ...init,
    preventDefault() { ev.defaultPrevented = true; },
    stopPropagation() { stopped = true; },
  };
  for (let at = target; at instanceof FakeElement && !stopped; at = at.parentNode) {
    for (const fn of at.listeners[type] || []) fn(ev);
  }
  return ev;
}

// Gives the document the fakes made (core-fakes.mjs) a body, createElement
// and focus, and the page's Element and Node classes, for drawings that build
// and query real markup. getElementById finds an element in the body first
// (else the stand-in core-fakes.mjs makes). Returns the body.
export function installDom(document) {
  const body = new FakeElement(document, 'body');
  const standIn = document.getElementById.bind(document);
  document.body = body;
  document.activeElement = body;
  document.createElement = (tag) => new FakeElement(document, tag);
  document.getElementById = (id) => body.querySelector('#' + id) || standIn(id);
  globalThis.Element = FakeElement;
  globalThis.Node = FakeNode;
  return body;
}
