import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  optionsHtml, sortLinkDir, sortLink, shareCell, mediumChoices, campaignLabel,
} from '../src/views/tables.js';

test('a header link reverses the active column and starts any other descending', () => {
  const rows = [
    // field, current sort, current dir, direction the link applies
    ['views', 'views', 'desc', 'asc'],
    ['views', 'views', 'asc', 'desc'],
    ['avg_time', 'views', 'desc', 'desc'],
    ['avg_time', 'views', 'asc', 'desc'],
    ['avg_time', 'avg_time', 'desc', 'asc'],
  ];
  for (const [field, sort, dir, want] of rows) {
    assert.equal(sortLinkDir(field, sort, dir), want, `${field} while ${sort} ${dir}`);
  }
});

test('the active column shows its arrow; the link carries field and direction', () => {
  assert.equal(sortLink('views', 'Views', 'views', 'desc'),
    '<a class="tgl-sort-link" href="#" data-sort="views" data-dir="asc">Views \u2193</a>');
  assert.equal(sortLink('views', 'Views', 'views', 'asc'),
    '<a class="tgl-sort-link" href="#" data-sort="views" data-dir="desc">Views \u2191</a>');
  assert.equal(sortLink('avg_time', 'Avg Time', 'views', 'asc'),
    '<a class="tgl-sort-link" href="#" data-sort="avg_time" data-dir="desc">Avg Time</a>');
});

test('filter options: placeholder first, strings and records, exact selection, escaped', () => {
  const html = optionsHtml(
    ['/a', { value: '/b"x', label: '<B>' }, '/A'], '/A', 'All "Pages"');
  assert.equal(html,
    '<option value="">All &quot;Pages&quot;</option>' +
    '<option value="/a">/a</option>' +
    '<option value="/b&quot;x">&lt;B&gt;</option>' +
    '<option value="/A" selected>/A</option>');
  assert.equal(optionsHtml(undefined, '', 'All OS'), '<option value="">All OS</option>');
});

test('share cells: one decimal of the listed total, "0%" and a zero bar without one', () => {
  const rows = [
    [1, 3, 'width:33.3%', '33.3%'],
    [0, 0, 'width:0%', '0%'],
    [0, 5, 'width:0%', '0.0%'],
    [5, 5, 'width:100%', '100.0%'],
  ];
  for (const [part, total, width, text] of rows) {
    const html = shareCell(part, total);
    assert.ok(html.includes('style="' + width + '"'), `${part}/${total}: ${html}`);
    assert.ok(html.includes('<span>' + text + '</span>'), `${part}/${total}: ${html}`);
  }
});

test('medium choices: distinct, non-empty, in order of first appearance', () => {
  assert.deepEqual(mediumChoices([
    { medium: 'email' }, { medium: '' }, { medium: 'cpc' }, { medium: 'email' }, {}, { medium: 'social' },
  ]), ['email', 'cpc', 'social']);
});

test('campaign chart labels fall back to the source, then "?", cut to 36', () => {
  const long = 'c'.repeat(40);
  const rows = [
    [{ campaign: 'spring', source: 'news' }, 'spring'],
    [{ campaign: '', source: 'news' }, 'news'],
    [{ campaign: '', source: '' }, '?'],
    [{ campaign: long }, 'c'.repeat(35) + '\u2026'],
  ];
  for (const [entry, want] of rows) assert.equal(campaignLabel(entry), want);
});
