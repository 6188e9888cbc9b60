// All Sites' drawing against a drawing context and a fake site: the rows it
// draws as answers come (figures, an error with Retry, a request to sign
// in), the total and the top bar's age, Retry reading one site alone and
// replacing only its row, the filter, and a drawing a newer one replaced.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse, deferred } from './core-fakes.mjs';
import { installDom } from './dom-fake.mjs';
import { state } from '../src/state.js';
import { clearCache } from '../src/api.js';
import { openContext, runDrawing } from '../src/view-context.js';
import { renderSites } from '../src/views/sites.js';

const fakes = installBrowserFakes();
const body = installDom(fakes.document);
// The data age's minute ticker is not under test; a real one would keep the process alive.
globalThis.setInterval = () => 0;

const RANGE = { period: '7d', from: '', to: '', compare: 'none' };
const credentials = (id) => btoa(`${id}:pw`);
const SITES = [
  { id: 'a', label: 'Alpha', siteUrl: 'https://a.test', credentials: credentials('a') },
  { id: 'b', label: 'Beta', siteUrl: 'https://b.test', credentials: credentials('b') },
  // Taken over from account sync: no credentials on this device.
  { id: 'c', label: 'Gamma', siteUrl: 'https://c.test', credentials: '' },
];
const FIGURES = {
  a: { pageviews: 120, sessions: 40, avg_time: 30, bounce_rate: 50 },
  b: { pageviews: 80, sessions: 20, avg_time: 60, bounce_rate: 25 },
};
const SIGN_IN = 'Not signed in on this device. Sign in to this site to see its figures.';
const hostOf = (url) => new URL(url).hostname.split('.')[0];

// Each site answers with its figures, but those `down` lists with HTTP 500;
// `held` holds a site's answer until its promise resolves. Resolves once
// `asked` requests have reached the sites.
function siteAnswers({ down = [], held = {}, asked = 0 } = {}) {
  const reached = deferred();
  fakes.respond = async (url) => {
    const id = hostOf(url);
    if (fakes.requests.length >= asked) reached.resolve();
    if (held[id]) await held[id].promise;
    return down.includes(id) ? jsonResponse({ code: 'x' }, 500) : jsonResponse({ ok: true, data: FIGURES[id] });
  };
  return reached.promise;
}

// A drawing of All Sites as the router makes one; `aged` resolves each time
// the drawing notes the top bar's age (the end of a read and of a Retry).
function draw() {
  const container = fakes.document.createElement('div');
  body.appendChild(container);
  const ctx = openContext({ container, view: 'sites', site: state.sites[0], range: RANGE });
  let ages = deferred();
  const seen = {
    ...ctx,
    paintedAt(ts, cached) {
      ctx.paintedAt(ts, cached);
      const done = ages;
      ages = deferred();
      done.resolve();
    },
  };
  const drawn = runDrawing(ctx, () => renderSites(container, seen));
  return { container, ctx, drawn, aged: () => ages.promise };
}

// The table as the user reads it: each row's site, status and its first
// figure or its message.
function rows(container) {
  return container.querySelectorAll('tbody tr[data-site-id]').map((tr) => [
    tr.dataset.siteId, tr.dataset.status, tr.querySelector('td').textContent.trim(),
  ]);
}
const footText = (container) => container.querySelector('tfoot th').textContent;
const ageLine = () => fakes.document.getElementById('tgl-data-age');

beforeEach(() => {
  fakes.storage.clear();
  fakes.requests.length = 0;
  clearCache();
  state.sites = SITES.map((s) => ({ ...s }));
  Object.assign(state, { activeId: 'a', siteUrl: SITES[0].siteUrl, credentials: SITES[0].credentials, view: 'sites' });
  ageLine().hidden = true;
  ageLine().textContent = '';
});

test('every site in its own row: figures, an error with Retry, or a request to sign in; the total counts what has figures', async () => {
  siteAnswers({ down: ['b'] });
  const { container, drawn } = draw();
  await drawn;
  assert.deepEqual(rows(container), [
    ['a', 'ok', '120'],
    ['b', 'error', 'The site answered with an error (HTTP 500) Retry'],
    ['c', 'signin', SIGN_IN],
  ]);
  // A site without credentials here is not counted at all.
  assert.equal(footText(container), 'Total (1 of 2 sites)');
  assert.equal(container.querySelector('#tgl-sites-count').textContent, '3 sites');
  assert.equal(container.querySelector('#tgl-sites-retry-failed').hidden, false);
  assert.equal(container.querySelector('.tgl-sites-wrap').getAttribute('aria-busy'), 'false');
  assert.equal(container.getAttribute('aria-busy'), 'false');
  assert.equal(container.dataset.tglDrawing, '1');
  // The site without credentials is never asked.
  assert.deepEqual(fakes.requests.map((r) => hostOf(r.url)).sort(), ['a', 'b']);
  assert.deepEqual([ageLine().hidden, ageLine().textContent], [false, 'Updated just now']);
});

test('Retry reads the failed site alone and replaces only its row', async () => {
  siteAnswers({ down: ['b'] });
  const { container, drawn, aged } = draw();
  await drawn;
  const before = new Map(container.querySelectorAll('tbody tr').map((tr) => [tr.dataset.siteId, tr]));
  siteAnswers();
  fakes.requests.length = 0;
  // Nothing answers from memory, so every site the Retry reads is asked.
  clearCache();
  const retried = aged();
  container.onclick({ target: container.querySelector('.tgl-sites-retry[data-retry-id="b"]') });
  // While the read is out, the button says so and takes no second press.
  assert.equal(container.querySelector('.tgl-sites-retry[data-retry-id="b"]').textContent, 'Retrying\u2026');
  await retried;
  assert.deepEqual(fakes.requests.map((r) => hostOf(r.url)), ['b']);
  assert.deepEqual(rows(container), [['a', 'ok', '120'], ['b', 'ok', '80'], ['c', 'signin', SIGN_IN]]);
  assert.equal(footText(container), 'Total (2 of 2 sites)');
  const after = new Map(container.querySelectorAll('tbody tr').map((tr) => [tr.dataset.siteId, tr]));
  assert.equal(after.get('a'), before.get('a'), 'the row that did not change is the same element');
  assert.equal(after.get('c'), before.get('c'), 'the row that did not change is the same element');
  assert.notEqual(after.get('b'), before.get('b'));
  assert.equal(container.querySelector('#tgl-sites-retry-failed').hidden, true);
});

test('the filter narrows the rows and the total to the sites it matches, by label or address', async () => {
  siteAnswers();
  const { container, drawn } = draw();
  await drawn;
  const filter = container.querySelector('#tgl-sites-filter');
  const cases = [
    ['bet', ['b'], '1 of 3 sites', 'Total (1 of 1 site)'],
    ['c.test', ['c'], '1 of 3 sites', 'Total (0 of 0 sites)'],
    ['zzz', [], '0 of 3 sites', 'Total (0 of 0 sites)'],
    ['', ['a', 'b', 'c'], '3 sites', 'Total (2 of 2 sites)'],
  ];
  for (const [text, ids, count, total] of cases) {
    filter.value = text;
    filter.oninput();
    assert.deepEqual(rows(container).map((r) => r[0]), ids, text);
    assert.equal(container.querySelector('#tgl-sites-count').textContent, count, text);
    assert.equal(footText(container), total, text);
  }
});

test('a drawing a newer one replaced paints none of the answers it was still waiting for', async () => {
  const held = { a: deferred(), b: deferred() };
  const asked = siteAnswers({ held, asked: 2 });
  const old = draw();
  await asked;
  // Both reads are out; the user opens another view meanwhile.
  openContext({ container: fakes.document.createElement('div'), view: 'overview', site: state.sites[0], range: RANGE });
  held.a.resolve();
  held.b.resolve();
  await old.drawn;
  assert.deepEqual(rows(old.container).map((r) => r[1]), ['loading', 'loading', 'signin']);
  assert.equal(old.container.querySelector('.tgl-sites-wrap').getAttribute('aria-busy'), 'true');
  assert.equal(old.container.dataset.tglDrawing, undefined);
  assert.equal(ageLine().hidden, true);
});
