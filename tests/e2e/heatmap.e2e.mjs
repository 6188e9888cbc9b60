// The click heatmap in headless Chromium against the demo site at a fixed
// moment: the page select, the painted canvas (read back pixel by pixel), the
// hotspot tooltip, the element table, the layouts, and the failure texts.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { addDemoSite, waitShown } from './flows.mjs';

let stack;
let page;
let demo;

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
  demo = stack.demo;
  // The offline worker reloads the page once after its first install, which
  // would cut the add-site flow short; these views do not need it.
  page = await newAppPage(stack.browser, stack.appUrl,
    { contextOptions: { serviceWorkers: 'block' } });
  await page.waitForFunction(() => document.readyState === 'complete');
  await addDemoSite(page, demo);
});

after(async () => {
  await stack.close();
});

afterEach(async () => {
  demo.resetSwitches();
  const real = takePageErrors(page);
  assert.deepEqual(real, [], 'no page errors');
  await page.setViewportSize({ width: 1280, height: 860 });
});

const mark = () => demo.requests.length;
const sentSince = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.path.endsWith('/tgl/v1/' + endpoint));
const q = (r) => Object.entries(r.query);

async function settled() {
  await waitShown(page, '#tgl-loading', false, 20000);
  await page.waitForFunction(() => {
    const r = document.getElementById('tgl-hm-results');
    return r && r.innerHTML !== '' && !/Loading\u2026/.test(r.textContent);
  }, null, { timeout: 20000 });
}

async function openHeatmap(period = '30d') {
  if (await page.inputValue('#tgl-period-select') !== period) {
    await page.selectOption('#tgl-period-select', period);
  }
  await page.click('.tgl-nav-link[data-view="heatmap"]');
  await settled();
}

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
    tr.querySelector('.tgl-hm-bar-fill').style.width,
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
    await page.selectOption('#tgl-hm-page', values[1]);
    await settled();
    assert.deepEqual(q(sentSince(again, 'heatmap')[0]), [['period', '30d'], ['page', values[1]]]);
    assert.equal(await page.textContent('.tgl-hm-path'), values[1]);
    await page.selectOption('#tgl-hm-page', values[0]);
    await settled();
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
  await page.evaluate(() => {
    const s = document.getElementById('tgl-hm-page');
    s.innerHTML += '<option value="/no-such-page/">x</option>';
    s.value = '/no-such-page/';
    s.dispatchEvent(new Event('change'));
  });
  await settled();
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
