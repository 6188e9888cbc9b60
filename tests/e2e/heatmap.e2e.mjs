// The click heatmap in headless Chromium against the demo site at a fixed
// moment: the page select, the painted canvas (read back pixel by pixel), the
// hotspot tooltip, the element table, the layouts, and the failure texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import { connectedDashboard, waitShown, isShown, openView, viewSettled } from './flows.mjs';

let page;
let demo;

connectedDashboard({
  demo: { now: DEMO_NOW },
  afterEach: () => page.setViewportSize({ width: 1280, height: 860 }),
  ready: (fx) => ({ page, demo } = fx),
});

const mark = () => demo.requests.length;
const sentSince = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.path.endsWith('/tgl/v1/' + endpoint));
const q = (r) => Object.entries(r.query);

// The heatmap for the period, once its first page's canvas is painted.
async function openHeatmap(period = '30d') {
  if (await page.inputValue('#tgl-period-select') !== period) {
    await page.selectOption('#tgl-period-select', period);
  }
  await openView(page, 'heatmap');
}

// Runs the action (a page chosen) and waits until the new page is drawn.
const redrawnBy = (action, timeout) => viewSettled(page, 'heatmap', { by: action, timeout });

// RGBA of one bitmap pixel of the heatmap canvas.
const pixel = (x, y) => page.evaluate(([px, py]) => Array.from(
  document.getElementById('c-heatmap').getContext('2d').getImageData(px, py, 1, 1).data), [x, y]);

// The pixel a colour at opacity a leaves over the background #111c2b.
const over = (rgba, a) => {
  const [r, g, b] = rgba.match(/\d+/g).map(Number);
  return [[r, 0x11], [g, 0x1c], [b, 0x2b]].map(([c, bg]) => Math.round(c * a + bg * (1 - a)));
};
const near = (got, want, tol, what) => {
  assert.ok(got.slice(0, 3).every((c, i) => Math.abs(c - want[i]) <= tol),
    `${what}: got ${got.slice(0, 3)}, want ${want} ±${tol}`);
};

test('page select, requests, card head and element table follow the demo data', async () => {
  const from = mark();
  await openHeatmap();
  const opts = demo.expected('filter-options', { period: '30d' });
  const choices = opts.heatmap_pages.length ? opts.heatmap_pages : opts.pages;
  const values = await page.$$eval('#tgl-hm-page option', (os) => os.map((o) => o.value));
  assert.deepEqual(values, choices.map((p) => (typeof p === 'object' ? p.value : p)));
  const first = values[0];
  assert.deepEqual(q(sentSince(from, 'filter-options')[0]), [['period', '30d']]);
  assert.deepEqual(q(sentSince(from, 'heatmap')[0]), [['period', '30d'], ['page', first]]);
  assert.deepEqual(q(sentSince(from, 'clicks')[0]), [['period', '30d'], ['page', first]]);

  assert.equal(first, '/shop/');
  assert.equal(await page.textContent('.tgl-hm-path'), '/shop/');
  assert.equal(await page.textContent('.tgl-hm-meta'), '222 interactions');
  assert.deepEqual(await page.evaluate(() => {
    const c = document.getElementById('c-heatmap');
    return [c.width, c.height];
  }), [540, 756]);

  const rows = await page.$$eval('.tgl-hm-table tbody tr', (trs) => trs.map((tr) => [
    tr.querySelector('.tgl-hm-count').textContent,
    // The bar as drawn: its width in the track's.
    Math.round((tr.querySelector('.tgl-hm-bar-fill').getBoundingClientRect().width
      / tr.querySelector('.tgl-hm-bar-bg').getBoundingClientRect().width) * 100) + '%',
  ]));
  // All 21 click targets of /shop/ (the table shows at most 25), bars relative to the busiest.
  assert.deepEqual(rows, [
    ['29', '100%'], ['18', '62%'], ['17', '59%'], ['17', '59%'], ['15', '52%'], ['15', '52%'], ['14', '48%'],
    ['13', '45%'], ['13', '45%'], ['11', '38%'], ['9', '31%'], ['9', '31%'], ['8', '28%'], ['8', '28%'],
    ['8', '28%'], ['7', '24%'], ['4', '14%'], ['3', '10%'], ['2', '7%'], ['1', '3%'], ['1', '3%'],
  ]);

  // Another page: the select's change loads it.
  if (values.length > 1) {
    const again = mark();
    await redrawnBy(() => page.selectOption('#tgl-hm-page', values[1]));
    assert.deepEqual(q(sentSince(again, 'heatmap')[0]), [['period', '30d'], ['page', values[1]]]);
    assert.equal(await page.textContent('.tgl-hm-path'), values[1]);
    await redrawnBy(() => page.selectOption('#tgl-hm-page', values[0]));
  }
});

test('canvas shows the background, guides and a hotspot in its colour at its centre', async () => {
  await openHeatmap();
  const page0 = await page.inputValue('#tgl-hm-page');
  const hotspots = demo.expected('heatmap', { period: '30d', page: page0 });
  const maxW = Math.max(...hotspots.map((h) => h.weight));
  const radius = (h) => Math.max(18, Math.round((h.weight / maxW) * 64));
  const centre = (h) => [(h.x / 100) * 540, (h.y / 100) * 756];
  const reach = (x, y) => hotspots.some((h) => Math.hypot(centre(h)[0] - x, centre(h)[1] - y) < radius(h) + 2);

  // Background and a depth guide, at a column no glow reaches (away from the labels).
  let spot = null;
  for (let x = 100; x < 420 && !spot; x += 5) {
    for (const y of [120, 300, 450, 650]) {
      if (!reach(x, y) && !reach(x, 189)) { spot = [x, y]; break; }
    }
  }
  assert.ok(spot, 'some background is uncovered');
  near(await pixel(spot[0], spot[1]), [0x11, 0x1c, 0x2b], 1, 'background');
  near(await pixel(spot[0], 189), over('rgba(255,255,255,1)', 0.06), 2, 'depth guide at 189.5');

  // A hotspot no other glow overlaps: its centre is its colour at 0.92 over the
  // background. The busiest free one has 15 of the heaviest's 19 clicks, t = 0.79,
  // between yellow (245,197,24) at 0.75 and red (232,83,42) at 1.
  const free = hotspots.filter((h) => hotspots.every((o) => o === h
    || Math.hypot(centre(o)[0] - centre(h)[0], centre(o)[1] - centre(h)[1]) > radius(o) + 1));
  const h = free[0];
  assert.deepEqual([h.weight, maxW, h.x, h.y], [15, 19, 12.8, 2]);
  const [cx, cy] = centre(h).map(Math.floor);
  near(await pixel(cx, cy), over('rgba(243,179,27,1)', 0.92), 4, 'hotspot centre');
});

test('hovering a hotspot shows its tooltip; leaving hides it; edges flip it', async () => {
  await openHeatmap();
  const page0 = await page.inputValue('#tgl-hm-page');
  const hotspots = demo.expected('heatmap', { period: '30d', page: page0 });
  // The whole canvas in the viewport, so that every hotspot can be pointed at.
  await page.evaluate(() => document.getElementById('c-heatmap').scrollIntoView({ block: 'center' }));
  const box = await page.locator('#c-heatmap').boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 860, 'canvas fits the viewport');
  // A hotspot on the page's very edge is pointed at just inside the canvas.
  const inside = (v, len) => Math.min(Math.max(v, 0.5), len - 0.5);
  const at = (h) => [box.x + inside((h.x / 100) * box.width, box.width),
    box.y + inside((h.y / 100) * box.height, box.height)];

  const heavy = hotspots[0];
  await page.mouse.move(...at(heavy));
  await waitShown(page, '#tgl-hm-tip');
  // The heaviest hotspot: 19 clicks at (56.4 %, 2.2 %).
  assert.equal(await page.textContent('.tgl-hm-tip-head'), '19 clicks \u00b7 (56%, 2%)');
  assert.equal(await page.$$eval('.tgl-hm-tip-tbl tr', (trs) => trs.length), (heavy.elements || []).length);

  // Where the tooltip opens relative to the pointer, hovering hotspot h.
  const place = async (h) => {
    const [px, py] = at(h);
    await page.mouse.move(px, py);
    await waitShown(page, '#tgl-hm-tip');
    await page.waitForFunction(() => document.getElementById('tgl-hm-tip').offsetHeight > 0);
    const wrap = await page.locator('.tgl-hm-canvas-wrap').boundingBox();
    const tip = await page.locator('#tgl-hm-tip').boundingBox();
    return { right: tip.x > px, below: tip.y > py, roomBelow: py - wrap.y + 6 + tip.height <= wrap.height - 4 };
  };
  const leftmost = hotspots.reduce((m, h) => (h.x < m.x ? h : m));
  const rightmost = hotspots.reduce((m, h) => (h.x > m.x ? h : m));
  assert.ok(leftmost.x < 30 && rightmost.x > 60, 'demo hotspots spread across the page');
  assert.equal((await place(leftmost)).right, true, 'opens to the right with room');
  assert.equal((await place(rightmost)).right, false, 'flips left near the right edge');
  const lowest = hotspots.reduce((m, h) => (h.y > m.y ? h : m));
  const low = await place(lowest);
  assert.equal(low.below, low.roomBelow, 'flips up exactly when the bottom edge is near');
  const highest = hotspots.reduce((m, h) => (h.y < m.y ? h : m));
  assert.equal((await place(highest)).below, true);

  await page.mouse.move(box.x + box.width + 200, box.y - 40);
  await waitShown(page, '#tgl-hm-tip', false);
});

test('layouts: side by side from 768 px, stacked up to 680 px', async () => {
  await openHeatmap();
  const geometry = () => page.evaluate(() => {
    const c = document.getElementById('c-heatmap').getBoundingClientRect();
    const t = document.querySelector('.tgl-hm-table-wrap').getBoundingClientRect();
    return { cw: c.width, ch: c.height, tableLeft: t.left, tableTop: t.top, canvasRight: c.right, canvasBottom: c.bottom };
  });
  let g = await geometry();
  assert.ok(Math.abs(g.ch - Math.min(860 - 210, 560)) <= 1, `canvas height ${g.ch}`);
  assert.ok(Math.abs(g.cw / g.ch - 540 / 756) < 0.01, 'aspect kept');
  assert.ok(g.tableLeft >= g.canvasRight + 19, 'table beside the canvas');

  await page.setViewportSize({ width: 600, height: 800 });
  g = await geometry();
  assert.ok(g.tableTop >= g.canvasBottom, 'table below the canvas');
  assert.ok(Math.abs(g.cw / g.ch - 540 / 756) < 0.01, 'aspect kept when stacked');
});

test('failure and empty texts', async () => {
  demo.setSwitches({ status500: true, only: 'clicks' });
  await openHeatmap('7d');
  assert.equal(await page.textContent('#tgl-hm-results'), 'Could not load heatmap data. Please try again.');
  assert.equal(await page.isEnabled('#tgl-hm-page'), true);

  demo.setSwitches({ status500: true, only: 'filter-options' });
  const from = mark();
  await openHeatmap('90d');
  assert.deepEqual(await page.$$eval('#tgl-hm-page option', (os) => os.map((o) => [o.value, o.textContent])), [['/', '/']]);
  assert.deepEqual(q(sentSince(from, 'heatmap')[0]), [['period', '90d'], ['page', '/']]);

  demo.resetSwitches();
  // A page nobody clicked on in this period.
  await redrawnBy(() => page.evaluate(() => {
    const s = document.getElementById('tgl-hm-page');
    s.innerHTML += '<option value="/no-such-page/">x</option>';
    s.value = '/no-such-page/';
    s.dispatchEvent(new Event('change'));
  }));
  assert.equal(await page.textContent('#tgl-hm-results'), 'No click data for /no-such-page/ in this period.');
  await page.selectOption('#tgl-period-select', '30d');
});

test('hostile page names and element texts stay text', async () => {
  demo.setSwitches({ hostile: true });
  await openHeatmap('thismonth');
  const path = await page.textContent('.tgl-hm-path');
  assert.match(path, /<img src=x onerror=alert\(1\)>"'<\/script>/);
  assert.equal(await page.inputValue('#tgl-hm-page'), path, 'option value keeps the quotes');
  assert.match(await page.textContent('.tgl-hm-table'), /<img src=x/);
  assert.equal(await page.$$eval('#tgl-view-heatmap img, #tgl-view-heatmap script', (els) => els.length), 0);
  await page.selectOption('#tgl-period-select', '30d');
});

// Hotspot answers for pages the demo site does not have, served in place of
// its own (empty) answer for them.
async function serveHotspots(pages) {
  await page.route((url) => url.pathname.endsWith('/tgl/v1/heatmap') && pages[url.searchParams.get('page')], async (route) => {
    const response = await route.fetch();
    const wanted = new URL(route.request().url()).searchParams.get('page');
    await route.fulfill({ response, json: { ok: true, data: pages[wanted] } });
  });
}

// Chooses a page that is not among the select's options.
// Chooses the page (added to the select when missing) and waits until it is drawn.
const choosePage = (value, timeout) => redrawnBy(() => page.evaluate((v) => {
  const s = document.getElementById('tgl-hm-page');
  if (![...s.options].some((o) => o.value === v)) s.add(new Option(v, v));
  s.value = v;
  s.dispatchEvent(new Event('change'));
}, value), timeout);

// A small page of overlapping glows: two clusters at fractional positions,
// weights 1 to 40, one hotspot on the corner and one without a position.
function glowFixture() {
  let seed = 11;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const spots = Array.from({ length: 48 }, (_, i) => ({
    x: (i % 2 ? 30 : 62) + rand() * 18, y: (i % 2 ? 20 : 55) + rand() * 20, weight: 1 + Math.floor(rand() * 40),
  }));
  return [...spots, { x: 100, y: 100, weight: 40 }, { x: 'n/a', y: 50, weight: 5 }];
}

// In the page: the heatmap drawn the way it always was, one radial gradient
// per hotspot straight from the description of the drawing, compared pixel by
// pixel with the view's canvas. Returns the largest difference of a colour
// channel, in levels of 255, and how many channel values differ by more than 5.
function compareWithGradients(hotspots) {
  const W = 540;
  const H = 756;
  const ref = document.createElement('canvas');
  ref.width = W;
  ref.height = H;
  const ctx = ref.getContext('2d');
  ctx.fillStyle = '#111c2b';
  ctx.fillRect(0, 0, W, H);
  const line = (y) => { ctx.beginPath(); ctx.moveTo(0, y); ctx.lineTo(W, y); ctx.stroke(); };
  ctx.strokeStyle = 'rgba(255,255,255,0.06)';
  ctx.lineWidth = 1;
  [189.5, 378.5, 567.5].forEach(line);
  ctx.strokeStyle = 'rgba(74,144,184,0.4)';
  ctx.setLineDash([6, 4]);
  line(227.5);
  ctx.setLineDash([]);
  ctx.font = '10px -apple-system,BlinkMacSystemFont,sans-serif';
  ctx.fillStyle = 'rgba(74,144,184,0.65)';
  ctx.fillText('above fold', 6, 223.5);
  ctx.textAlign = 'right';
  ctx.fillStyle = 'rgba(255,255,255,0.22)';
  [['0%', 11], ['25%', 200], ['50%', 389], ['75%', 578], ['100%', 753]].forEach(([t, y]) => ctx.fillText(t, W - 4, y));
  ctx.textAlign = 'left';

  const anchors = [[74, 144, 184], [74, 192, 255], [144, 220, 0], [245, 197, 24], [232, 83, 42]];
  const colour = (t, a) => {
    const q = Math.min(3, Math.floor(t / 0.25));
    const f = (t - q * 0.25) / 0.25;
    const c = anchors[q].map((v, i) => Math.round(v + (anchors[q + 1][i] - v) * f));
    return `rgba(${c.join(',')},${a})`;
  };
  const maxW = Math.max(...hotspots.map((h) => h.weight));
  for (const h of hotspots) {
    if (typeof h.x !== 'number' || typeof h.y !== 'number') continue;
    const t = h.weight / maxW;
    const px = (h.x / 100) * W;
    const py = (h.y / 100) * H;
    const r = Math.max(18, Math.round(t * 64));
    const g = ctx.createRadialGradient(px, py, 0, px, py, r);
    g.addColorStop(0, colour(t, 0.92));
    g.addColorStop(0.5, colour(t, 0.45));
    g.addColorStop(1, colour(t, 0));
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(px, py, r, 0, Math.PI * 2);
    ctx.fill();
  }
  const want = ctx.getImageData(0, 0, W, H).data;
  const got = document.getElementById('c-heatmap').getContext('2d').getImageData(0, 0, W, H).data;
  let max = 0;
  let over5 = 0;
  for (let i = 0; i < want.length; i++) {
    if (i % 4 === 3) continue;
    const d = Math.abs(want[i] - got[i]);
    max = Math.max(max, d);
    if (d > 5) over5++;
  }
  return { max, over5 };
}

test('the canvas matches one radial gradient per hotspot within a few levels', async () => {
  await openHeatmap();
  await serveHotspots({ '/glow-fixture/': glowFixture() });
  await choosePage('/glow-fixture/');
  assert.equal(await page.textContent('.tgl-hm-meta'), '1.0K interactions', 'the fixture was served');
  // Copying pre-painted glows moves a centre by up to half a pixel and rounds
  // a little differently where many glows overlap: here at most 9 levels, at
  // a few hundred of the 1,224,720 channel values more than 5. A radius one
  // pixel off, a centre one pixel off or glows 5 % too faint each put over
  // 9,000 values more than 5 off and some 13 or more.
  const diff = await page.evaluate(compareWithGradients, glowFixture());
  assert.ok(diff.max <= 12, `largest difference ${diff.max}`);
  assert.ok(diff.over5 <= 2400, `${diff.over5} channel values more than 5 off`);
  await page.unrouteAll();
});

// 100,000 hotspots spread over the top half of the page, and last a single
// heaviest one alone in the lower part, at (50 %, 85 %).
function manyHotspots() {
  let seed = 5;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const spots = Array.from({ length: 99999 }, (_, i) => ({
    x: Math.round(rand() * 10000) / 100, y: Math.round(rand() * 5000) / 100, weight: 1 + (i % 50),
  }));
  return [...spots, { x: 50, y: 85, weight: 60 }];
}

test('100,000 hotspots paint over many frames with progress; leaving the page stops the painting', async () => {
  await openHeatmap();
  const shop = '/shop/'; // a demo page with click data
  await serveHotspots({ '/many/': manyHotspots() });
  // Every progress step the page shows, in order.
  await page.evaluate(() => {
    window.tglSteps = [];
    new MutationObserver(() => {
      const bar = document.getElementById('tgl-hm-progress');
      const canvas = document.getElementById('c-heatmap');
      if (bar && !bar.hidden) {
        window.tglSteps.push([bar.getAttribute('aria-valuenow'), bar.textContent, canvas.getAttribute('aria-busy')]);
      }
    }).observe(document.getElementById('tgl-hm-results'), {
      subtree: true, childList: true, attributes: true, attributeFilter: ['aria-valuenow', 'hidden'],
    });
  });
  await choosePage('/many/', 90000);
  assert.equal(await page.textContent('.tgl-hm-meta'), '2.6M interactions', 'the fixture was served');
  const steps = await page.evaluate(() => window.tglSteps);
  const values = [...new Set(steps.map(([v]) => Number(v)))];
  assert.ok(values.length >= 2, `progress shown at ${values}`);
  assert.ok(values.every((v, i) => v < 100 && (i === 0 || v > values[i - 1])), `progress rises: ${values}`);
  for (const [v, text, busy] of steps) assert.deepEqual([text, busy], [`Drawing hotspots\u2026 ${v}%`, 'true']);
  assert.equal(await isShown(page, '#tgl-hm-progress'), false, 'progress hidden when done');
  // The last hotspot was painted: red at 0.92 at its centre (270, 642.6).
  near(await pixel(270, 642), over('rgba(232,83,42,1)', 0.92), 4, 'last hotspot');

  // Painting again, and as soon as progress shows, another page is chosen
  // (from the page itself, so nothing here can be too slow to catch it).
  let left;
  await redrawnBy(async () => {
    left = await page.evaluate((next) => new Promise((resolve) => {
      const s = document.getElementById('tgl-hm-page');
      if (![...s.options].some((o) => o.value === next)) s.add(new Option(next, next));
      s.value = '/many/';
      s.dispatchEvent(new Event('change'));
      const check = () => {
        const bar = document.getElementById('tgl-hm-progress');
        if (!bar || bar.hidden) return requestAnimationFrame(check);
        window.tglOld = document.getElementById('c-heatmap');
        s.value = next;
        s.dispatchEvent(new Event('change'));
        return resolve(Number(bar.getAttribute('aria-valuenow')));
      };
      check();
    }), shop);
  });
  assert.ok(left < 100);
  assert.equal(await page.textContent('.tgl-hm-path'), shop);
  // The old canvas, off the page now, gets nothing more painted on it over
  // the next two frames, and never finishes.
  const [before, after, busy] = await page.evaluate(async () => {
    const old = window.tglOld;
    // A weighted sum of its pixels, to tell whether anything was painted since.
    const sum = () => old.getContext('2d').getImageData(0, 0, old.width, old.height)
      .data.reduce((acc, v, i) => acc + v * ((i % 7) + 1), 0);
    const first = sum();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return [first, sum(), old.getAttribute('aria-busy')];
  });
  assert.equal(after, before, 'nothing painted on the old canvas');
  assert.equal(busy, 'true');
  await page.unrouteAll();
});
