import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fmt, fmtSecs, fmtPct, esc, truncate, sharePct, shareText, tmplKpiGrid, textCell,
} from '../src/format.js';

const cases = (fn, rows) => {
  for (const [input, want, name] of rows) {
    assert.equal(fn(input), want, `${name || JSON.stringify(input)}`);
  }
};

test('fmt abbreviates counts with one decimal rounded half away from zero', () => {
  cases(fmt, [
    [null, '\u2014'], [undefined, '\u2014'],
    [0, '0'], [12.9, '12', 'fraction dropped'], ['12.9', '12', 'numeric string'],
    [999, (999).toLocaleString()],
    [1000, '1.0K'], [1250, '1.3K'], [1450, '1.5K', 'tie that binary floats round down'],
    [1500, '1.5K'], [12345, '12.3K'], [999949, '999.9K'],
    [999950, '1000.0K', 'not 1.0M'], [999999, '1000.0K'],
    [1000000, '1.0M'], [2500000, '2.5M'], [1050000, '1.1M', 'tie in millions'],
    ['abc', '\u2014', 'not a number'],
  ]);
});

test('the formatters print a dash for figures that are no figures and read numeric texts as numbers', () => {
  const D = '\u2014';
  const rows = [
    // input, fmt, fmtSecs, fmtPct
    [1e308, D, D, D, 'finite but past any count'],
    [Infinity, D, D, D], [-Infinity, D, D, D], [NaN, D, D, D],
    [-5000, D, D, D, 'a negative count or duration'], [-1, D, D, D], ['-12', D, D, D],
    [9007199254740991, '9007199254.7M', '150119987579016m 31s', '9007199254740991.0%', 'the largest whole double still prints'],
    [9007199254740992, D, D, D],
    [{}, D, D, D], [[], D, D, D], [true, D, D, D],
    ['', D, D, D, 'empty text'], ['  ', D, D, D], ['12abc', D, D, D, 'text after the digits'],
    ['1e3', D, D, D, 'no exponent form in a text'], ['0x1f', D, D, D], ['Infinity', D, D, D], ['1,234', D, D, D],
    // Numeric texts, as PHP sends figures, read as the numbers they write.
    ['999', '999', '16m 39s', '999.0%'], [' 45 ', '45', '45s', '45.0%', 'spaces trimmed'],
    ['47.50', '47', '47s', '47.5%'], ['1250', '1.3K', '20m 50s', '1250.0%'],
  ];
  for (const [input, f, secs, pct, name] of rows) {
    const label = name || String(input);
    assert.equal(fmt(input), f, 'fmt ' + label);
    assert.equal(fmtSecs(input), secs, 'fmtSecs ' + label);
    assert.equal(fmtPct(input), pct, 'fmtPct ' + label);
  }
});

test('fmtSecs shows seconds under a minute and minutes plus seconds above', () => {
  cases(fmtSecs, [
    [null, '\u2014'], [undefined, '\u2014'], ['', '\u2014'], [0, '\u2014'], ['0', '\u2014'],
    [0.5, '0s'], [45, '45s'], [59.9, '59s'], [60, '1m 0s'], [75, '1m 15s'],
    [3600, '60m 0s', 'no hour unit'], ['125', '2m 5s'],
  ]);
});

test('fmtPct shows the rate unscaled with one decimal', () => {
  cases(fmtPct, [
    [null, '\u2014'], [undefined, '\u2014'],
    [0, '0.0%'], [45, '45.0%'], [12.345, '12.3%'], ['33.35', '33.4%'], [100, '100.0%'],
  ]);
});

test('esc replaces the six markup characters and drops false-like values', () => {
  cases(esc, [
    [0, ''], ['', ''], [null, ''], [undefined, ''], [false, ''],
    [`<a href="x" onclick='y'>&\`</a>`,
      '&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&#96;&lt;/a&gt;'],
    ['&lt;', '&amp;lt;', 'ampersand first, so entities are not left alone'],
    [42, '42'], ['Zürich 東京', 'Zürich 東京'],
  ]);
});

test('truncate cuts to exactly len UTF-16 units with an ellipsis', () => {
  const p41 = '/' + 'a'.repeat(40);
  const p40 = p41.slice(0, 40);
  const rows = [
    [p41, 40, p41.slice(0, 39) + '\u2026'],
    [p40, 40, p40],
    ['', 10, ''], [null, 10, ''], [undefined, 10, ''],
    ['short', 10, 'short'],
    ['😀😀😀', 4, '😀\ud83d\u2026', 'astral characters count as two units'],
  ];
  for (const [s, len, want, name] of rows) {
    const got = truncate(s, len);
    assert.equal(got, want, name || `${s}/${len}`);
    if (s && s.length > len) assert.equal(got.length, len);
  }
});

test('share of a total in percent with one decimal, "0" without a total', () => {
  const rows = [
    [1, 3, 33.3, '33.3'], [2, 3, 66.7, '66.7'], [1, 16, 6.3, '6.3'],
    [0, 10, 0, '0.0'], [10, 10, 100, '100.0'],
    [0, 0, 0, '0'], [5, 0, 0, '0'], ['3', '4', 75, '75.0'],
  ];
  for (const [part, total, num, text] of rows) {
    assert.equal(sharePct(part, total), num, `${part}/${total}`);
    assert.equal(shareText(part, total), text, `${part}/${total}`);
  }
});

test('tmplKpiGrid keeps tile order, value before label', () => {
  const html = tmplKpiGrid([{ label: 'Pageviews', value: '1.0K' }, { label: 'Sessions', value: '7' }]);
  assert.equal(html,
    '<div class="tgl-kpi-grid">' +
    '<div class="tgl-kpi-card"><div class="tgl-kpi-value">1.0K</div><div class="tgl-kpi-label">Pageviews</div></div>' +
    '<div class="tgl-kpi-card"><div class="tgl-kpi-value">7</div><div class="tgl-kpi-label">Sessions</div></div>' +
    '</div>');
});

test('textCell carries the full text, escaped, as its title', () => {
  const cases = [
    ['/shop/', undefined, '<td class="tgl-td-path" title="/shop/">/shop/</td>'],
    ['a"b<c>', 'tgl-td-cut', '<td class="tgl-td-cut" title="a&quot;b&lt;c&gt;">a&quot;b&lt;c&gt;</td>'],
    [null, undefined, '<td class="tgl-td-path" title=""></td>'],
  ];
  for (const [text, cls, html] of cases) assert.equal(textCell(text, cls), html, String(text));
});
