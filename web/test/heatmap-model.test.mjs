import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  heatColour, hotspotRadius, nearestHotspot, hitHotspot, tipPlacement, buildTip, clickTable,
  pageChoices, pageOptionsHtml, heatmapCardHtml, noDataHtml, paintHeatmap, totalWeight,
  hotspotPainter, paintInFrames, paintProgress,
} from '../src/views/heatmap-model.js';

test('heatColour blends through the four quarters of the scale', () => {
  const cases = [
    [0, 'rgba(74,144,184,0.92)'],
    [0.125, 'rgba(74,168,220,0.92)'],
    [0.25, 'rgba(74,192,255,0.92)'],
    [0.5, 'rgba(144,220,0,0.92)'],
    [0.75, 'rgba(245,197,24,0.92)'],
    [1, 'rgba(232,83,42,0.92)'],
  ];
  for (const [t, want] of cases) assert.equal(heatColour(t, 0.92), want, `t=${t}`);
  assert.equal(heatColour(1, 0), 'rgba(232,83,42,0)');
});

test('hotspot radius grows with weight but never below 18', () => {
  assert.deepEqual([0.01, 0.25, 0.5, 1].map(hotspotRadius), [18, 18, 32, 64]);
});

test('nearest hotspot: aspect-corrected distance, first listed wins ties, bad coordinates never win', () => {
  const a = { x: 40, y: 50, weight: 1 };
  const b = { x: 60, y: 50, weight: 2 };
  assert.equal(nearestHotspot([a, b], 50, 50).hotspot, a, 'exactly between two: the first');
  assert.equal(nearestHotspot([b, a], 50, 50).hotspot, b);

  // 7 % of the height counts as 5 after the 540/756 correction: inside 5.5;
  // 7 % of the width stays 7: outside.
  const c = { x: 50, y: 50 };
  assert.equal(hitHotspot([c], 50, 57).hotspot, c);
  assert.equal(hitHotspot([c], 57, 50), null);

  const bad = [{ x: 'abc', y: 50 }, { x: null, y: 50 }, { y: 50 }, { x: 50, y: {} }];
  assert.equal(nearestHotspot(bad, 50, 50), null);
  const good = { x: '52', y: '50' };
  assert.equal(nearestHotspot([...bad, good], 50, 50).hotspot, good, 'numeric strings are positions');
});

test('tooltip opens right and below, flipping left or up near the box edges', () => {
  const cases = [
    { name: 'room everywhere', args: [100, 100, 600, 800, 80], want: { left: 106, top: 106 } },
    { name: 'near the right edge', args: [400, 100, 600, 800, 80], want: { left: 170, top: 106 } },
    { name: 'exactly 4 px inside the right edge stays right', args: [366, 100, 600, 800, 80], want: { left: 372, top: 106 } },
    { name: 'one pixel closer flips', args: [367, 100, 600, 800, 80], want: { left: 137, top: 106 } },
    { name: 'near the bottom edge', args: [100, 750, 600, 800, 80], want: { left: 106, top: 664 } },
    { name: 'hidden tooltip assumed 100 high', args: [100, 700, 600, 800, 0], want: { left: 106, top: 594 } },
    { name: 'corner: both flips', args: [590, 790, 600, 800, 50], want: { left: 360, top: 734 } },
    { name: 'small box clamps to 2', args: [50, 50, 200, 120, 100], want: { left: 2, top: 2 } },
  ];
  for (const c of cases) assert.deepEqual(tipPlacement(...c.args), c.want, c.name);
});

test('buildTip: head with clicks and position, element rows cut at 34 characters', () => {
  assert.equal(buildTip({ x: 45.4, y: 29.5, weight: 12 }),
    '<div class="tgl-hm-tip-head">12 clicks \u00b7 (45%, 30%)</div>');
  assert.match(buildTip({ x: 1, y: 2, weight: 1, elements: [] }), /1 click \u00b7/);
  assert.match(buildTip({ x: 1, y: 2, weight: 2500 }), />2.5K clicks/);

  const text35 = 'abcdefghijklmnopqrstuvwxyz012345678';
  const html = buildTip({
    x: 10, y: 20, weight: 3,
    elements: [
      { text: `  ${text35}  `, tag: 'a', count: 2 },
      { text: '   ', tag: '', count: 1 },
      { text: '<b>"x"</b>', tag: '<svg>', count: 1500 },
    ],
  });
  assert.match(html, /<table class="tgl-hm-tip-tbl"><tr><td>abcdefghijklmnopqrstuvwxyz01234567\u2026 <span class="tgl-hm-tag">&lt;a&gt;<\/span><\/td><td>2<\/td><\/tr>/);
  assert.match(html, /<tr><td>\u2014<\/td><td>1<\/td><\/tr>/);
  assert.match(html, /<td>&lt;b&gt;&quot;x&quot;&lt;\/b&gt; <span class="tgl-hm-tag">&lt;&lt;svg&gt;&gt;<\/span><\/td><td>1.5K<\/td>/);
});

test('clickTable: labels, fallbacks, bars relative to the first count, first 25 rows', () => {
  assert.equal(clickTable([]), '<p class="tgl-empty tgl-hm-none">No element click data for this page.</p>');

  const long = 'x'.repeat(43);
  const html = clickTable([
    { element_text: ' Buy now ', element_tag: 'button', count: 40 },
    { element_text: '  ', href_value: '/cart', count: 10 },
    { element_text: '', href_value: '', count: 1 },
    { element_text: long, count: 0 },
    { element_text: 'y'.repeat(42) },
  ]);
  const rows = html.split('<tr>').slice(2);
  assert.equal(rows[0], '<td class="tgl-hm-label">Buy now <span class="tgl-hm-tag">&lt;button&gt;</span></td>'
    + '<td class="tgl-hm-bar-cell"><div class="tgl-hm-bar-bg"><div class="tgl-hm-bar-fill" data-tgl-share="100"></div></div></td>'
    + '<td class="tgl-hm-count">40</td></tr>');
  assert.match(rows[1], /^<td class="tgl-hm-label">\/cart<\/td>.*data-tgl-share="25".*>10<\/td>/);
  assert.match(rows[2], /^<td class="tgl-hm-label">\u2014<\/td>.*data-tgl-share="3"/);
  assert.match(rows[3], new RegExp(`^<td class="tgl-hm-label">${'x'.repeat(42)}\u2026</td>.*data-tgl-share="0".*>0</td>`));
  assert.match(rows[4], new RegExp(`^<td class="tgl-hm-label">${'y'.repeat(42)}</td>`));

  const many = Array.from({ length: 30 }, (_, i) => ({ element_text: `e${i}`, count: 30 - i }));
  const big = clickTable(many);
  assert.match(big, /e24</);
  assert.doesNotMatch(big, /e25</);

  // A first count of 0 is read as 1, so later bars stay finite.
  assert.match(clickTable([{ element_text: 'a', count: 0 }, { element_text: 'b', count: 2 }]), /data-tgl-share="200"/);
});

test('page choices: heatmap pages, else pages, else the root', () => {
  assert.deepEqual(pageChoices({ heatmap_pages: ['/h'], pages: ['/p'] }), ['/h']);
  assert.deepEqual(pageChoices({ heatmap_pages: [], pages: ['/p'] }), ['/p']);
  assert.deepEqual(pageChoices({}), ['/']);
  assert.deepEqual(pageChoices(null), ['/']);
  assert.equal(pageOptionsHtml(['/"a"', { value: '/b', label: '<B>' }]),
    '<option value="/&quot;a&quot;">/&quot;a&quot;</option><option value="/b">&lt;B&gt;</option>');
});

test('card head: escaped path and interaction total, singular only for exactly 1', () => {
  const meta = (hotspots) => heatmapCardHtml('/p', hotspots, []).match(/tgl-hm-meta">([^<]*)</)[1];
  assert.equal(meta([]), '0 interactions');
  assert.equal(meta([{ weight: 1 }]), '1 interaction');
  assert.equal(meta([{ weight: 1 }, {}]), '1 interaction', 'a missing weight counts 0');
  assert.equal(meta([{ weight: 1200 }, { weight: '300' }]), '1.5K interactions');
  assert.match(heatmapCardHtml('<x>', [], []), /tgl-hm-path">&lt;x&gt;</);
  assert.match(heatmapCardHtml('/p', [], []), /No element click data for this page/);
  assert.equal(noDataHtml('/a&b'),
    '<div class="tgl-chart-card tgl-hm-msg"><p class="tgl-empty">No click data for <code>/a&amp;b</code> in this period.</p></div>');
  assert.equal(totalWeight([{ weight: 'x' }, { weight: 2 }]), 2);
});

// A stand-in 2D context that records text, glow gradients and image copies;
// makeCanvas hands out stand-in canvases (sprites) with a context of their own.
function recording({ onDraw = () => {} } = {}) {
  const sprites = [];
  const context = (log) => {
    const ctx = {
      fillRect() {}, beginPath() {}, moveTo() {}, lineTo() {}, stroke() {}, fill() {}, setLineDash() {},
      fillText(text, x, y) { log.texts.push([text, x, y, ctx.textAlign]); },
      arc(x, y, r) { log.arcs.push([x, y, r]); },
      createRadialGradient(...circles) {
        const g = { circles, stops: [] };
        log.gradients.push(g);
        return { addColorStop: (o, c) => g.stops.push([o, c]) };
      },
      drawImage(img, x, y) { log.draws.push([sprites.indexOf(img), x, y]); onDraw(); },
    };
    return ctx;
  };
  const log = { texts: [], arcs: [], gradients: [], draws: [] };
  const makeCanvas = (w, h) => {
    const own = { texts: [], arcs: [], gradients: [], draws: [] };
    const sprite = { width: w, height: h, log: own, getContext: () => context(own) };
    sprites.push(sprite);
    return sprite;
  };
  return { ctx: context(log), log, sprites, makeCanvas };
}

test('painting: labels at their baselines, one glow image per colour and radius, copied at whole pixels', () => {
  const { ctx, log, sprites, makeCanvas } = recording();
  paintHeatmap(ctx, 540, 756, [
    { x: 50, y: 50, weight: 8 },
    { x: 10, y: 'n/a', weight: 100 },
    { x: 0, y: 100, weight: 8 },
    { x: 33.37, y: 0 },
    { x: 99.9, y: 12.34, weight: 100 },
  ], makeCanvas);
  assert.deepEqual(log.texts, [
    ['above fold', 6, 223.5, 'left'],
    ['0%', 536, 11, 'right'], ['25%', 536, 200, 'right'], ['50%', 536, 389, 'right'],
    ['75%', 536, 578, 'right'], ['100%', 536, 753, 'right'],
  ]);
  // The skipped hotspot's weight still sets the scale: 8/100 and a missing
  // weight (1/100) get 18 px, the heaviest 64 px. An image of a glow of
  // radius r is 2r + 2 square, centred at r + 1, and is copied to the
  // hotspot's centre rounded to whole pixels: 33.37 % of 540 = 180.2 → 180,
  // 12.34 % of 756 = 93.3 → 93.
  assert.deepEqual(sprites.map((s) => [s.width, s.height]), [[38, 38], [38, 38], [130, 130]]);
  assert.deepEqual(log.draws, [[0, 251, 359], [0, -19, 737], [1, 161, -19], [2, 474, 28]]);
  assert.deepEqual(sprites.map((s) => s.log.arcs), [[[19, 19, 18]], [[19, 19, 18]], [[65, 65, 64]]]);
  assert.deepEqual(sprites.map((s) => s.log.gradients), [
    { circles: [19, 19, 0, 19, 19, 18], stops: [[0, 'rgba(74,159,207,0.92)'], [0.5, 'rgba(74,159,207,0.45)'], [1, 'rgba(74,159,207,0)']] },
    { circles: [19, 19, 0, 19, 19, 18], stops: [[0, 'rgba(74,146,187,0.92)'], [0.5, 'rgba(74,146,187,0.45)'], [1, 'rgba(74,146,187,0)']] },
    { circles: [65, 65, 0, 65, 65, 64], stops: [[0, 'rgba(232,83,42,0.92)'], [0.5, 'rgba(232,83,42,0.45)'], [1, 'rgba(232,83,42,0)']] },
  ].map((g) => [g]));
});

// Slices of a painter over n equal hotspots on a fake clock where every copy
// takes 0.25 ms: with a 6 ms budget checked every 16 copies, a slice stops at
// the first check past 6 ms, after 32.
function framedPainting(n) {
  let clock = 0;
  const frames = [];
  const progress = [];
  const rec = recording({ onDraw: () => { clock += 0.25; } });
  const painter = hotspotPainter(rec.ctx, 540, 756, Array.from({ length: n }, () => ({ x: 50, y: 50, weight: 1 })), rec.makeCanvas);
  const job = paintInFrames(painter, {
    now: () => clock,
    nextFrame: (fn) => frames.push(fn),
    budgetMs: 6,
    onProgress: (painted, total) => progress.push([painted, total]),
  });
  const runFrame = () => frames.shift()();
  return { job, frames, progress, runFrame, draws: () => rec.log.draws.length };
}

test('painting over frames: budgeted slices with progress, done when all are painted', async () => {
  const long = framedPainting(100);
  assert.deepEqual(long.progress, [[32, 100]], 'the first slice runs at once');
  while (long.frames.length) long.runFrame();
  assert.deepEqual(long.progress, [[32, 100], [64, 100], [96, 100], [100, 100]]);
  assert.equal(long.draws(), 100);
  assert.equal(await long.job.done, true);

  const cases = [
    { name: 'fits in one slice', n: 10, progress: [[10, 10]] },
    { name: 'no hotspots', n: 0, progress: [[0, 0]] },
  ];
  for (const c of cases) {
    const p = framedPainting(c.n);
    assert.deepEqual([p.progress, p.frames.length, await p.job.done], [c.progress, 0, true], c.name);
  }
});

test('a cancelled painting paints nothing more and reports no more progress', async () => {
  const p = framedPainting(100);
  p.job.cancel();
  p.runFrame(); // the frame it had asked for still comes
  assert.deepEqual([p.draws(), p.progress, p.frames.length], [32, [[32, 100]], 0]);
  assert.equal(await p.job.done, false);

  const finished = framedPainting(10);
  finished.job.cancel();
  assert.equal(await finished.job.done, true, 'cancelling a finished painting changes nothing');
});

test('progress line: whole percent, rounded down so it never reads 100 % while busy', () => {
  const cases = [[0, 100000, 0], [1, 3, 33], [99999, 100000, 99], [5, 5, 100]];
  for (const [painted, total, pct] of cases) {
    assert.deepEqual(paintProgress(painted, total), { pct, text: `Drawing hotspots\u2026 ${pct}%` });
  }
});
