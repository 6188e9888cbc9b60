// The report in the browser: the top bar's button (and the palette) print the
// report layout; Chromium's PDF of print media is read back with poppler's
// pdftotext, pdfimages and pdftoppm. Headless Chromium's own print dialog
// never finishes, so the page's window.print records the call instead, and
// the test prints the page as the dialog would.
import { describe, test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { DEMO_NOW, RELEASE } from './harness.mjs';
import {
  waitShown, seedStorage, demoSiteItems, skipPassphrase, connectedDashboard, viewSettled, openView, choosePeriod,
} from './flows.mjs';

let demo;
let page;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-report-e2e-'));

// What the side navigation and the top bar say: none of it belongs on paper.
const NAV_LINES = ['All Sites', 'Overview', 'Pages', 'Audience', 'Referrers', 'Behavior', 'WooCommerce',
  'Campaigns', 'User Flow', 'Clicks', 'Heatmap', 'Export', 'Install', 'Sign out', 'Theme', 'Report', 'Menu'];

connectedDashboard({
  demo: { now: DEMO_NOW },
  beforeLoad: (p) => p.addInitScript(() => {
    const calls = [];
    Object.defineProperty(window, '__tglPrints', { value: calls });
    window.print = () => {
      const box = document.getElementById('tgl-report');
      calls.push({ reportShown: Boolean(box && !box.hidden), title: document.title, img: Boolean(box && box.querySelector('img[src^="data:image/png"]')) });
    };
  }),
  afterEach: () => page.emulateMedia({ media: 'screen', colorScheme: 'light' }),
  ready: (fx) => ({ page, demo } = fx),
});

after(() => {
  fs.rmSync(work, { recursive: true, force: true });
});

const setPeriod = (value) => choosePeriod(page, value);

// Presses the button (or runs the palette's command) and waits for the
// report to be handed to window.print; returns what print saw.
async function printReport(how = 'button') {
  const before = await page.evaluate(() => window.__tglPrints.length);
  if (how === 'palette') {
    await page.keyboard.press('Control+k');
    await page.fill('#tgl-palette-input', 'save report');
    await page.keyboard.press('Enter');
  } else {
    await page.click('#tgl-report-btn');
  }
  await page.waitForFunction((n) => window.__tglPrints.length > n, before, { timeout: 30000 });
  return page.evaluate(() => window.__tglPrints.at(-1));
}

// The page as the print dialog saves it; the report is taken down after printing.
async function pdf(name, format = 'A4') {
  const file = path.join(work, name + '.pdf');
  await page.emulateMedia({ media: 'print' });
  await page.pdf({ path: file, format, printBackground: true });
  await page.emulateMedia({ media: 'screen' });
  return file;
}

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
const pdfPages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
// Rows of `pdfimages -list` after its two header lines: [page, type, width, height].
const pdfImages = (file) => execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).trim().split('\n').slice(2)
  .map((l) => l.trim().split(/\s+/)).map((c) => [Number(c[0]), c[2], Number(c[3]), Number(c[4])]);

// The first page in grey at 20 dpi: the mean brightness (0 black, 255 white).
function firstPageBrightness(file) {
  const out = path.join(work, path.basename(file, '.pdf'));
  execFileSync('pdftoppm', ['-gray', '-r', '20', '-f', '1', '-l', '1', file, out]);
  const pgm = fs.readFileSync(fs.readdirSync(work).map((f) => path.join(work, f)).find((f) => f.startsWith(out + '-') && f.endsWith('.pgm')));
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString('latin1', 0, 40));
  const pixels = pgm.subarray(header[0].length);
  return pixels.reduce((a, b) => a + b, 0) / pixels.length;
}

describe('site report', () => {
  test('the button prints the site and period on screen: figures, changes, chart picture, top tables', async () => {
    await setPeriod('7d');
    const seen = await printReport();
    assert.deepEqual(seen, { reportShown: true, title: 'tallyglass-report-northwind-coffee-7d', img: true });
    const file = await pdf('site-7d');
    const text = pdfText(file);
    const lines = text.split('\n').map((l) => l.trim());
    for (const want of [
      'Northwind Coffee', demo.url, 'Last 7 days: 9 Mar 2025 \u2013 15 Mar 2025', 'with Tallyglass ' + RELEASE.version,
      'Pageviews per day', 'Top Pages', 'Top Referrers', 'Top Campaigns',
    ]) assert.ok(text.includes(want), want + ' in\n' + text);
    // The tiles as on screen: the window compared with, figure, caption and
    // change with its arrow, or no clear change where chance explains it.
    assert.ok(text.includes('vs 2 Mar \u2013 8 Mar'), text);
    assert.match(text, /511\s+216\s+4m 0s\s+46\.3%/);
    assert.match(text, /no clear change\s+no clear change\s+\u25b2 \+0\.4%\s+no clear change/);
    assert.ok(text.includes('two-proportion test'), text);
    assert.match(text, /^\s*1\s+\/shop\/\s+\d+/m, 'the top page heads its table');
    for (const word of NAV_LINES) assert.ok(!lines.includes(word), 'navigation line "' + word + '" printed');
    assert.ok(!/Sign out|Command palette|Updated .* ago|Add Your Site/.test(text), text);
    assert.deepEqual(pdfImages(file).filter((r) => r[1] === 'image'), [[1, 'image', 1440, 520]]);
    assert.ok(pdfPages(file) <= 3, 'at most 3 pages on A4');
    // Printed, the report is taken down and the title given back.
    await page.waitForFunction(() => document.getElementById('tgl-report').hidden && document.title.startsWith('Tallyglass'));
  });

  test('the notes of the period print under the chart, and only those', async () => {
    await setPeriod('7d');
    for (const [date, text] of [['2025-03-12', 'Newsletter sent'], ['2024-06-01', 'Summer sale']]) {
      await page.click('#tgl-note-add');
      await page.fill('#tgl-note-date', date);
      await page.fill('#tgl-note-text', text);
      await page.click('#tgl-note-save');
      await waitShown(page, '#tgl-note-form', false);
    }
    await printReport();
    const text = pdfText(await pdf('notes'));
    assert.match(text, /Notes\s+12 Mar 2025 Newsletter sent/);
    assert.ok(!text.includes('Summer sale'), 'a note outside the 7 days is left out');
    // The period's note goes with this test (the other one lies outside every period printed here).
    page.once('dialog', (d) => d.accept());
    await page.click('#tgl-notes .tgl-note-delete');
    await page.waitForFunction(() => !document.querySelector('#tgl-notes .tgl-note-delete'));
  });

  test('fits 3 US Letter pages over 90 days too; the palette\'s "Save report" prints it', async () => {
    await setPeriod('90d');
    const seen = await printReport('palette');
    assert.equal(seen.title, 'tallyglass-report-northwind-coffee-90d');
    const file = await pdf('site-90d-letter', 'Letter');
    assert.ok(pdfPages(file) <= 3, 'at most 3 pages on Letter');
    assert.match(pdfText(file), /Last 90 days: 16 Dec 2024 \u2013 15 Mar 2025/);
  });

  test('dark mode prints light', async () => {
    await setPeriod('30d');
    await printReport();
    const light = firstPageBrightness(await pdf('light'));
    await page.selectOption('#tgl-theme-select', 'dark');
    await page.emulateMedia({ colorScheme: 'dark' });
    await printReport();
    const dark = firstPageBrightness(await pdf('dark'));
    await page.selectOption('#tgl-theme-select', 'light');
    assert.ok(light > 225, 'light page, mean ' + light);
    assert.ok(Math.abs(dark - light) < 2, 'the dark theme\'s page is as light: ' + dark + ' vs ' + light);
  });

  test('the button stands on statistics views and All Sites only', async () => {
    const shown = {};
    for (const view of ['pages', 'heatmap', 'export', 'install', 'overview']) {
      await page.click(`.tgl-nav-link[data-view="${view}"]`);
      shown[view] = await page.locator('#tgl-report-btn').isVisible();
    }
    assert.deepEqual(shown, { pages: true, heatmap: true, export: false, install: false, overview: true });
  });

  test('a site that cannot be read says why, and nothing is printed', async () => {
    const before = await page.evaluate(() => window.__tglPrints.length);
    demo.setSwitches({ status500: true });
    await setPeriod('7d');
    await page.click('#tgl-report-btn');
    await page.waitForFunction(() => /Could not save the report/.test(document.getElementById('tgl-saved-notice')?.textContent || ''));
    assert.equal(await page.textContent('.tgl-saved-notice-text'),
      'Could not save the report: The site answered with an error (HTTP 500)');
    assert.equal(await page.evaluate(() => window.__tglPrints.length), before);
    assert.equal(await page.evaluate(() => document.getElementById('tgl-report').hidden), true);
    demo.resetSwitches();
    await setPeriod('30d');
  });

  test('hostile site texts print as text, cut short', async () => {
    demo.setSwitches({ evil: true });
    await setPeriod('7d');
    await printReport();
    const file = await pdf('evil');
    assert.ok(pdfPages(file) <= 3, 'long texts keep the report to 3 pages');
    assert.deepEqual(await page.evaluate(() => [window.__tglEvil, document.querySelectorAll('[id^="tgl-evil"]').length]),
      [undefined, 0]);
    demo.resetSwitches();
    await setPeriod('30d');
  });
});

describe('a report saved while the site is down', () => {
  // The page starts again (its memory cache empty) on what storage holds.
  async function restart() {
    await page.reload({ waitUntil: 'domcontentloaded' });
    await skipPassphrase(page);
    await viewSettled(page, 'overview');
  }

  test('prints the stored figures with their age, leaves out the tables it could not read, and the notice says so', async () => {
    // An earlier good read of this month's overview and pages, 12 minutes ago.
    await seedStorage(page, { tgl_period: 'thismonth' }, { reload: false });
    await restart();
    await viewSettled(page, 'pages', { by: () => page.click('.tgl-nav-link[data-view="pages"]') });
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage).filter((k) => k.startsWith('tgl_dc_'))) {
        const rec = JSON.parse(localStorage.getItem(key));
        localStorage.setItem(key, JSON.stringify({ ...rec, ts: Date.now() - 12 * 60000 }));
      }
    });
    demo.setSwitches({ down: true });
    await restart();
    await waitShown(page, '#tgl-banner-site-down');

    await printReport();
    // The page's words with its line breaks and layout gaps as single spaces.
    const text = pdfText(await pdf('site-down')).replace(/\s+/g, ' ');
    assert.ok(!text.includes('Could not load'), text);
    assert.ok(text.includes('The site could not be reached: sections marked \u201cCached\u201d show the figures kept from an earlier read, and some are left out.'), text);
    // The tiles' age above them; the stored previous window still gives the changes.
    // This month so far against the same days of last month; the exact
    // pageviews beside the short form.
    assert.match(text, /Cached 12 min ago \(as of \d\d:\d\d\) vs 1 Feb \u2013 15 Feb 1\.0K 447 3m 59s 49\.2% Sessions Avg\. Time Bounce Rate \(1,020\) no clear change \u25bc -4\.4% no clear change Pageviews /);
    assert.ok(text.includes('\u25bc -11.9%'), text);
    assert.match(text, /Top Pages Cached 12 min ago \(as of \d\d:\d\d\) # Page Views Avg Time 1 \/shop\/ 120 51s 2 \/ 118 35s /);
    assert.ok(text.includes('Top Referrers left out: the site could not be reached. Top Campaigns left out: the site could not be reached.'), text);
    assert.equal(await page.textContent('#tgl-saved-notice .tgl-saved-notice-text'),
      'This report holds stored figures (the oldest cached 12 min ago): the site could not be reached. ' +
      'It leaves out Top Referrers and Top Campaigns.');
    demo.resetSwitches();
    await seedStorage(page, { tgl_period: '30d' }, { reload: false });
    await restart();
  });
});

describe('all-sites report', () => {
  test('every site with its figures and changes, and the total', async () => {
    await seedStorage(page, demoSiteItems(demo, ['Northwind Coffee', 'Roastery Blog']));
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openView(page, 'sites');
    await setPeriod('7d');
    assert.equal(await page.locator('#tgl-sites-table tr[data-status="ok"]').count(), 2);
    const seen = await printReport();
    assert.deepEqual(seen, { reportShown: true, title: 'tallyglass-report-all-sites-7d', img: false });
    const file = await pdf('sites');
    const text = pdfText(file);
    assert.match(text, /All Sites/);
    assert.match(text, /2 sites/);
    assert.ok(text.includes('vs 2 Mar \u2013 8 Mar'), text);
    assert.match(text, /Northwind Coffee\s+511 no clear change\s+216 no clear change\s+4m 0s \u25b2 \+0\.4%\s+46\.3% no clear change/);
    assert.match(text, /Roastery Blog\s+511 /);
    assert.match(text, /Total \(2 of 2 sites\)\s+1\.0K\s+432\s+4m 0s\s+46\.3%/);
    assert.deepEqual(pdfImages(file), []);
    assert.equal(pdfPages(file), 1);
  });
});
