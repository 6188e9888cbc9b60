import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  EXIT, stepList, transitionMap, outgoing, createExplorer, cascade, select, columnItems,
  columnHtml, columnHeader, stepTotals, funnel, funnelHtml, ufKpis, rateOneDecimal, pctRound,
  parseMinSessions, parseSteps, flowParams, sourceOptionsHtml, pageOptionsHtml, journeyHtml,
} from '../src/views/userflow-model.js';

const link = (step, from, to, count) => ({ step, from, to, count });
const node = (page, sessions) => ({ page, sessions });

// Explorer state after the first display: per column the pages listed and the selection.
function explore(data) {
  const model = createExplorer(data);
  cascade(model, 0);
  return model;
}
const pages = (model) => model.cols.map((c) => c.entries.map((e) => e.page));
const selections = (model) => model.cols.map((c) => c.selected);

test('steps are taken in ascending numeric order, whatever order the answer lists them in', () => {
  assert.deepEqual(stepList({ 10: [], 2: [], 1: [] }), ['1', '2', '10']);
  assert.deepEqual(stepList({ '3': [], '1': [], '2': [] }), ['1', '2', '3']);
  assert.deepEqual(stepList(undefined), []);
});

test('transition map sorts by count descending and keeps the answer order on ties', () => {
  const map = transitionMap([
    link(1, '/', '/a', 5), link(1, '/', '/b', 9), link(1, '/', '/c', 5),
    link('1', '/', EXIT, 9), link(2, '/', '/z', 1),
  ]);
  assert.deepEqual(outgoing(map, '1', '/'), [
    { page: '/b', count: 9 }, { page: EXIT, count: 9 }, { page: '/a', count: 5 }, { page: '/c', count: 5 },
  ]);
  assert.deepEqual(outgoing(map, 2, '/'), [{ page: '/z', count: 1 }]);
  assert.deepEqual(outgoing(map, 3, '/'), []);
});

test('explorer first display follows the busiest non-exit path', async (t) => {
  const cases = [
    {
      name: 'busiest path, numeric-string counts, steps listed out of order',
      data: {
        steps: { 3: [node('/x', 4)], 1: [node(EXIT, 50), node('/', 30), node('/b', 40)], 2: [node('/a', 20)] },
        links: [
          link(1, '/', '/a', '12'), link(1, '/', EXIT, 20), link(1, '/', '/c', 15),
          link(2, '/c', '/x', 3), link(2, '/c', '/y', 7), link(2, '/a', '/q', 99),
        ],
      },
      // The entry column keeps the answer's order; its selection is the first non-exit entry.
      pages: [[EXIT, '/', '/b'], [EXIT, '/c', '/a'], ['/y', '/x']],
      selections: ['/', '/c', '/y'],
    },
    {
      name: 'equal counts: the first in answer order is chosen',
      data: {
        steps: { 1: [node('/', 10)], 2: [], 3: [] },
        links: [link(1, '/', '/second', 5), link(1, '/', '/first', 5), link(2, '/second', '/end', 1)],
      },
      pages: [['/'], ['/second', '/first'], ['/end']],
      selections: ['/', '/second', '/end'],
    },
    {
      name: 'selected page without outgoing links empties every column to its right',
      data: {
        steps: { 1: [node('/', 10)], 2: [], 3: [], 4: [] },
        links: [link(1, '/', '/dead-end', 4), link(3, '/dead-end', '/never', 1)],
      },
      pages: [['/'], ['/dead-end'], [], []],
      selections: ['/', '/dead-end', null, null],
    },
    {
      name: 'a page whose only links end in exit: exit entry alone, unselected, then empty',
      data: {
        steps: { 1: [node('/', 10)], 2: [], 3: [] },
        links: [link(1, '/', EXIT, 10), link(2, EXIT, '/ghost', 1)],
      },
      pages: [['/'], [EXIT], []],
      selections: ['/', null, null],
    },
    {
      name: 'entry step of exits only: no selection, later columns empty',
      data: { steps: { 1: [node(EXIT, 3)], 2: [] }, links: [link(1, EXIT, '/a', 3)] },
      pages: [[EXIT], []],
      selections: [null, null],
    },
    {
      name: 'a single step: one column',
      data: { steps: { 5: [node('/', 1), node('/a', 2)] }, links: [link(5, '/', '/a', 1)] },
      pages: [['/', '/a']],
      selections: ['/'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const model = explore(c.data);
      assert.deepEqual(pages(model), c.pages);
      assert.deepEqual(selections(model), c.selections);
    });
  }
});

test('clicking an item re-cascades from its column; exits and the last column do nothing', () => {
  const data = {
    steps: { 1: [node('/', 10), node('/b', 5)], 2: [], 3: [] },
    links: [
      link(1, '/', '/a', 6), link(1, '/', EXIT, 4),
      link(1, '/b', '/c', 5), link(2, '/c', '/d', 2), link(2, '/c', '/e', 3),
      link(2, '/a', '/f', 1),
    ],
  };
  const model = explore(data);
  assert.deepEqual(selections(model), ['/', '/a', '/f']);

  assert.deepEqual(select(model, 0, 1), [0, 1, 2]);
  assert.deepEqual(pages(model), [['/', '/b'], ['/c'], ['/e', '/d']]);
  assert.deepEqual(selections(model), ['/b', '/c', '/e']);

  // Picking the less busy page in the middle column, then re-clicking its
  // parent, returns the right side to the busiest path.
  model.cols[2].selected = '/d';
  assert.deepEqual(select(model, 0, 1), [0, 1, 2]);
  assert.equal(model.cols[2].selected, '/e');

  // An exit entry and items of the last column are not selectable.
  select(model, 0, 0);
  assert.deepEqual(pages(model)[1], ['/a', EXIT]);
  assert.deepEqual(select(model, 1, 1), []);
  assert.deepEqual(select(model, 2, 0), []);
  assert.deepEqual(selections(model), ['/', '/a', '/f']);
});

test('column items: shares of the column total, exit dimming, clickability', () => {
  const model = explore({
    steps: { 1: [node('/', 1234), node(EXIT, 766)], 2: [] },
    links: [link(1, '/', '/a', 1)],
  });
  const [first, exit] = columnItems(model, 0);
  assert.equal(first.meta, `${(1234).toLocaleString()}\u00a0(62%)`);
  assert.deepEqual([first.active, first.exit, first.leadsOn, first.share], [true, false, true, 62]);
  assert.deepEqual([exit.active, exit.exit, exit.leadsOn, exit.share], [false, true, false, 38]);
  // The last column never leads on.
  assert.equal(columnItems(model, 1)[0].leadsOn, false);

  const html = columnHtml(model, 0);
  assert.match(html, /class="tgl-explorer-item is-selected is-clickable" data-i="0"><div class="tgl-explorer-item-bar" data-tgl-share="62">/);
  assert.match(html, /class="tgl-explorer-item is-exit" data-i="1">/);
  assert.equal((html.match(/tgl-explorer-item-arrow/g) || []).length, 1);
  assert.deepEqual([0, 1, 4].map(columnHeader), ['Entry Page', 'Step 2', 'Step 5']);
});

test('a column whose total is 0 shows shares of 0', () => {
  const model = explore({ steps: { 1: [node('/', 0), node('/a', 0)] }, links: [] });
  assert.deepEqual(columnItems(model, 0).map((i) => i.meta), ['0\u00a0(0%)', '0\u00a0(0%)']);
});

test('page text is escaped in explorer items, options and the journey table', () => {
  const evil = '<img src=x onerror="a()">';
  const model = explore({ steps: { 1: [node(evil, 1)] }, links: [] });
  const markup = [
    columnHtml(model, 0),
    sourceOptionsHtml([evil], ''),
    pageOptionsHtml([{ value: evil, label: evil }], ''),
    journeyHtml([{ from_page: evil, to_page: evil, count: 2 }]),
  ].join('');
  assert.doesNotMatch(markup, /<img/);
  assert.match(markup, /&lt;img src=x onerror=&quot;a\(\)&quot;&gt;/);
});

test('funnel: step totals count the sessions still on the site, shares against the entry step', async (t) => {
  const cases = [
    {
      name: 'shares and drops below 50%',
      steps: { 2: [node('/a', 49), node(EXIT, 31)], 1: [node('/', 80)], 3: [node('/b', 40), node(EXIT, 9)] },
      bar: [['Entry', '80', 100, '100%', false], ['Step 2', '49', 61, '61% of entry', false],
        ['Step 3', '40', 50, '50% of entry', false]],
    },
    {
      // 20 sessions enter on "/"; 5 leave there, so the step-2 column lists "(exit) 5"
      // beside "/a 15": step 2 holds 15 sessions, not all 20.
      name: 'exits after a step are not counted at the next step',
      steps: { 1: [node('/', 20)], 2: [node('/a', 15), node(EXIT, 5)], 3: [node('/c', 6), node(EXIT, 9)] },
      bar: [['Entry', '20', 100, '100%', false], ['Step 2', '15', 75, '75% of entry', false],
        ['Step 3', '6', 30, '30% of entry', true]],
    },
    {
      name: 'exit nodes in the entry step do not count towards the reference',
      steps: { 1: [node('/', 10), node(EXIT, 10)], 2: [node('/a', 5), node(EXIT, 5)] },
      bar: [['Entry', '10', 100, '100%', false], ['Step 2', '5', 50, '50% of entry', false]],
    },
    {
      // Without sessions at entry no step is a share of it: a dash, no block, no drop mark.
      name: 'an entry step made only of exits',
      steps: { 1: [node(EXIT, 4)], 2: [node('/a', 10)], 3: [node(EXIT, 3)] },
      bar: [['Entry', '0', 0, '100%', false], ['Step 2', '10', 0, '\u2014', false],
        ['Step 3', '0', 0, '0% of entry', true]],
    },
    {
      name: 'a later step larger than the entry reads at most 100% of entry',
      steps: { 1: [node('/', 10)], 2: [node('/a', 25)], 3: [node('/b', 10), node('/c', 1)] },
      bar: [['Entry', '10', 100, '100%', false], ['Step 2', '25', 100, '100% of entry', false],
        ['Step 3', '11', 100, '100% of entry', false]],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const bar = funnel(stepTotals(c.steps, stepList(c.steps)));
      assert.deepEqual(bar.map((s) => [s.label, s.count, s.height, s.pct, s.drop]), c.bar);
    });
  }
  await t.test('the step-2 total and the step-2 column of its only entry page add up to the entry', () => {
    const data = {
      steps: { 1: [node('/', 20)], 2: [node('/a', 15), node(EXIT, 5)] },
      links: [link(1, '/', '/a', 15), link(1, '/', EXIT, 5)],
    };
    const model = explore(data);
    assert.deepEqual(columnItems(model, 1).map((i) => [i.page, i.meta]),
      [['/a', '15\u00a0(75%)'], [EXIT, '5\u00a0(25%)']]);
    assert.deepEqual(funnel(stepTotals(data.steps, model.steps)).map((s) => [s.count, s.pct]),
      [['20', '100%'], ['15', '75% of entry']]);
  });
  assert.equal(funnel([5]), null, 'a single step has no funnel bar');
  assert.equal(funnelHtml(null), '');
});

test('funnel with every step total 0 uses the reference 1', () => {
  const bar = funnel([0, 0, 0]);
  assert.deepEqual(bar.map((s) => [s.count, s.height, s.pct, s.drop]), [
    ['0', 0, '100%', false], ['0', 0, '0% of entry', true], ['0', 0, '0% of entry', true],
  ]);
  assert.match(funnelHtml(bar), /tgl-funnel-step-pct is-drop">0% of entry/);
});

test('whole-number shares round halves upward exactly', () => {
  assert.deepEqual([[113, 200], [1, 8], [1, 3], [2, 3], [0, 0], [5, 0]].map(([a, b]) => pctRound(a, b)),
    [57, 13, 33, 67, 0, 0]);
});

test('KPI row: sessions, entry pages, steps and exit rate with one decimal', async (t) => {
  const cases = [
    { name: 'rate 1 in 16 rounds the tie away from zero', total: 16, exits: [1], rate: '6.3%' },
    { name: 'two thirds', total: 3, exits: [1, 1], rate: '66.7%' },
    { name: 'no exits', total: 5, exits: [], rate: '0.0%' },
    { name: 'no sessions', total: 0, exits: [3], rate: '\u2014%' },
    { name: 'total missing', total: undefined, exits: [3], rate: '\u2014%' },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const kpis = ufKpis({
        total_sessions: c.total,
        steps: { 2: [node('/x', 1)], 1: [node('/', 1), node(EXIT, 1), node('/b', 1)] },
        links: [...c.exits.map((n) => link(1, '/', EXIT, n)), link(1, '/', '/x', 100)],
      });
      assert.deepEqual(kpis.map((k) => k.label), ['Sessions Tracked', 'Entry Pages', 'Steps in Flow', 'Exit Rate']);
      assert.equal(kpis[1].value, '2');
      assert.equal(kpis[2].value, '2');
      assert.equal(kpis[3].value, c.rate);
    });
  }
  assert.equal(rateOneDecimal(1, 8), '12.5');
  assert.equal(ufKpis({ total_sessions: 12345, steps: { 1: [] }, links: [] })[0].value, '12.3K');
});

test('filter inputs and request parameters', () => {
  const mins = [['0', 1], ['-5', 1], ['abc', 1], ['', 1], ['2000', 2000], ['3.7', 3], ['07', 7]];
  for (const [input, want] of mins) assert.equal(parseMinSessions(input), want, `min ${input}`);
  const steps = [['2', 2], ['5', 5], ['', 4], ['0', 4], ['x', 4]];
  for (const [input, want] of steps) assert.equal(parseSteps(input), want, `steps ${input}`);

  assert.deepEqual(Object.entries(flowParams('7d', { entry_source: '', focus_page: '', min_sessions: 1, steps: 4 })),
    [['period', '7d'], ['steps', 4], ['min_sessions', 1]]);
  assert.deepEqual(Object.keys(flowParams('30d', { entry_source: 'google', focus_page: '/a', min_sessions: 2, steps: 3 })),
    ['period', 'steps', 'min_sessions', 'entry_source', 'focus_page']);
});

test('select options mark the current value and accept strings or value/label records', () => {
  assert.equal(sourceOptionsHtml(['direct', 'google'], 'google'),
    '<option value="">All Sources</option><option value="direct">direct</option>'
    + '<option value="google" selected>google</option>');
  assert.equal(pageOptionsHtml(['/a', { value: '/b', label: 'Bee' }], '/b'),
    '<option value="">All Pages</option><option value="/a">/a</option>'
    + '<option value="/b" selected>Bee</option>');
});

test('journey table: rows in the order received, or the empty message', () => {
  assert.equal(journeyHtml([]), '<p class="tgl-empty">No journey data for this period.</p>');
  assert.equal(journeyHtml(undefined), '<p class="tgl-empty">No journey data for this period.</p>');
  const html = journeyHtml([{ from_page: '/z', to_page: '/a', count: 1500 }, { from_page: '/a', to_page: '/z', count: 3 }]);
  assert.match(html, /<th>From Page<\/th><th>To Page<\/th><th>Transitions<\/th>/);
  assert.match(html, /<td class="tgl-td-path" title="\/z">\/z<\/td><td class="tgl-td-path" title="\/a">\/a<\/td><td>1.5K<\/td><\/tr><tr><td class="tgl-td-path" title="\/a">\/a/);
});
