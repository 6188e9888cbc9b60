// Change against the previous period and the age of the figures, in headless
// Chromium against the demo site at a fixed moment. The deltas are stated
// literally, worked out by hand from the demo log's figures for both windows.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import { addDemoSite, waitShown } from './flows.mjs';

let stack;
let page;
let demo;

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
  demo = stack.demo;
  page = await newAppPage(stack.browser, stack.appUrl, { contextOptions: { serviceWorkers: 'block' } });
  page.setDefaultTimeout(60000);
  for (let attempt = 1; ; attempt++) {
    await page.waitForFunction(() => document.readyState === 'complete');
    try {
      await addDemoSite(page, demo);
      break;
    } catch (err) {
      if (attempt === 3) throw err;
      await page.reload();
    }
  }
});

after(async () => {
  await stack.close();
});

afterEach(async () => {
  demo.resetSwitches();
  await page.context().setOffline(false);
  assert.deepEqual(takePageErrors(page), [], 'no page errors');
});

const q = (r) => Object.entries(r.query);
const reads = (from, endpoint) => demo.requests.slice(from)
  .filter((r) => r.method === 'GET' && r.path.endsWith('/tgl/v1/' + endpoint));

// Waits until every tile of the view carries a delta whose title names the
// previous window, then reads label, delta text, trend, good and title.
async function deltas(view, prevFrom) {
  await page.waitForFunction(([v, from]) => {
    const cards = [...document.querySelectorAll(`#tgl-view-${v} .tgl-kpi-card`)];
    return cards.length > 0 && cards.every((c) => {
      const d = c.querySelector('.tgl-kpi-label + .tgl-kpi-delta');
      return d && d.title.includes(from + ' \u2013');
    });
  }, [view, prevFrom], { timeout: 20000 });
  return page.$$eval(`#tgl-view-${view} .tgl-kpi-card`, (cards) => cards.map((c) => {
    const d = c.querySelector('.tgl-kpi-delta');
    return [c.querySelector('.tgl-kpi-label').textContent, d.textContent, d.dataset.trend, d.dataset.good, d.title];
  }));
}

async function openView(key) {
  await page.click(`.tgl-nav-link[data-view="${key}"]`);
  await waitShown(page, '#tgl-loading', false, 20000);
}

async function setPeriod(value) {
  await page.selectOption('#tgl-period-select', value);
  await waitShown(page, '#tgl-loading', false, 20000);
}

describe('previous period', () => {
  test('overview tiles for 7 and 30 days; the previous read follows the view\'s own reads', async () => {
    await openView('overview');
    // A period change empties the answer cache, so every read goes out.
    let from = demo.requests.length;
    await setPeriod('7d');
    assert.deepEqual(await deltas('overview', '2025-03-02'), [
      ['Pageviews', '+11.3%', 'up', 'true', 'Previous period 2025-03-02 \u2013 2025-03-08: 459'],
      ['Sessions', '+4.3%', 'up', 'true', 'Previous period 2025-03-02 \u2013 2025-03-08: 207'],
      ['Avg. Time', '+0.4%', 'up', 'true', 'Previous period 2025-03-02 \u2013 2025-03-08: 3m 59s'],
      ['Bounce Rate', '-5.4 pp', 'down', 'true', 'Previous period 2025-03-02 \u2013 2025-03-08: 51.7%'],
    ]);
    const sent = demo.requests.slice(from).filter((r) => r.method === 'GET').map((r) => r.path.split('/').pop());
    assert.deepEqual(sent.slice(0, 4), ['overview', 'pages', 'referrers', 'overview']);
    assert.deepEqual(reads(from, 'overview').map(q), [
      [['period', '7d']],
      [['period', 'custom'], ['date_from', '2025-03-02'], ['date_to', '2025-03-08']],
    ]);

    from = demo.requests.length;
    await setPeriod('30d');
    assert.deepEqual(await deltas('overview', '2025-01-15'), [
      ['Pageviews', '-9.7%', 'down', 'false', 'Previous period 2025-01-15 \u2013 2025-02-13: 2,373'],
      ['Sessions', '-3.9%', 'down', 'false', 'Previous period 2025-01-15 \u2013 2025-02-13: 938'],
      ['Avg. Time', '-3.2%', 'down', 'false', 'Previous period 2025-01-15 \u2013 2025-02-13: 4m 11s'],
      ['Bounce Rate', '+3.2 pp', 'up', 'false', 'Previous period 2025-01-15 \u2013 2025-02-13: 44.3%'],
    ]);
    assert.deepEqual(q(reads(from, 'overview')[1]),
      [['period', 'custom'], ['date_from', '2025-01-15'], ['date_to', '2025-02-13']]);

    // The daily chart: the previous window as a dashed second line, by day index.
    const lines = await page.evaluate(() => Chart.getChart(document.getElementById('c-overview-daily'))
      .data.datasets.map((d) => ({ label: d.label, dashed: Boolean(d.borderDash && d.borderDash.length), data: d.data })));
    assert.deepEqual(lines.map((l) => [l.label, l.dashed, l.data.length]),
      [['Pageviews', false, 30], ['Previous period', true, 30]]);
    assert.deepEqual(lines[1].data, demo.expected('overview', { period: 'custom', date_from: '2025-01-15', date_to: '2025-02-13' })
      .daily.map((e) => e.views));
  });

  test('WooCommerce tiles over a custom range', async () => {
    await openView('woocommerce');
    await page.selectOption('#tgl-period-select', 'custom');
    await page.fill('#tgl-date-from', '2025-03-01');
    await page.fill('#tgl-date-to', '2025-03-10');
    await page.dispatchEvent('#tgl-date-to', 'change');
    assert.deepEqual(await deltas('woocommerce', '2025-02-19'), [
      ['Product Views', '-19.5%', 'down', 'false', 'Previous period 2025-02-19 \u2013 2025-02-28: 236'],
      ['Add to Cart', '-25.0%', 'down', 'false', 'Previous period 2025-02-19 \u2013 2025-02-28: 32'],
      ['Orders', '+33.3%', 'up', 'true', 'Previous period 2025-02-19 \u2013 2025-02-28: 6'],
    ]);
    await setPeriod('30d');
  });
});

describe('data age', () => {
  test('live answers are "Updated", stored ones read offline are "Cached" with their age', async () => {
    await openView('overview');
    await page.waitForFunction(() => {
      const el = document.getElementById('tgl-data-age');
      return !el.hidden && el.textContent === 'Updated just now';
    });
    // Another period, so the next read of 30 days must come from storage.
    await setPeriod('7d');
    await page.evaluate(() => {
      const key = Object.keys(localStorage).find((k) => k.startsWith('tgl_dc_') &&
        k.includes('/overview?') && k.endsWith('period=30d'));
      const rec = JSON.parse(localStorage.getItem(key));
      rec.ts = Date.now() - (3 * 3600 + 60) * 1000;
      localStorage.setItem(key, JSON.stringify(rec));
    });
    await page.context().setOffline(true);
    await page.selectOption('#tgl-period-select', '30d');
    await page.waitForFunction(() => {
      const el = document.getElementById('tgl-data-age');
      return !el.hidden && el.textContent === 'Cached 3 h ago' && el.dataset.cached === 'true';
    });
    await page.context().setOffline(false);
    await page.waitForFunction(() => document.getElementById('tgl-data-age').textContent === 'Updated just now');

    // A view that notes no age hides the line.
    await page.click('.tgl-nav-link[data-view="export"]');
    assert.equal(await page.$eval('#tgl-data-age', (el) => el.hidden), true);
  });
});
