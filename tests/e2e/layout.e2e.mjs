// Window sizes: tables keep their figure columns whole and shorten the text
// columns (the full text in the cell's title); the user-flow counts stay in
// their columns. Figures and paths are the demo site's at DEMO_NOW.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_NOW } from './harness.mjs';
import {
  seedStorage, skipPassphrase, waitShown, demoSiteItems, freshPages, viewSettled, openView as openViewIn,
} from './flows.mjs';

let stack;
let page;
const app = freshPages({ demo: { now: DEMO_NOW }, ready: (fx) => ({ stack } = fx) });

async function openDashboard(viewport, { labels = ['Demo'] } = {}) {
  page = await app.openPage({ url: stack.appUrl, viewport });
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, demoSiteItems(stack.demo, labels));
  await skipPassphrase(page);
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
}

// For each cell of the rows under `rowsSelector`: its text, its title, whether
// its content fits it (scrollWidth <= clientWidth) and whether its right edge
// lies within the box `boxSelector` around it.
function cellsOf(rowsSelector, boxSelector) {
  return page.$$eval(rowsSelector, (rows, box) => rows.map((row) => [...row.children].map((cell) => {
    const outer = cell.closest(box).getBoundingClientRect();
    const r = cell.getBoundingClientRect();
    return {
      text: cell.textContent,
      title: cell.getAttribute('title'),
      fits: cell.scrollWidth <= cell.clientWidth,
      inside: r.right <= outer.right + 0.5 && r.width > 0,
    };
  })), boxSelector);
}

const TOP_PAGES = [
  ['1', '/shop/', '280'],
  ['2', '/', '239'],
  ['3', '/product/house-espresso-blend/', '120'],
  ['4', '/blog/how-to-brew-pour-over/', '116'],
  ['5', '/product/ethiopia-yirgacheffe/', '96'],
];

describe('overview top pages', () => {
  const sizes = [
    { width: 1200, height: 800 },
    { width: 900, height: 650 },
    { width: 360, height: 560 },
  ];
  for (const viewport of sizes) {
    it(`keeps the views whole and shortens the paths at ${viewport.width}x${viewport.height}`, async () => {
      await openDashboard(viewport);
      const rows = await cellsOf('#tgl-ov-pages-body tr', '.tgl-table-card');
      assert.deepEqual(rows.map((cells) => cells.map((c) => c.text)).map(([n, , views]) => [n, views]),
        TOP_PAGES.map(([n, , views]) => [n, views]));
      for (const [i, [num, path, views]] of rows.entries()) {
        assert.equal(num.fits && num.inside, true, `rank ${i + 1} shown whole`);
        assert.equal(views.fits && views.inside, true, `views of row ${i + 1} shown whole`);
        assert.equal(path.title, TOP_PAGES[i][1], `row ${i + 1} keeps its full path`);
        assert.equal(path.inside, true, `path of row ${i + 1} ends within the card`);
      }
      const wrap = await page.$eval('#tgl-ov-pages-body', (b) => {
        const w = b.closest('.tgl-table-wrap');
        return w.scrollWidth <= w.clientWidth;
      });
      assert.equal(wrap, true, 'no sideways scroll in the table');
    });
  }

  it('shortens a long path with an ellipsis instead of widening the table', async () => {
    await openDashboard({ width: 900, height: 650 });
    const cut = await page.$eval('#tgl-ov-pages-body tr:nth-child(3) td:nth-child(2)', (td) => ({
      overflow: getComputedStyle(td).textOverflow,
      clipped: td.scrollWidth > td.clientWidth,
    }));
    assert.deepEqual(cut, { overflow: 'ellipsis', clipped: true });
  });
});

describe('user flow', () => {
  for (const viewport of [{ width: 1200, height: 800 }, { width: 900, height: 650 }]) {
    it(`shows every step count whole at ${viewport.width}x${viewport.height}`, async () => {
      await openDashboard(viewport);
      await openView('user-flow');
      const explorer = await page.$eval('.tgl-explorer', (e) => e.scrollWidth <= e.clientWidth);
      assert.equal(explorer, true, 'the explorer needs no sideways scroll');
      const items = await page.$$eval('.tgl-explorer-item', (els) => els.map((item) => {
        const col = item.closest('.tgl-explorer-col').getBoundingClientRect();
        const meta = item.querySelector('.tgl-explorer-item-meta');
        const label = item.querySelector('.tgl-explorer-item-label');
        const m = meta.getBoundingClientRect();
        return {
          meta: meta.textContent,
          whole: meta.scrollWidth <= meta.clientWidth && m.right <= col.right + 0.5 && m.width > 0,
          titled: label.getAttribute('title') === label.textContent,
        };
      }));
      assert.ok(items.length > 20);
      assert.deepEqual(items.filter((it) => !it.whole).map((it) => it.meta), [], 'counts cut off');
      assert.deepEqual(items.filter((it) => !it.titled).map((it) => it.meta), [], 'labels without their full text');
      const first = await page.$eval('.tgl-explorer-item', (item) => [
        item.querySelector('.tgl-explorer-item-label').getAttribute('title'),
        item.querySelector('.tgl-explorer-item-meta').textContent,
      ]);
      assert.deepEqual(first, ['/', '154\u00a0(17%)']);
    });
  }
});

const openView = (view) => openViewIn(page, view);

describe('top bar', () => {
  it('offers the period only on views that show figures for it', async () => {
    await openDashboard({ width: 1200, height: 800 });
    const steps = [
      ['install', false], ['overview', true], ['ai-settings', false], ['pages', true],
      ['export', false], ['user-flow', true], ['ai-chat', true],
    ];
    const seen = [];
    for (const [view] of steps) {
      await openView(view);
      seen.push([view, await page.$eval('#tgl-period-select', (s) => s.getBoundingClientRect().width > 0)]);
    }
    assert.deepEqual(seen, steps);
  });

  // With the custom range's two date fields beside them, the period and the
  // comparison still show their whole chosen text.
  // In a narrow window the dates take a second row of the top bar.
  for (const { language, period, compare, width = 1200, height = 800 } of [
    { language: 'en', period: 'Custom range…', compare: 'vs same dates last year' },
    { language: 'de', period: 'Eigener Zeitraum…', compare: 'ggü. Vorjahr' },
    { language: 'ja', period: '期間を指定…', compare: '前年の同じ日付と比較' },
    { language: 'en', period: 'Custom range…', compare: 'vs same dates last year', width: 900, height: 650 },
    { language: 'de', period: 'Eigener Zeitraum…', compare: 'ggü. Vorjahr', width: 900, height: 650 },
  ]) {
    it(`keeps the period and the comparison whole beside the custom range's dates at ${width}x${height} (${language})`, async () => {
      page = await app.openPage({ url: stack.appUrl, viewport: { width, height } });
      await page.waitForFunction(() => document.readyState === 'complete');
      await seedStorage(page, { ...demoSiteItems(stack.demo), tgl_language: language });
      await skipPassphrase(page);
      await waitShown(page, '#tgl-app');
      await viewSettled(page, 'overview');
      await viewSettled(page, 'overview', { by: () => page.selectOption('#tgl-compare-select', 'year') });
      await page.selectOption('#tgl-period-select', 'custom');
      await waitShown(page, '#tgl-custom-dates');
      const selects = await page.$$eval('#tgl-period-select, #tgl-compare-select', (list) => list.map((el) => {
        const style = getComputedStyle(el);
        const measure = document.createElement('span');
        measure.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
        measure.style.font = style.font;
        measure.textContent = el.selectedOptions[0].text;
        document.body.appendChild(measure);
        const text = measure.getBoundingClientRect().width;
        measure.remove();
        // The room for the text: the box less its padding and the arrow's 20 px.
        const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
        return { text: el.selectedOptions[0].text, whole: text <= room + 0.5 };
      }));
      assert.deepEqual(selects, [{ text: period, whole: true }, { text: compare, whole: true }]);
    });
  }

  it('keeps Clear in place while the save button says "Saved!"', async () => {
    await openDashboard({ width: 900, height: 650 });
    await openView('ai-settings');
    // Save needs a model: the form's first model discovery has to have filled the list.
    await page.waitForFunction(() => /found|Using defaults/.test(document.getElementById('tgl-ai-model-status')?.textContent || ''));
    const place = () => page.$eval('#tgl-ai-clear', (b) => Math.round(b.getBoundingClientRect().left));
    const before = await place();
    await page.fill('#tgl-ai-key', 'sk-test-123');
    // "Saved!" stands for two seconds: Clear's place is read in the page as it appears.
    await page.evaluate(() => {
      const btn = document.getElementById('tgl-ai-save');
      window.tglPlaceWhenSaved = new Promise((resolve) => {
        new MutationObserver((_, watch) => {
          if (btn.textContent !== 'Saved!') return;
          watch.disconnect();
          resolve(Math.round(document.getElementById('tgl-ai-clear').getBoundingClientRect().left));
        }).observe(btn, { childList: true, characterData: true, subtree: true });
      });
    });
    await page.click('#tgl-ai-save');
    assert.equal(await page.evaluate(() => window.tglPlaceWhenSaved), before);
  });
});

describe('dark theme form controls', () => {
  // Computed colours of the controls on the AI settings form, drawn by the page.
  async function controls() {
    return page.evaluate(() => {
      const cs = (el) => getComputedStyle(el);
      const look = (id) => {
        const s = cs(document.getElementById(id));
        return [s.appearance, s.backgroundColor, s.color];
      };
      const box = document.getElementById('tgl-ai-voice-output');
      return {
        root: [cs(document.documentElement).colorScheme, cs(document.documentElement).accentColor],
        provider: look('tgl-ai-provider'),
        period: look('tgl-period-select'),
        option: cs(document.querySelector('#tgl-ai-voice-lang option')).backgroundColor,
        checkbox: [cs(box).appearance, cs(box).backgroundColor],
        slider: cs(document.getElementById('tgl-ai-voice-speed')).appearance,
      };
    });
  }

  it('draws selects, their lists, checkboxes and the slider in dark colours', async () => {
    await openDashboard({ width: 1200, height: 800 });
    await page.selectOption('#tgl-theme-select', 'dark');
    await openView('ai-settings');
    const unchecked = await controls();
    assert.deepEqual(unchecked, {
      root: ['dark', 'rgb(142, 198, 224)'],
      provider: ['none', 'rgb(15, 23, 42)', 'rgb(226, 232, 240)'],
      period: ['none', 'rgb(15, 23, 42)', 'rgb(226, 232, 240)'],
      option: 'rgb(30, 41, 59)',
      checkbox: ['none', 'rgb(15, 23, 42)'],
      slider: 'none',
    });
    await page.check('#tgl-ai-voice-output');
    assert.deepEqual((await controls()).checkbox, ['none', 'rgb(142, 198, 224)']);
  });

  it('leaves the light theme to the light system look', async () => {
    await openDashboard({ width: 1200, height: 800 });
    await page.selectOption('#tgl-theme-select', 'light');
    await openView('ai-settings');
    const light = await controls();
    assert.deepEqual([light.root[0], light.provider, light.checkbox[0]],
      ['light', ['auto', 'rgb(255, 255, 255)', 'rgb(30, 41, 59)'], 'auto']);
  });
});

describe('all sites', () => {
  // German words its changes longer ("keine klare Änderung"): they break
  // between words rather than push the trend out of the table's box.
  const cases = [
    { language: 'en', theme: 'light', total: 'Total (2 of 2 sites)' },
    { language: 'en', theme: 'dark', total: 'Total (2 of 2 sites)' },
    { language: 'de', theme: 'light', total: 'Gesamt (2 von 2 Websites)' },
    { language: 'de', theme: 'dark', total: 'Gesamt (2 von 2 Websites)' },
    // Above the narrow layout the changes sit beside their figures: the
    // words still break rather than push the trend past the card.
    { language: 'de', theme: 'light', total: 'Gesamt (2 von 2 Websites)', width: 1200, height: 800 },
  ];
  for (const { language, theme, total, width = 900, height = 650 } of cases) {
    it(`keeps every column, the trend included, in view at ${width}x${height} (${language}, ${theme})`, async () => {
      page = await app.openPage({ url: stack.appUrl, viewport: { width, height } });
      await page.waitForFunction(() => document.readyState === 'complete');
      await seedStorage(page, { ...demoSiteItems(stack.demo, ['Northwind Coffee 1', 'Northwind Coffee 2']), tgl_language: language });
      await skipPassphrase(page);
      await waitShown(page, '#tgl-app');
      await viewSettled(page, 'overview');
      await page.selectOption('#tgl-theme-select', theme);
      await openView('sites');
      const rows = await cellsOf('#tgl-sites-table tbody tr, #tgl-sites-table tfoot tr', '.tgl-table-wrap');
      assert.deepEqual(rows.map((cells) => cells[0].text), ['Northwind Coffee 1', 'Northwind Coffee 2', total]);
      for (const cells of rows) {
        for (const [i, cell] of cells.entries()) {
          assert.equal(cell.inside, true, `${cells[0].text}, column ${i + 1} ends within the table's box`);
        }
      }
      const noSideways = await page.$eval('#tgl-sites-table', (t) => {
        const wrap = t.closest('.tgl-table-wrap');
        const view = t.closest('#tgl-view-sites');
        return wrap.scrollWidth <= wrap.clientWidth && view.scrollWidth <= view.clientWidth;
      });
      assert.equal(noSideways, true, 'neither the table nor the view needs a sideways scroll');
      // A site's name reads as a cell, in both themes: no heading background.
      const nameBackground = await page.$eval('#tgl-sites-table tbody th[scope="row"]', (el) => getComputedStyle(el).backgroundColor);
      assert.equal(nameBackground, 'rgba(0, 0, 0, 0)');
    });
  }
});
