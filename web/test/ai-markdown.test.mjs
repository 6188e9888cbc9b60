import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseAiMarkdown, fencedBlocks, chartBlocks, codeBlocks } from '../src/ai/markdown.js';
import { figuresInText } from '../src/ai/figures.js';
import { extractChartBlocks, replaceChartBlocks, aiChartConfig } from '../src/ai/messages.js';
import { PALETTE } from '../src/charts.js';

const PRE = '<pre class="tgl-md-pre">';
const CODE = '<code class="tgl-md-code">';
const OL = '<ol class="tgl-md-list">';
const UL = '<ul class="tgl-md-list">';
// An item indented by `blanks` leading blanks (the style sheet's 12 px each).
const li = (blanks, body) => (blanks ? `<li data-tgl-indent="${blanks}">` : '<li>') + body + '</li>';

test('parseAiMarkdown formats the answer subset', async (t) => {
  const cases = [
    ['bold, italic and inline code on one line',
      'Views are **high**, *rising* and `/blog` leads',
      `Views are <strong>high</strong>, <em>rising</em> and ${CODE}/blog</code> leads`],
    ['bold does not run across lines', '**a\nb**', '**a<br>b**'],
    ['code block kept verbatim, markdown and line feeds inside untouched',
      'See:\n```\n**x** `y`\n1. z\n```\ndone',
      `See:<br>${PRE}<code>\n**x** \`y\`\n1. z\n</code></pre><br>done`],
    ['numbered list of two items', '1. Home\n2. Blog', `${OL}${li(0, 'Home')}${li(0, 'Blog')}</ol>`],
    ['bulleted list with each marker', '- a\n* b\n+ c', `${UL}${li(0, 'a')}${li(0, 'b')}${li(0, 'c')}</ul>`],
    ['an item is indented by its leading blanks, a tab counting one', '- top\n  - nested\n\t- tabbed',
      `${UL}${li(0, 'top')}${li(2, 'nested')}${li(1, 'tabbed')}</ul>`],
    ['an indent deeper than twelve blanks stays at twelve', ' '.repeat(40) + '- deep',
      `${UL}${li(12, 'deep')}</ul>`],
    ['text around a list keeps its breaks, list line feeds are absorbed',
      'Top:\n1. a\n2. b\nEnd', `Top:<br>${OL}${li(0, 'a')}${li(0, 'b')}</ol>End`],
    ['numbered list followed by bullets gives two lists', '1. a\n- b',
      `${OL}${li(0, 'a')}</ol>${UL}${li(0, 'b')}</ul>`],
    ['a marker without text is no item', '1. \n- ', '1. <br>- '],
    ['star bullets keep their list when the item holds emphasis', '* item with *emphasis*\n* **bold** end',
      `${UL}${li(0, 'item with <em>emphasis</em>')}${li(0, '<strong>bold</strong> end')}</ul>`],
    ['a star item between lines of text', 'Top:\n* one *two*\nEnd', `Top:<br>${UL}${li(0, 'one <em>two</em>')}</ul>End`],
    ['emphasis at the start of a line is no bullet', '*rising* views', '<em>rising</em> views'],
    ['line breaks', 'one\ntwo\n\nthree', 'one<br>two<br><br>three'],
    ['hostile markup shows as text',
      '<script>alert(1)</script><img src=x onerror="alert(2)">',
      '&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=&quot;alert(2)&quot;&gt;'],
    ['hostile markup inside code stays escaped', '`<b>x</b>` and ```<i>y</i>```',
      `${CODE}&lt;b&gt;x&lt;/b&gt;</code> and ${PRE}<code>&lt;i&gt;y&lt;/i&gt;</code></pre>`],
    ['quotes and ampersands escaped', `Tom's "A&B"`, 'Tom&#39;s &quot;A&amp;B&quot;'],
    ['empty text', '', ''],
  ];
  for (const [name, input, expected] of cases) {
    await t.test(name, () => assert.equal(parseAiMarkdown(input), expected));
  }
});

test('chart blocks are taken out of the answer', async (t) => {
  const bar = '{"type":"bar","labels":["A"],"datasets":[{"label":"Views","data":[3]}]}';
  await t.test('valid blocks parsed, invalid JSON skipped, the text around kept', () => {
    const text = `Before\n\`\`\`chart\n${bar}\n\`\`\`\nMiddle\n\`\`\`chart\n{not json\n\`\`\`\nAfter`;
    const out = extractChartBlocks(text);
    assert.deepEqual(out.charts, [JSON.parse(bar)]);
    assert.equal(out.text, 'Before\n\nMiddle\n\nAfter');
  });
  await t.test('JSON that is not an object is skipped', () => {
    assert.deepEqual(extractChartBlocks('```chart\n42\n```\n```chart\nnull\n```').charts, []);
  });
  await t.test('copy and read texts replace each block', () => {
    const text = `Look:\n\`\`\`chart\n${bar}\n\`\`\`\n`;
    assert.equal(replaceChartBlocks(text, '[Chart]'), 'Look:\n[Chart]');
    assert.equal(replaceChartBlocks(text, 'Chart shown.'), 'Look:\nChart shown.');
  });
});

test('chart configuration from a chart block', async (t) => {
  const cases = [
    ['pie draws a bar chart', { type: 'pie', labels: ['a'], datasets: [{ data: [1] }] }, 'bar', 'cc'],
    ['missing type draws a bar chart', { labels: [], datasets: [] }, 'bar', 'cc'],
    ['line keeps its type with light fill', { type: 'line', labels: ['d1'], datasets: [{ label: 'PV', data: [1] }] }, 'line', '33'],
  ];
  for (const [name, block, type, alpha] of cases) {
    await t.test(name, () => {
      const cfg = aiChartConfig(block);
      assert.equal(cfg.type, type);
      for (const ds of cfg.data.datasets) assert.equal(ds.backgroundColor, PALETTE[0] + alpha);
      assert.equal(Boolean(cfg.options.scales), type !== 'doughnut');
      assert.equal(cfg.options.plugins.legend.display, type === 'doughnut');
    });
  }
  await t.test('doughnut: each slice its own palette colour, cycling, with white borders', () => {
    const cfg = aiChartConfig({ type: 'doughnut', labels: ['a', 'b', 'c'], datasets: [{ data: [5, 3, 2] }] });
    assert.equal(cfg.type, 'doughnut');
    assert.deepEqual(cfg.data.datasets[0].backgroundColor, ['#4a90b8cc', '#6aaed6cc', '#8ec6e0cc']);
    assert.equal(cfg.data.datasets[0].borderColor, '#fff');
    assert.equal(cfg.options.scales, undefined);
    assert.equal(cfg.options.plugins.legend.display, true);
    const many = aiChartConfig({ type: 'doughnut', datasets: [{ data: Array(PALETTE.length + 1).fill(1) }] });
    assert.equal(many.data.datasets[0].backgroundColor[PALETTE.length], '#4a90b8cc');
    assert.deepEqual(aiChartConfig({ type: 'doughnut', datasets: [{}] }).data.datasets[0].backgroundColor, []);
  });
  await t.test('missing parts default, colours cycle through the palette, legend for several datasets', () => {
    const datasets = Array.from({ length: PALETTE.length + 1 }, () => ({}));
    const cfg = aiChartConfig({ type: 'line', datasets });
    assert.deepEqual(cfg.data.labels, []);
    assert.equal(cfg.data.datasets[0].label, '');
    assert.deepEqual(cfg.data.datasets[0].data, []);
    assert.equal(cfg.data.datasets[PALETTE.length].borderColor, PALETTE[0]);
    assert.equal(cfg.data.datasets[1].pointBackgroundColor, PALETTE[1]);
    assert.equal(cfg.options.plugins.legend.display, true);
    assert.deepEqual(aiChartConfig({ labels: 'x', datasets: 'y' }).data, { labels: [], datasets: [] });
  });
});

test('fenced blocks: paired as the shortest runs, in one pass however many fences never close', async (t) => {
  // The reference: the lazy patterns that define the blocks, fine on short texts.
  const CHART_RE = /```chart\n([\s\S]*?)\n```/g;
  const CODE_RE = /```(?!chart\n)([\s\S]*?)```/g;
  const viaRegex = (re, text) => [...text.matchAll(re)].map((m) => [m.index, m.index + m[0].length, m[1]]);
  const viaScan = (blocks, text) => blocks.map(([a, b, from, to]) => [a, b, text.slice(from, to)]);
  await t.test('the same blocks as the patterns, on a seeded sample of short texts', () => {
    const TOKENS = ['`', '```', '```chart\n', '\n```', 'chart\n', '\n', 'x', '1'];
    let seed = 7;
    const next = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; };
    for (let i = 0; i < 3000; i++) {
      let text = '';
      for (let n = next() % 12; n > 0; n--) text += TOKENS[next() % TOKENS.length];
      assert.deepEqual(viaScan(chartBlocks(text), text), viaRegex(CHART_RE, text), 'chart ' + JSON.stringify(text));
      assert.deepEqual(viaScan(codeBlocks(text), text), viaRegex(CODE_RE, text), 'code ' + JSON.stringify(text));
    }
  });

  // A text that counts how far each search reads, so the scan's cost is seen,
  // not timed. A pattern retried at each unclosed fence reads to the end each time.
  const spied = (real) => {
    const seen = { chars: 0 };
    const text = {
      length: real.length,
      indexOf(s, from) {
        const at = real.indexOf(s, from);
        seen.chars += (at < 0 ? real.length : at + s.length) - from;
        return at;
      },
      startsWith(s, at) {
        seen.chars += s.length;
        return real.startsWith(s, at);
      },
    };
    return { text, seen };
  };
  const cases = [
    ['chart fences that never close', '```chart\nx'.repeat(50000), (x) => chartBlocks(x), 0],
    ['code fences, each chart fence skipped', '```chart\n'.repeat(50000), (x) => codeBlocks(x), 0],
    ['code fences that pair', '```x'.repeat(50000), (x) => codeBlocks(x), 25000],
    ['one code fence, then a long text', '```' + 'x'.repeat(500000), (x) => codeBlocks(x), 0],
  ];
  for (const [name, real, scan, blocks] of cases) {
    await t.test(name, () => {
      const { text, seen } = spied(real);
      assert.equal(scan(text).length, blocks);
      assert.ok(seen.chars <= 2 * real.length, `read ${seen.chars} characters of ${real.length}`);
    });
  }
  await t.test('an unclosed fence ends the search', () => {
    assert.deepEqual(fencedBlocks('a```b```c```d', '```', '```'), [[1, 8, 4, 5]]);
  });
});

test('answers of 700 kB built to be slow are read whole, each figure once', async (t) => {
  // Figures among as many ranges left out (inline code, dates, list
  // numbers), each part repeated 100,000 times: first figure, its place, count.
  const cases = [
    ['inline code between figures', '`a` 12 ', '12', 4],
    ['dates between figures', '2025-03-01 12 ', '12', 11],
    ['list lines', '1. /p 7\n', '7', 6],
  ];
  for (const [name, part, raw, start] of cases) {
    await t.test(name, () => {
      const found = figuresInText(part.repeat(100000));
      assert.equal(found.length, 100000);
      assert.deepEqual([found[0].raw, found[0].start, found[99999].start], [raw, start, 99999 * part.length + start]);
    });
  }
  await t.test('the chart blocks and the markdown of such an answer', () => {
    const text = '```chart\nx'.repeat(100000);
    assert.deepEqual(extractChartBlocks(text), { charts: [], text });
    assert.equal(parseAiMarkdown('```x'.repeat(100000)).split('<pre').length - 1, 50000);
  });
});
