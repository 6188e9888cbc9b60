// The user-flow view in headless Chromium against the demo site at a fixed
// moment: the path explorer follows the busiest path, clicks re-cascade, the
// filter bar sends its parameters and keeps the display, the journey table, and
// failures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import { connectedDashboard, openView, viewSettled } from './flows.mjs';

const EXIT = '(exit)';
let page;
let demo;

connectedDashboard({ demo: { now: DEMO_NOW }, ready: (fx) => ({ page, demo } = fx) });

// ---- helpers ----

const mark = () => demo.requests.length;
const sentSince = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.path.endsWith('/tgl/v1/' + endpoint));
const q = (r) => Object.entries(r.query);

// The flow for the period, once drawn.
async function openFlow(period = '30d') {
  if (await page.inputValue('#tgl-period-select') !== period) {
    await page.selectOption('#tgl-period-select', period);
  }
  await openView(page, 'user-flow');
}

// Clicks the control (Filter, a display) and waits for the flow's new drawing.
const clickRedraws = (selector) => viewSettled(page, 'user-flow', { by: () => page.click(selector) });

// Per column: the item texts (label, meta), which is selected, which are clickable.
const columns = () => page.$$eval('#tgl-view-user-flow .tgl-explorer-col', (cols) => cols.map((col) => {
  const items = [...col.querySelectorAll('.tgl-explorer-item')];
  return {
    header: col.querySelector('.tgl-explorer-col-hdr').textContent,
    pages: items.map((i) => i.querySelector('.tgl-explorer-item-label').textContent),
    selected: items.filter((i) => i.classList.contains('is-selected'))
      .map((i) => i.querySelector('.tgl-explorer-item-label').textContent),
    clickable: items.map((i) => i.classList.contains('is-clickable')),
    exits: items.map((i) => i.classList.contains('is-exit')),
  };
}));

// The busiest path, worked out from the answer independently of the app: the
// demo site lists links by count descending already.
function busiestPath(data, startPage) {
  const keys = Object.keys(data.steps).sort((a, b) => a - b);
  const out = [{ pages: data.steps[keys[0]].map((n) => n.page) }];
  let sel = startPage ?? data.steps[keys[0]].find((n) => n.page !== EXIT)?.page;
  out[0].selected = sel;
  for (let c = 0; c < keys.length - 1; c++) {
    const links = sel == null ? [] : data.links.filter((l) => String(l.step) === keys[c] && l.from === sel);
    const next = links.map((l) => l.to);
    sel = next.find((p) => p !== EXIT);
    out.push({ pages: next, selected: sel });
  }
  return out;
}

const shown = (cols) => cols.map((c) => ({ pages: c.pages, selected: c.selected[0] }));

// ---- tests ----

describe('path explorer', () => {
  test('first display: requests, KPI row, funnel and the busiest path', async () => {
    const from = mark();
    await openFlow();
    assert.deepEqual(q(sentSince(from, 'user-flow')[0]), [['period', '30d'], ['steps', '4'], ['min_sessions', '1']]);
    assert.deepEqual(q(sentSince(from, 'user-flow/sources')[0]), [['period', '30d']]);
    assert.deepEqual(q(sentSince(from, 'filter-options')[0]), [['period', '30d']]);

    const data = demo.expected('user-flow', { period: '30d', steps: 4, min_sessions: 1 });
    const kpis = await page.$$eval('#tgl-uf-content .tgl-kpi-card', (cards) => cards.map((c) => c.textContent));
    // 901 sessions from 26 entry pages; 722 of them leave within the four steps (80.13 %).
    assert.deepEqual(kpis, ['901Sessions Tracked', '26Entry Pages', '4Steps in Flow', '80.1%Exit Rate']);

    const cols = await columns();
    assert.deepEqual(cols.map((c) => c.header), ['Entry Page', 'Step 2', 'Step 3', 'Step 4']);
    const want = busiestPath(data);
    assert.ok(want[3].pages.length > 0, 'the demo data reaches the last column');
    assert.deepEqual(shown(cols), want);
    assert.deepEqual(cols[3].clickable, cols[3].pages.map(() => false), 'last column never clickable');
    for (const c of cols) {
      assert.deepEqual(c.exits, c.pages.map((p) => p === EXIT));
      c.exits.forEach((isExit, i) => { if (isExit) assert.equal(c.clickable[i], false); });
    }

    const funnel = await page.$$eval('.tgl-funnel-step', (steps) => steps.map((s) => [
      s.querySelector('.tgl-funnel-step-label').textContent,
      s.querySelector('.tgl-funnel-step-count').textContent,
      s.querySelector('.tgl-funnel-step-pct').textContent,
      s.querySelector('.tgl-funnel-step-pct').classList.contains('is-drop'),
    ]));
    // Each step counts the sessions still on the site: of the 901 entries, 428 leave after
    // the entry page (the step-2 exits), so step 2 holds 473, never all 901.
    assert.deepEqual(funnel, [
      ['Entry', '901', '100%', false],
      ['Step 2', '473', '52% of entry', false],
      ['Step 3', '292', '32% of entry', true],
      ['Step 4', '179', '20% of entry', true],
    ]);
  });

  test('clicking an item moves the highlight and re-cascades from its column', async () => {
    const data = demo.expected('user-flow', { period: '30d', steps: 4, min_sessions: 1 });
    const before = await columns();
    const target = before[0].pages.findIndex((p, i) => p !== EXIT && p !== before[0].selected[0] && before[0].clickable[i]);
    assert.ok(target >= 0, 'a second entry page to pick');
    await page.click(`.tgl-explorer-col:nth-child(1) .tgl-explorer-item:nth-child(${target + 1})`);
    const after = await columns();
    assert.deepEqual(shown(after), busiestPath(data, before[0].pages[target]));

    // Picking in the middle column keeps the columns to its left.
    const mid = after[1].pages.findIndex((p, i) => after[1].clickable[i] && p !== after[1].selected[0]);
    assert.ok(mid >= 0, 'a second page to pick in the middle column');
    {
      await page.click(`.tgl-explorer-col:nth-child(2) .tgl-explorer-item:nth-child(${mid + 1})`);
      const again = await columns();
      assert.deepEqual(again[0], after[0]);
      assert.equal(again[1].selected[0], after[1].pages[mid]);
      const links = data.links.filter((l) => l.step === 2 && l.from === after[1].pages[mid]).map((l) => l.to);
      assert.deepEqual(again[2].pages, links);
    }
    // An exit entry does nothing.
    const exitAt = after[1].pages.indexOf(EXIT);
    assert.ok(exitAt >= 0, 'the middle column lists an exit');
    {
      const snapshot = await columns();
      await page.click(`.tgl-explorer-col:nth-child(2) .tgl-explorer-item:nth-child(${exitAt + 1})`);
      assert.deepEqual(await columns(), snapshot);
    }
  });

  test('Filter sends the chosen filters and keeps the Journey Table shown', async () => {
    await openFlow();
    const sources = await page.$$eval('#tgl-uf-source option', (os) => os.map((o) => o.value));
    assert.equal(sources[0], '');
    assert.ok(sources.length > 1, 'the demo site offers sources');
    const focus = await page.$$eval('#tgl-uf-focus option', (os) => os.map((o) => o.value));
    assert.equal(focus[0], '');

    let from = mark();
    await clickRedraws('#tgl-uf-btn-journey');
    assert.deepEqual(q(sentSince(from, 'user-flow/journey')[0]), [['period', '30d'], ['limit', '100']]);
    const journey = demo.expected('user-flow/journey', { period: '30d', limit: 100 });
    const rows = await page.$$eval('#tgl-uf-view tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows.map((r) => r.slice(0, 2)), journey.rows.map((r) => [r.from_page, r.to_page]));
    assert.deepEqual(rows.map((r) => r[2]), [
      '62', '42', '26', '22', '21', '19', '19', '19', '17', '16', '16', '14', '12', '12', '12', '12', '11', '11', '11', '10',
      '10', '10', '10', '9', '9', '9', '9', '9', '8', '8', '8', '7', '7', '7', '7', '7', '7', '7', '7', '7',
      '7', '7', '6', '6', '6', '6', '6', '6', '6', '6', '6', '6', '6', '6', '5', '5', '5', '5', '5', '5',
      '5', '5', '5', '5', '5', '5', '5', '5', '5', '5', '5', '5', '5', '5', '4', '4', '4', '4', '4', '4',
      '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4', '4',
    ]);

    from = mark();
    await page.selectOption('#tgl-uf-source', sources[1]);
    await page.fill('#tgl-uf-min', '0');
    await page.selectOption('#tgl-uf-steps', '3');
    await clickRedraws('#tgl-uf-filter-btn');
    assert.deepEqual(q(sentSince(from, 'user-flow')[0]),
      [['period', '30d'], ['steps', '3'], ['min_sessions', '1'], ['entry_source', sources[1]]]);
    assert.equal(await page.getAttribute('#tgl-uf-btn-journey', 'class'), 'tgl-btn tgl-btn-primary');
    assert.equal(await page.getAttribute('#tgl-uf-btn-explorer', 'class'), 'tgl-btn tgl-btn-ghost');
    assert.equal(await page.inputValue('#tgl-uf-min'), '0', 'the bar keeps what the user typed');

    from = mark();
    await page.fill('#tgl-uf-min', '2000');
    await page.selectOption('#tgl-uf-focus', focus[1]);
    await page.selectOption('#tgl-uf-source', '');
    await clickRedraws('#tgl-uf-filter-btn');
    assert.deepEqual(q(sentSince(from, 'user-flow')[0]),
      [['period', '30d'], ['steps', '3'], ['min_sessions', '2000'], ['focus_page', focus[1]]]);
    assert.equal(await page.textContent('#tgl-uf-content'), 'No path data for the selected filters.');

    // Back to the explorer with a filtered answer that has three steps.
    await page.fill('#tgl-uf-min', '1');
    await clickRedraws('#tgl-uf-filter-btn');
    await clickRedraws('#tgl-uf-btn-explorer');
    const data = demo.expected('user-flow', { period: '30d', steps: 3, min_sessions: 1, focus_page: focus[1] });
    assert.deepEqual(shown(await columns()), busiestPath(data));
  });
});

describe('failures and hostile text', () => {
  test('path data failure keeps the filter bar; journey failure keeps the toggle', async () => {
    demo.setSwitches({ status500: true, only: 'user-flow' });
    await openFlow('7d');
    assert.equal(await page.textContent('#tgl-uf-content'),
      'Could not load data (HTTP 500). Check your connection and try refreshing.');
    assert.equal(await page.isVisible('#tgl-uf-filter-btn'), true);

    demo.setSwitches({ status500: true, only: 'user-flow/journey' });
    await clickRedraws('#tgl-uf-filter-btn');
    await clickRedraws('#tgl-uf-btn-journey');
    assert.equal(await page.textContent('#tgl-uf-view'), 'Could not load journey data.');
    await clickRedraws('#tgl-uf-btn-explorer');
  });

  test('a failed source list drops the filter bar and still loads the flow', async () => {
    demo.setSwitches({ status500: true, only: 'user-flow/sources' });
    await openFlow('90d');
    assert.equal(await page.$('#tgl-view-user-flow .tgl-filter-bar'), null);
    const sent = demo.requests.filter((r) => r.path.endsWith('/tgl/v1/user-flow')).pop();
    assert.deepEqual(q(sent), [['period', '90d'], ['steps', '4'], ['min_sessions', '1']]);
  });

  test('hostile page names stay text', async () => {
    demo.setSwitches({ hostile: true });
    await openFlow('thismonth');
    const labels = (await columns())[0].pages;
    assert.ok(labels.some((l) => l.includes('<img src=x onerror=alert(1)>')), 'markup shown as text');
    assert.equal(await page.$$eval('#tgl-view-user-flow img, #tgl-view-user-flow script', (els) => els.length), 0);
    const options = await page.$$eval('#tgl-uf-focus option', (os) => os.slice(1).map((o) => o.value));
    assert.ok(options.some((v) => v.includes('"\'</script>')), 'option values keep quotes');
    await page.selectOption('#tgl-period-select', '30d');
  });
});
