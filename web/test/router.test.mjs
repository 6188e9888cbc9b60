import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../src/state.js';
import {
  switchView, renderView, bindPeriodSelect, bindMenuToggle, toggleNav, closeNav,
  viewTitle, viewRenderer, setViewTable, startAutoRefresh, stopAutoRefresh, autoRefreshRunning,
} from '../src/router.js';
import { readCached, memoryAnswer } from '../src/api.js';
import { VIEWS } from '../src/view-table.js';
import { showLoginRefused } from '../src/read-errors.js';
import { refreshInPlace } from '../src/view-requests.js';

setViewTable(VIEWS);

// Just enough of a document for the router: elements by id, nav links with
// classes and data-view, and listeners that tests fire by hand.
class El {
  constructor(id, { view, classes = [] } = {}) {
    this.id = id;
    this.hidden = false;
    this.value = '';
    this.textContent = '';
    this.innerHTML = '';
    this.dataset = view ? { view } : {};
    this.classes = new Set(classes);
    this.listeners = {};
    this.classList = {
      add: (c) => this.classes.add(c),
      remove: (c) => this.classes.delete(c),
      contains: (c) => this.classes.has(c),
      toggle: (c, on) => (on ? this.classes.add(c) : this.classes.delete(c)),
    };
  }
  setAttribute(name, value) { (this.attrs ||= {})[name] = String(value); }
  getAttribute(name) { return this.attrs && Object.hasOwn(this.attrs, name) ? this.attrs[name] : null; }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  fire(type, ev = {}) {
    const e = { preventDefault() {}, stopPropagation() { this.stopped = true; }, ...ev };
    for (const fn of this.listeners[type] || []) fn(e);
    return e;
  }
}

let els;
let links;
let stored;
function page(ids) {
  els = new Map(ids.map((id) => [id, new El(id)]));
  links = ['overview', 'pages', 'blank'].map((v) =>
    new El('', { view: v, classes: ['tgl-nav-link', ...(v === 'overview' ? ['tgl-active'] : [])] }));
  globalThis.document = {
    getElementById: (id) => els.get(id) || null,
    querySelectorAll: (sel) => (sel === '.tgl-nav-link' ? links : []),
    querySelector: (sel) => (sel === '.tgl-nav-link.tgl-active'
      ? links.find((l) => l.classes.has('tgl-active')) || null : null),
  };
  stored = new Map();
  globalThis.localStorage = {
    getItem: (k) => (stored.has(k) ? stored.get(k) : null),
    setItem: (k, v) => stored.set(k, String(v)),
    removeItem: (k) => stored.delete(k),
    get length() { return stored.size; },
    key: (i) => [...stored.keys()][i] ?? null,
  };
}

beforeEach(() => {
  Object.assign(state, { view: 'overview', period: '30d', dateFrom: '', dateTo: '' });
});
afterEach(() => {
  stopAutoRefresh();
});

// Puts one answer into the client's memory cache, as a read from the site
// would; its address is returned.
const MEMORY_SITE = { siteUrl: 'https://a.test', credentials: 'dTpw' };
const MEMORY_URL = 'https://a.test/wp-json/tgl/v1/overview?period=30d';
async function fillMemory() {
  const realFetch = globalThis.fetch;
  globalThis.fetch = async () => new Response(JSON.stringify({ ok: true, data: { pageviews: 1 } }));
  try {
    await readCached(MEMORY_SITE, 'overview', { period: '30d' });
  } finally {
    globalThis.fetch = realFetch;
  }
  assert.ok(memoryAnswer(MEMORY_URL), 'the answer is in memory at ' + MEMORY_URL);
}

test('titles come from the view table, or the key itself', () => {
  const rows = [['pages', 'Top Pages'], ['clicks', 'Click Tracking'], ['ai-chat', 'AI Assistant'],
    ['overview', 'Overview'], ['nope', 'nope'], ['toString', 'toString']];
  for (const [key, title] of rows) assert.equal(viewTitle(key), title, key);
  assert.equal(viewRenderer('toString'), null);
  for (const key of ['overview', 'pages', 'audience', 'referrers', 'behavior', 'woocommerce', 'campaigns',
    'user-flow', 'clicks', 'heatmap', 'export', 'install', 'ai-settings', 'ai-chat']) {
    assert.equal(typeof viewRenderer(key), 'function', key);
  }
});

test('switching to a view without a container moves title and highlight only', () => {
  page(['tgl-view-overview', 'tgl-view-title', 'tgl-loading']);
  startAutoRefresh();
  switchView('blank');
  assert.equal(els.get('tgl-view-overview').hidden, true);
  assert.equal(state.view, 'blank');
  assert.equal(els.get('tgl-view-title').textContent, 'blank');
  assert.deepEqual(links.map((l) => l.classes.has('tgl-active')), [false, false, true]);
  assert.equal(autoRefreshRunning(), true, 'the running timer keeps running');
});

test('period changes: presets clear the range and render; custom draws the dates it shows, and waits while one is missing', async () => {
  page(['tgl-period-select', 'tgl-custom-dates', 'tgl-date-from', 'tgl-date-to', 'tgl-loading',
    'tgl-view-blank']);
  // A view with a container but no renderer: a rendering only toggles the overlay.
  state.view = 'blank';
  state.dateFrom = '2024-03-01';
  state.dateTo = '2024-03-09';
  await fillMemory();
  bindPeriodSelect();
  const [select, block, from, to, loading] =
    ['tgl-period-select', 'tgl-custom-dates', 'tgl-date-from', 'tgl-date-to', 'tgl-loading'].map((id) => els.get(id));
  assert.equal(block.hidden, true, 'block hidden while the period is not custom');
  assert.equal(from.value, '', 'inputs are only filled for a custom period');

  select.value = 'custom';
  select.fire('change');
  assert.equal(stored.get('tgl_period'), 'custom');
  assert.equal(block.hidden, false);
  assert.equal(memoryAnswer(MEMORY_URL), undefined, 'memory emptied');
  assert.deepEqual([from.value, to.value], ['2024-03-01', '2024-03-09'], 'stored range shown');
  assert.deepEqual([state.dateFrom, state.dateTo], ['2024-03-01', '2024-03-09'], 'and drawn');
  assert.equal(autoRefreshRunning(), true, 'the view was drawn');

  from.value = '2024-04-01';
  to.value = '';
  from.fire('change');
  assert.equal(stored.has('tgl_date_from'), false, 'an incomplete range is not stored');
  assert.deepEqual([state.dateFrom, state.dateTo], ['', ''], 'nor drawn: the view waits for the other date');
  // Picked end first: kept in order, and the inputs show it so.
  from.value = '2024-04-05';
  to.value = '2024-04-01';
  from.fire('change');
  assert.deepEqual([from.value, to.value, state.dateFrom, state.dateTo], ['2024-04-01', '2024-04-05', '2024-04-01', '2024-04-05']);
  from.value = '2024-04-01';
  to.value = '2024-04-05';
  await fillMemory();
  to.fire('change');
  assert.deepEqual([state.dateFrom, state.dateTo], ['2024-04-01', '2024-04-05']);
  assert.deepEqual([stored.get('tgl_date_from'), stored.get('tgl_date_to')], ['2024-04-01', '2024-04-05']);
  assert.equal(memoryAnswer(MEMORY_URL), undefined, 'memory emptied');
  assert.equal(autoRefreshRunning(), true, 'the view was rendered');
  // The drawing ends once its (empty) work has settled.
  await new Promise((r) => setImmediate(r));
  assert.equal(loading.hidden, true, 'no renderer: overlay hidden again');

  select.value = '7d';
  select.fire('change');
  assert.deepEqual([state.dateFrom, state.dateTo], ['', '']);
  assert.equal(stored.get('tgl_date_from'), '2024-04-01', 'stored range kept');
  assert.equal(block.hidden, true);
  assert.equal(from.value, '2024-04-01', 'inputs keep showing the old values');
});

test('a stored custom period opens with the select on it, the block shown and the dates filled', () => {
  page(['tgl-period-select', 'tgl-custom-dates', 'tgl-date-from', 'tgl-date-to']);
  Object.assign(state, { period: 'custom', dateFrom: '2024-05-01', dateTo: '' });
  bindPeriodSelect();
  assert.equal(els.get('tgl-period-select').value, 'custom');
  assert.equal(els.get('tgl-custom-dates').hidden, false);
  assert.equal(els.get('tgl-date-from').value, '2024-05-01');
  assert.equal(els.get('tgl-date-to').value, '');
});

test('renderView with no container changes nothing', () => {
  page(['tgl-loading']);
  els.get('tgl-loading').hidden = true;
  renderView('overview');
  assert.equal(els.get('tgl-loading').hidden, true);
  assert.equal(autoRefreshRunning(), false);
});

test('menu button toggles the drawer without the main area closing it again', () => {
  page(['tgl-nav', 'tgl-menu-toggle', 'tgl-main']);
  closeNav();
  bindMenuToggle();
  const [nav, button, main] = ['tgl-nav', 'tgl-menu-toggle', 'tgl-main'].map((id) => els.get(id));
  const ev = button.fire('click');
  assert.equal(ev.stopped, true);
  assert.equal(nav.classes.has('tgl-nav-open'), true);
  main.fire('click');
  assert.equal(nav.classes.has('tgl-nav-open'), false);
  toggleNav();
  toggleNav();
  assert.equal(nav.classes.has('tgl-nav-open'), false);
  toggleNav();
  closeNav();
  assert.equal(nav.classes.has('tgl-nav-open'), false);
});

// The tick the refresh timer would run, taken from startAutoRefresh.
function tickOf(view) {
  const realSet = globalThis.setInterval;
  let tick = null;
  globalThis.setInterval = (fn) => { tick = fn; return 1; };
  try {
    state.view = view;
    renderView(view);
  } finally {
    globalThis.setInterval = realSet;
  }
  return tick;
}

test('a refresh tick redraws figures, never a form, and nothing while the dashboard waits', async () => {
  const calls = [];
  const table = {
    overview: { title: 'Overview', render: (c, how) => calls.push(['render', c.id, how.opened]) },
    pages: { title: 'Top Pages', render: () => calls.push(['render pages']) },
    export: { title: 'Export', render: () => calls.push(['render export']), refresh: false },
  };
  const cases = [
    ['a figures view is drawn again, as a redraw', 'overview', {}, [['render', 'tgl-view-overview', false]], false],
    ['a view without figures is left alone', 'export', {}, [], true],
    ['a view with an in-place refresh gets that instead', 'pages', { inPlace: true }, [['in place']], false],
    ['offline: nothing', 'overview', { connState: 'offline' }, [], true],
    ['after a refused login: nothing', 'overview', { refused: true }, [], true],
    ['dashboard hidden (welcome or add-site showing): nothing', 'overview', { appHidden: true }, [], true],
    ['no credentials: nothing', 'overview', { credentials: '' }, [], true],
  ];
  setViewTable(table);
  try {
    for (const [name, view, opts, want, cache] of cases) {
      page(['tgl-view-overview', 'tgl-view-pages', 'tgl-view-export', 'tgl-loading', 'tgl-app', 'tgl-login', 'tgl-add-site']);
      Object.assign(state, { siteUrl: 'https://a.test', credentials: 'dTpw', connState: 'online' });
      const tick = tickOf(view);
      if (opts.inPlace) refreshInPlace(els.get('tgl-view-pages'), async () => { calls.push(['in place']); });
      if (opts.connState) state.connState = opts.connState;
      if (opts.credentials !== undefined) state.credentials = opts.credentials;
      if (opts.refused) showLoginRefused();
      if (opts.appHidden) els.get('tgl-app').hidden = true;
      calls.length = 0;
      await fillMemory();
      tick();
      await new Promise((r) => setImmediate(r));
      assert.deepEqual(calls, want, name);
      assert.equal(memoryAnswer(MEMORY_URL) !== undefined, cache, name + ': memory kept');
    }
  } finally {
    setViewTable(VIEWS);
    state.connState = 'online';
  }
});

test('a nav click opens its view; every other drawing is a redraw', () => {
  const seen = [];
  setViewTable({ pages: { title: 'Top Pages', render: (c, how) => seen.push(how.opened) } });
  try {
    page(['tgl-view-overview', 'tgl-view-pages', 'tgl-view-title', 'tgl-loading']);
    switchView('pages');
    renderView('pages');
    assert.deepEqual(seen, [true, false]);
  } finally {
    setViewTable(VIEWS);
  }
});

test('a drawing marks its container busy, then settled with a higher count, unless a later drawing superseded it', async () => {
  // Each renderer waits for the test to end it: resolve, reject or throw.
  const ends = [];
  const pending = () => new Promise((resolve, reject) => ends.push({ resolve, reject }));
  const mark = (id) => [els.get(id).getAttribute('aria-busy'), els.get(id).dataset.tglDrawing];
  const flush = () => new Promise((r) => setImmediate(r));
  const cases = [
    ['a renderer that resolves', ['overview'], [['resolve', 0]], { overview: ['false', '1'] }],
    ['a renderer that rejects (its error text is up)', ['overview'], [['reject', 0]], { overview: ['false', '1'] }],
    ['a renderer that throws at once', ['throws'], [], { throws: ['false', '1'] }],
    ['a drawing without renderer', ['blank'], [], { blank: ['false', '1'] }],
    ['the same view drawn again: only the second marks', ['overview', 'overview'], [['resolve', 0]],
      { overview: ['true', undefined] }],
    ['…and once the second ends, one drawing counts', ['overview', 'overview'], [['resolve', 0], ['resolve', 1]],
      { overview: ['false', '1'] }],
    ['another view drawn meanwhile: the first stays unmarked', ['overview', 'pages'], [['resolve', 0], ['resolve', 1]],
      { overview: ['true', undefined], pages: ['false', '1'] }],
  ];
  setViewTable({
    overview: { title: 'Overview', render: pending },
    pages: { title: 'Top Pages', render: pending },
    throws: { title: 'Throws', render: () => { throw new Error('boom'); } },
  });
  try {
    for (const [name, drawings, endings, want] of cases) {
      page(['tgl-view-overview', 'tgl-view-pages', 'tgl-view-throws', 'tgl-view-blank', 'tgl-loading']);
      ends.length = 0;
      for (const view of drawings) {
        renderView(view);
        assert.equal(els.get('tgl-view-' + view).getAttribute('aria-busy') !== null, true, name + ': marked busy');
      }
      for (const [how, i] of endings) {
        if (how === 'resolve') ends[i].resolve();
        else ends[i].reject(new Error('read failed'));
        await flush();
      }
      await flush();
      for (const [view, marks] of Object.entries(want)) assert.deepEqual(mark('tgl-view-' + view), marks, name + ': ' + view);
    }
  } finally {
    setViewTable(VIEWS);
  }
});

test('a refresh tick is a drawing too, and none starts while a drawing is under way', async () => {
  let end;
  let renders = 0;
  setViewTable({ overview: { title: 'Overview', render: () => { renders++; return new Promise((r) => { end = r; }); } } });
  const flush = () => new Promise((r) => setImmediate(r));
  try {
    page(['tgl-view-overview', 'tgl-loading', 'tgl-app']);
    Object.assign(state, { siteUrl: 'https://a.test', credentials: 'dTpw', connState: 'online' });
    const tick = tickOf('overview');
    const view = els.get('tgl-view-overview');
    const marks = () => [renders, view.getAttribute('aria-busy'), view.dataset.tglDrawing];
    tick();
    await flush();
    assert.deepEqual(marks(), [1, 'true', undefined], 'a tick during the first drawing reads nothing');
    end();
    await flush();
    assert.deepEqual(marks(), [1, 'false', '1']);
    tick();
    await flush();
    assert.deepEqual(marks(), [2, 'true', '1'], 'the tick draws again');
    end();
    await flush();
    assert.deepEqual(marks(), [2, 'false', '2']);
  } finally {
    setViewTable(VIEWS);
  }
});

test('refresh interval by view', () => {
  const seen = [];
  const realSet = globalThis.setInterval;
  const realClear = globalThis.clearInterval;
  globalThis.setInterval = (fn, ms) => { seen.push(ms); return seen.length; };
  globalThis.clearInterval = () => {};
  try {
    for (const view of ['overview', 'pages', 'ai-chat', 'install']) {
      state.view = view;
      startAutoRefresh();
    }
  } finally {
    globalThis.setInterval = realSet;
    globalThis.clearInterval = realClear;
  }
  assert.deepEqual(seen, [30000, 60000, 60000, 60000]);
});
