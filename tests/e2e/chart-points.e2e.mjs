// Where the overview chart draws its points: each point's pixel, read from
// Chart.js once every animation has ended, against the pixel the chart's own
// scale gives its value. The site's overview answers are replaced in the page
// by small fixed ones, so every value below is stated here.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, freshPages, openView } from './flows.mjs';

let stack;
let page;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

const LOW = [400, 450, 380];
const HIGH = [900, 950, 980];

// Three days on screen and the three days before them, for the 7-day and
// the 30-day selections.
const WINDOWS = {
  '7d': { days: ['2025-03-13', '2025-03-14', '2025-03-15'], before: ['2025-03-10', '2025-03-11', '2025-03-12'] },
  '30d': { days: ['2025-03-07', '2025-03-08', '2025-03-09'], before: ['2025-03-04', '2025-03-05', '2025-03-06'] },
};

const answer = (days, views) => ({
  pageviews: views.reduce((a, b) => a + b, 0), sessions: 100, avg_time: 60, bounce_rate: 40,
  daily: days.map((day, i) => ({ day, views: views[i] })),
});

// The refresh timer's interval, through the page's test hook: long enough
// that no tick comes unless a test moves the page's clock on.
const TICK_MS = 600000;

// serve(period, nth) → { current, previous } views for the nth main read
// (from 1) of that period; undefined holds the read unanswered.
async function overviewPage(serve, { period = '7d', clock = false } = {}) {
  page = await app.openPage();
  await page.context().addInitScript((ms) => { window.__tglRefreshTest = { ms, ticks: 0 }; }, TICK_MS);
  if (clock) await page.clock.install();
  const reads = { main: 0, previous: 0 };
  const nthOf = new Map();
  const served = new Map();
  await page.route('**/wp-json/tgl/v1/overview*', async (route) => {
    const q = new URL(route.request().url()).searchParams;
    const key = q.get('period');
    let data;
    if (key === 'custom') {
      reads.previous++;
      const [p, views] = served.get(q.get('date_from')) || [];
      if (!views) return route.continue();
      data = answer(WINDOWS[p].before, views);
    } else {
      reads.main++;
      const nth = (nthOf.get(key) || 0) + 1;
      nthOf.set(key, nth);
      const views = serve(key, nth);
      if (!views) return undefined; // held: never answered
      served.set(WINDOWS[key].before[0], [key, views.previous]);
      data = answer(WINDOWS[key].days, views.current);
    }
    const response = await route.fetch();
    return route.fulfill({ response, json: { ok: true, data } });
  });
  await page.goto(stack.appUrl);
  await page.waitForFunction(() => document.readyState === 'complete');
  const b64 = Buffer.from(`${stack.demo.user}:${stack.demo.appPassword}`).toString('base64');
  await seedStorage(page, {
    tgl_sites: [{ id: 'd1', label: 'Demo', siteUrl: stack.demo.url, credentials: b64 }],
    tgl_active: 'd1',
    tgl_period: period,
  });
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await waitShown(page, '#tgl-loading', false, 20000);
  return reads;
}

// Waits until the overview chart shows both lines with the given values and
// has no animation left, then reads in the same turn each drawn point's y and
// the y its scale gives the value stated here.
async function settledPoints(current, previous) {
  const handle = await page.waitForFunction(([cur, prev]) => {
    const canvas = document.getElementById('c-overview-daily');
    const chart = canvas && Chart.getChart(canvas);
    if (!chart || Chart.animator.has(chart)) return false;
    const sets = chart.data.datasets;
    if (sets.length !== 2 || sets[1].label !== 'Previous period') return false;
    if (JSON.stringify(sets[0].data) !== JSON.stringify(cur) || JSON.stringify(sets[1].data) !== JSON.stringify(prev)) {
      return false;
    }
    return [cur, prev].map((values, d) => values.map((v, i) => ({
      value: v,
      drawn: Math.round(chart.getDatasetMeta(d).data[i].y * 10) / 10,
      scale: Math.round(chart.scales.y.getPixelForValue(v) * 10) / 10,
    })));
  }, [current, previous], { timeout: 30000 });
  return handle.jsonValue();
}

function assertOnScale(points, name) {
  for (const line of points) {
    for (const p of line) {
      assert.ok(Math.abs(p.drawn - p.scale) <= 0.5,
        `${name}: ${p.value} drawn at y=${p.drawn}, its scale puts it at y=${p.scale}`);
    }
  }
}

// The legend's entries (text, dash) and the tooltip Chart.js builds for day i.
function legendAndTooltip(i) {
  return page.evaluate((index) => {
    const chart = Chart.getChart(document.getElementById('c-overview-daily'));
    const legend = chart.legend.options.display ? chart.legend.legendItems.map((l) => [l.text, l.lineDash]) : [];
    chart.tooltip.setActiveElements([{ datasetIndex: 0, index }, { datasetIndex: 1, index }], { x: 0, y: 0 });
    return { legend, title: chart.tooltip.title, lines: chart.tooltip.body.flatMap((b) => b.lines) };
  }, i);
}

describe('overview chart points sit at their values', () => {
  const cases = [
    ['previous period above the current one', { current: LOW, previous: HIGH }],
    ['previous period below the current one', { current: HIGH, previous: LOW }],
  ];
  for (const [name, views] of cases) {
    test(`${name}: first drawing, then drawn again from memory`, async () => {
      const reads = await overviewPage(() => views);
      assertOnScale(await settledPoints(views.current, views.previous), 'first drawing');
      assert.deepEqual(await legendAndTooltip(0), {
        legend: [['Pageviews', []], ['Previous period', [6, 4]]],
        title: ['2025-03-13'],
        lines: [`Pageviews: ${views.current[0]}`, `Previous period 2025-03-10: ${views.previous[0]}`],
      });

      await openView(page, 'pages');
      await openView(page, 'overview');
      assertOnScale(await settledPoints(views.current, views.previous), 'drawn again');
      assert.deepEqual(reads, { main: 1, previous: 1 }, 'drawn again from memory, not read again');
    });
  }

  test('after a period change', async () => {
    await overviewPage((period) => (period === '7d' ? { current: HIGH, previous: LOW } : { current: LOW, previous: HIGH }));
    await settledPoints(HIGH, LOW);
    await page.selectOption('#tgl-period-select', '30d');
    assertOnScale(await settledPoints(LOW, HIGH), 'after the period change');
  });

  test('after the refresh timer reads the figures again', async () => {
    // One tick, fired by moving the page's clock past the interval: its read
    // gets new figures, and any later read is left waiting, so the refreshed
    // chart stays on screen to be read.
    const refreshed = { current: [120, 260, 200], previous: [610, 20, 330] };
    let phase = 'first';
    await overviewPage(() => {
      if (phase === 'first') return { current: LOW, previous: HIGH };
      if (phase === 'refresh') {
        phase = 'held';
        return refreshed;
      }
      return undefined;
    }, { clock: true });
    await settledPoints(LOW, HIGH);
    phase = 'refresh';
    await page.clock.fastForward(TICK_MS);
    assertOnScale(await settledPoints(refreshed.current, refreshed.previous), 'after the refresh');
    assert.equal(await page.evaluate(() => window.__tglRefreshTest.ticks), 1);
  });
});
