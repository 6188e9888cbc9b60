// Small stand-ins for the browser objects the core modules touch, so their
// logic runs under node's test runner. Nothing here is a test by itself.

// localStorage with a size limit (characters of keys plus values), throwing
// the same QuotaExceededError a browser throws when it is full.
export class FakeStorage {
  constructor(quota = Infinity) {
    this.quota = quota;
    this.map = new Map();
  }
  used() {
    let n = 0;
    for (const [k, v] of this.map) n += k.length + v.length;
    return n;
  }
  get length() { return this.map.size; }
  key(i) { return [...this.map.keys()][i] ?? null; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) {
    v = String(v);
    const old = this.map.has(k) ? k.length + this.map.get(k).length : 0;
    if (this.used() - old + k.length + v.length > this.quota) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    this.map.set(k, v);
  }
  removeItem(k) { this.map.delete(k); }
  clear() { this.map.clear(); }
}

// Elements are created on first lookup and keep what the code writes to them.
export class FakeElement {
  constructor(id) {
    this.id = id;
    this.hidden = false;
    this.textContent = '';
    this.innerHTML = '';
    this.value = '';
    this.disabled = false;
    this.dataset = {};
    this.attrs = {};
    this.listeners = {};
  }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  getAttribute(name) { return this.attrs[name] ?? null; }
  setAttribute(name, value) { this.attrs[name] = String(value); }
  focus() {}
  // No children: the overlays look for a field to focus and find none.
  querySelector() { return null; }
  querySelectorAll() { return []; }
}

export function installBrowserFakes({ quota = Infinity, href = 'https://app.example.test/' } = {}) {
  const elements = new Map();
  const meta = new FakeElement('csp');
  const document = {
    getElementById(id) {
      if (!elements.has(id)) elements.set(id, new FakeElement(id));
      return elements.get(id);
    },
    querySelector(sel) { return sel.includes('Content-Security-Policy') ? meta : null; },
    addEventListener() {},
  };
  const confirms = [];
  const answers = [];
  const fakes = {
    storage: new FakeStorage(quota),
    document,
    meta,
    elements,
    confirms,
    // Answers for the next confirmation dialogs, in order; missing ones are "no".
    answerConfirms(...list) { answers.push(...list); },
    requests: [],
    // Handler for fetch: (url, opts) → Response, or throws.
    respond: () => { throw new TypeError('Failed to fetch'); },
  };
  globalThis.localStorage = fakes.storage;
  globalThis.document = document;
  globalThis.window = globalThis;
  Object.defineProperty(globalThis, 'location', { value: new URL(href), configurable: true, writable: true });
  Object.defineProperty(globalThis, 'navigator', { value: { onLine: true }, configurable: true, writable: true });
  globalThis.confirm = (text) => {
    confirms.push(text);
    return answers.length ? answers.shift() : false;
  };
  globalThis.fetch = async (url, opts = {}) => {
    fakes.requests.push({ url: String(url), opts });
    return fakes.respond(String(url), opts);
  };
  return fakes;
}

export function jsonResponse(body, status = 200) {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

// A promise with its resolve handle, to hold an answer back while state changes.
export function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}
