// The command palette's matching and command list, and the keyboard index
// arithmetic it shares with the side navigation.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { matchScore, paletteCommands, filterCommands, optionHtml } from '../src/palette.js';
import { arrowTarget } from '../src/a11y.js';

describe('forgiving match', () => {
  const matches = [
    ['a word prefix', 'ref', 'Go to Referrers'],
    ['letters spread over words', 'gtp', 'Go to Pages'],
    ['case and spaces ignored', 'USER fl', 'Go to User Flow'],
    ['a digit in a period', '7', 'Period: Last 7 days'],
    ['a later occurrence when the first leads nowhere', 'ab', 'xab-a'],
    ['the empty query', '', 'Sign out'],
  ];
  for (const [name, query, text] of matches) {
    it(`matches ${name}`, () => assert.notEqual(matchScore(query, text), null));
  }
  const misses = [
    ['letters out of order', 'segap', 'Go to Pages'],
    ['a letter the text lacks', 'xyz', 'Go to Pages'],
    ['a query longer than the text', 'signout!', 'Sign out'],
  ];
  for (const [name, query, text] of misses) {
    it(`refuses ${name}`, () => assert.equal(matchScore(query, text), null));
  }
  it('ranks a word start above letters inside a word', () => {
    assert.ok(matchScore('ref', 'Go to Referrers') < matchScore('ref', 'Go to Prefetch'));
  });
});

describe('palette commands', () => {
  const sites = [
    { id: 's1', label: 'Northwind Coffee', siteUrl: 'https://northwind.example' },
    { id: 's2', label: '', siteUrl: 'https://blog.example.org' },
  ];
  const commands = paletteCommands({
    views: [['overview', 'Overview'], ['pages', 'Pages'], ['referrers', 'Referrers']],
    sites, activeId: 's1',
    periods: [['7d', 'Last 7 days'], ['custom', 'Custom range\u2026']],
  });

  it('offers views, the other sites, periods, export, themes and sign-out in that order', () => {
    assert.deepEqual(commands.map((c) => c.label), [
      'Go to Overview', 'Go to Pages', 'Go to Referrers',
      'Switch to blog.example.org',
      'Period: Last 7 days', 'Period: Custom range\u2026',
      'Export\u2026', 'Add note', 'Theme: Dark', 'Theme: Light', 'Theme: System', 'Sign out',
    ]);
    assert.deepEqual(commands.find((c) => c.label === 'Export\u2026'), { id: 'export', label: 'Export\u2026', kind: 'view', value: 'export' });
  });

  it('offers "Save report" after export only while the view has a report', () => {
    const labels = (report) => paletteCommands({ views: [['overview', 'Overview']], report }).map((c) => c.label);
    assert.deepEqual(labels(true), ['Go to Overview', 'Export\u2026', 'Add note', 'Save report', 'Theme: Dark', 'Theme: Light', 'Theme: System', 'Sign out']);
    assert.deepEqual(labels(false), ['Go to Overview', 'Export\u2026', 'Add note', 'Theme: Dark', 'Theme: Light', 'Theme: System', 'Sign out']);
    assert.equal(filterCommands(paletteCommands({ report: true }), 'report')[0].label, 'Save report');
  });

  it('filters as typed, best match first', () => {
    const cases = [
      ['ref', 'Go to Referrers'],
      ['dark', 'Theme: Dark'],
      ['blog', 'Switch to blog.example.org'],
      ['period 7', 'Period: Last 7 days'],
      ['sign', 'Sign out'],
    ];
    for (const [query, first] of cases) {
      assert.equal(filterCommands(commands, query)[0].label, first, query);
    }
    assert.deepEqual(filterCommands(commands, 'zzz'), [], 'nothing matches');
    assert.equal(filterCommands(commands, '').length, commands.length, 'the empty query keeps every command');
  });

  it('puts the site whose whole name was typed first among two hundred', () => {
    const many = paletteCommands({
      sites: Array.from({ length: 200 }, (_, i) => ({ id: 'n' + (200 - i), label: 'Shop ' + (200 - i) })),
      activeId: 'n7',
    });
    const cases = [
      ['shop 1', ['Switch to Shop 1', 'Switch to Shop 199', 'Switch to Shop 198']],
      ['  SHOP   12 ', ['Switch to Shop 12', 'Switch to Shop 129', 'Switch to Shop 128']],
      ['shop 7', ['Switch to Shop 79', 'Switch to Shop 78', 'Switch to Shop 77']],
      ['shop', ['Switch to Shop 200', 'Switch to Shop 199', 'Switch to Shop 198']],
    ];
    for (const [query, first] of cases) {
      assert.deepEqual(filterCommands(many, query).slice(0, 3).map((c) => c.label), first, query);
    }
  });

  it('shows a long site label cut, whole in the title, escaped either way', () => {
    const long = paletteCommands({ sites: [{ id: 'x', label: '<i>' + 'W'.repeat(10000) }] })[0];
    assert.equal(optionHtml(long, 2, true),
      '<li id="tgl-palette-opt-2" role="option" class="tgl-palette-option" aria-selected="true" data-index="2"' +
      ' title="Switch to &lt;i&gt;' + 'W'.repeat(10000) + '">Switch to &lt;i&gt;' + 'W'.repeat(66) + '\u2026</li>');
    assert.equal(optionHtml(commands[0], 0, false),
      '<li id="tgl-palette-opt-0" role="option" class="tgl-palette-option" aria-selected="false" data-index="0">Go to Overview</li>');
  });
});

describe('arrow keys in a list', () => {
  const cases = [
    ['down moves on', 'ArrowDown', 1, 4, 2],
    ['down wraps at the end', 'ArrowDown', 3, 4, 0],
    ['up wraps at the start', 'ArrowUp', 0, 4, 3],
    ['home goes to the first', 'Home', 2, 4, 0],
    ['end goes to the last', 'End', 0, 4, 3],
    ['other keys move nothing', 'a', 1, 4, null],
    ['an empty list has nowhere to go', 'ArrowDown', 0, 0, null],
  ];
  for (const [name, key, index, count, want] of cases) {
    it(name, () => assert.equal(arrowTarget(key, index, count), want));
  }
});
