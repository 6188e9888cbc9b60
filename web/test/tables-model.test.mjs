import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  optionsHtml, sortLinkDir, sortLink, shareCell, mediumChoices, campaignLabel,
  TABLE_VIEWS, initialFilters, filtersSet, filterBarHtml, resultsOf,
} from '../src/tables-model.js';
import { tableParams } from '../src/figures.js';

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
    [1, 3, '33.3', '33.3%'],
    [0, 0, '0', '0%'],
    [0, 5, '0', '0.0%'],
    [5, 5, '100', '100.0%'],
  ];
  for (const [part, total, width, text] of rows) {
    const html = shareCell(part, total);
    assert.ok(html.includes('data-tgl-share="' + width + '"'), `${part}/${total}: ${html}`);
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

test('each view reads up to 100 rows with its sort and the filters set, in that order', () => {
  const cases = [
    ['pages, as first drawn', 'pages', {}, { limit: 100, sort: 'views', sort_dir: 'desc' }, false],
    ['pages, filtered and sorted', 'pages', { os: 'Linux', path: '/a', sort: 'avg_time', sort_dir: 'asc' },
      { limit: 100, sort: 'avg_time', sort_dir: 'asc', path: '/a', os: 'Linux' }, true],
    ['pages, only the sort changed', 'pages', { sort: 'avg_time' }, { limit: 100, sort: 'avg_time', sort_dir: 'desc' }, false],
    ['referrers', 'referrers', {}, { limit: 100 }, false],
    ['referrers by landing page', 'referrers', { ref_page: '/x' }, { limit: 100, ref_page: '/x' }, true],
    ['campaigns by medium', 'campaigns', { medium: 'email' }, { limit: 100, medium: 'email' }, true],
  ];
  for (const [name, key, set, params, anySet] of cases) {
    const f = { ...initialFilters(TABLE_VIEWS[key]), ...set };
    assert.deepEqual(tableParams(key, f), params, name);
    assert.equal(filtersSet(TABLE_VIEWS[key], f), anySet, name);
  }
});

test('the filter bar offers choices only where there are some, from the options or the first answer', () => {
  const pages = filterBarHtml(TABLE_VIEWS.pages, initialFilters(TABLE_VIEWS.pages),
    { pages: ['/a'], browsers: [], os: ['Linux'] }, null);
  assert.match(pages, /<select id="tgl-f-path" aria-label="Page"><option value="">All Pages<\/option><option value="\/a">\/a<\/option><\/select>/);
  assert.doesNotMatch(pages, /tgl-f-browser/, 'no browsers to choose from');
  assert.match(pages, /<select id="tgl-f-os" aria-label="Operating system">/);
  assert.match(pages, /<option value="views" selected>Views<\/option><option value="avg_time">Avg Time<\/option>/);
  assert.match(pages, /<button id="tgl-pages-clear-btn" class="tgl-btn tgl-btn-ghost" type="button" hidden>Clear<\/button><\/div><div id="tgl-pages-results"><\/div>$/);

  const campaigns = filterBarHtml(TABLE_VIEWS.campaigns, initialFilters(TABLE_VIEWS.campaigns), null,
    { campaigns: [{ medium: 'email' }, { medium: 'cpc' }] });
  assert.match(campaigns, /<select id="tgl-f-medium" aria-label="Medium"><option value="">All Mediums<\/option><option value="email">email<\/option><option value="cpc">cpc<\/option><\/select>/);
  assert.doesNotMatch(campaigns, /tgl-f-sort/, 'campaigns are not sorted by the site');
});

test('results: the empty text, or the table with shares, the cut note and the top ten as bars', () => {
  const empty = resultsOf(TABLE_VIEWS.referrers, { referrers: [] }, {});
  assert.deepEqual(empty, { html: '<p class="tgl-empty">No referral data for the selected filters.</p>', bars: null });

  const referrers = Array.from({ length: 12 }, (_, i) => ({ domain: i ? 'r' + i + '.test' : '', top_page: '/', pageviews: 1 }));
  const got = resultsOf(TABLE_VIEWS.referrers, { referrers, tgl_cut: { referrers: 5000 } }, {});
  assert.deepEqual(got.bars.labels, ['(direct)', 'r1.test', 'r2.test', 'r3.test', 'r4.test', 'r5.test', 'r6.test',
    'r7.test', 'r8.test', 'r9.test']);
  assert.deepEqual(got.bars.values, [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]);
  assert.match(got.html, /^<div class="tgl-chart-wrap"><canvas id="c-ref-bar"><\/canvas><\/div>/);
  assert.match(got.html, /<span>8\.3%<\/span>/, 'each share of the twelve listed');
  assert.match(got.html, /<p class="tgl-field-hint tgl-cut-note">Showing the first 12 of 5,000<\/p>$/);

  const pages = resultsOf(TABLE_VIEWS.pages, { pages: [{ page: '/<b>', views: 3, avg_time: 65 }] }, { sort: 'avg_time', sort_dir: 'asc' });
  assert.match(pages.html, /<td class="tgl-td-path" title="\/&lt;b&gt;">\/&lt;b&gt;<\/td><td>3<\/td><td>1m 5s<\/td>/);
  assert.match(pages.html, /data-sort="avg_time" data-dir="desc">Avg Time \u2191<\/a>/);
});
