// The layout in the longest language (German) and in Japanese at 900×650:
// on the overview (This month: its tiles with their changes and the
// projection), on Behavior (chart headings beside their Table buttons) and on
// Pages (the filter bar and the table's headers) no figure, label or button is
// cut or covered, and the top bar's buttons and selects show their
// whole text. A browser of that language, the page's clock and the demo
// site's both at DEMO_NOW. Screenshots of these screens at 1200×800 for
// docs/ are made by tools/i18n-screenshots.mjs.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import {
  seedStorage, skipPassphrase, waitShown, demoSiteItems, freshPages, viewSettled, openView, choosePeriod,
} from './flows.mjs';

let stack;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

// Each element under `selector` that is cut: its content wider than its box
// (a select: its chosen option's text wider than the room inside it), or its
// box reaching past the `within` box around it (the window when none).
function clipped({ selector, within = null }) {
  const found = [];
  const measure = document.createElement('span');
  measure.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  document.body.appendChild(measure);
  for (const el of document.querySelectorAll(selector)) {
    if (!el.checkVisibility()) continue;
    const style = getComputedStyle(el);
    const name = (el.id ? '#' + el.id : el.className) + ' "' + (el.tagName === 'SELECT' ? el.selectedOptions[0]?.text : el.textContent.trim()) + '"';
    const r = el.getBoundingClientRect();
    const box = within ? el.closest(within).getBoundingClientRect() : { left: 0, right: window.innerWidth };
    if (r.left < box.left - 0.5 || r.right > box.right + 0.5) found.push(name + ' outside its box');
    if (el.tagName === 'SELECT') {
      measure.style.font = style.font;
      measure.textContent = el.selectedOptions[0]?.text || '';
      // The room for the text: the box less its padding and the arrow's 20 px.
      const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
      if (measure.getBoundingClientRect().width > room + 0.5) found.push(name + ' text wider than the select');
    } else if (!style.display.startsWith('inline') && el.scrollWidth > el.clientWidth) {
      found.push(name + ' wider than its box');
    }
  }
  measure.remove();
  return found;
}

// The chart cards whose heading runs under their Table button.
function headingsUnderToggle() {
  const out = [];
  for (const card of document.querySelectorAll('.tgl-chart-card')) {
    const h3 = card.querySelector(':scope > h3');
    const toggle = card.querySelector(':scope > .tgl-chart-table-toggle');
    if (!h3 || !toggle || !toggle.checkVisibility()) continue;
    const range = document.createRange();
    range.selectNodeContents(h3);
    const b = toggle.getBoundingClientRect();
    const under = [...range.getClientRects()].some((r) => r.right > b.left && r.left < b.right && r.bottom > b.top && r.top < b.bottom);
    if (under) out.push(h3.textContent);
  }
  return out;
}

const TOP_BAR = '.tgl-topbar button, .tgl-topbar select, #tgl-view-title, #tgl-data-age';
const TILES = '.tgl-kpi-card, .tgl-kpi-value, .tgl-kpi-label, .tgl-kpi-delta, .tgl-kpi-projection, .tgl-kpi-projection-figure';

describe('layout in German and Japanese at 900×650', () => {
  for (const [locale, lang, title] of [['de-DE', 'de', 'Übersicht'], ['ja-JP', 'ja', '概要']]) {
    it(`${lang}: the overview's tiles and Pages' filters and headers are whole, and so are the top bar's controls`, async () => {
      const page = await app.openPage({ viewport: { width: 900, height: 650 }, contextOptions: { locale } });
      page.setDefaultTimeout(60000);
      await page.clock.setFixedTime(new Date(DEMO_NOW));
      await page.goto(stack.appUrl);
      await page.waitForFunction(() => document.readyState === 'complete');
      await seedStorage(page, demoSiteItems(stack.demo));
      await skipPassphrase(page);
      await waitShown(page, '#tgl-app');
      await viewSettled(page, 'overview');
      await choosePeriod(page, 'thismonth');
      await waitShown(page, '#tgl-view-overview .tgl-kpi-projection');
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.getElementById('tgl-view-title').textContent]),
        [lang, title]);
      // Every tile has its change and the first its projection, so the longest texts are there.
      assert.equal(await page.locator('#tgl-view-overview .tgl-kpi-delta').count(), 4);
      assert.deepEqual(await page.evaluate(clipped, { selector: TOP_BAR }), [], 'top bar');
      await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'year') });
      assert.deepEqual(await page.evaluate(clipped, { selector: TOP_BAR }), [], 'top bar, the same dates last year');
      await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'previous') });
      assert.deepEqual(await page.evaluate(clipped, {
        selector: TILES.split(', ').map((s) => '#tgl-view-overview ' + s).join(', '), within: '.tgl-kpi-grid',
      }), [], 'overview tiles');

      // Behavior: the longest chart headings beside their Table buttons.
      await openView(page, 'behavior');
      await page.waitForFunction(() => document.querySelectorAll('#tgl-view-behavior .tgl-chart-table-toggle').length === 2);
      assert.deepEqual(await page.evaluate(headingsUnderToggle), [], 'chart headings clear of the Table button');

      await openView(page, 'pages');
      await waitShown(page, '#tgl-pages-results .tgl-table');
      assert.deepEqual(await page.evaluate(clipped, { selector: TOP_BAR }), [], 'top bar on Pages');
      assert.deepEqual(await page.evaluate(clipped, {
        selector: '#tgl-view-pages .tgl-filter-bar select, #tgl-view-pages .tgl-filter-bar button, #tgl-view-pages .tgl-sort-label',
        within: '.tgl-filter-bar',
      }), [], 'Pages filter bar');
      assert.deepEqual(await page.evaluate(clipped, {
        selector: '#tgl-view-pages thead th, #tgl-view-pages .tgl-chart-table-toggle', within: '#tgl-view-pages',
      }), [], 'Pages headers');
    });
  }
});
