// Screenshots of the overview (This month), Pages, All Sites and the report's
// first page in German and Japanese at 1200×800, against the demo site at the tests'
// fixed moment, for docs/: docs/overview-de.png, docs/pages-ja.png,
// docs/report-de.png, docs/sites-ja.png and so on.
//
//   node tools/i18n-screenshots.mjs [web build, default build/web] [out folder, default docs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const [root = 'build/web', out = 'docs'] = process.argv.slice(2);
process.env.TGL_WEB_ROOT = path.resolve(root);
const { startStack, DEMO_NOW, newAppPage } = await import('../tests/e2e/harness.mjs');
const { seedStorage, skipPassphrase, waitShown, demoSiteItems, viewSettled, openView, choosePeriod } =
  await import('../tests/e2e/flows.mjs');

// A chart whose animation has ended (Chart.js's own state, not a timer).
const chartDrawn = (page, id) => page.waitForFunction((canvasId) => {
  const chart = globalThis.Chart && globalThis.Chart.getChart(document.getElementById(canvasId));
  return Boolean(chart) && !globalThis.Chart.animator.running(chart);
}, id);

const stack = await startStack({ demo: { now: DEMO_NOW } });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-shots-'));
try {
  for (const [locale, lang] of [['de-DE', 'de'], ['ja-JP', 'ja']]) {
    const page = await newAppPage(stack.browser, null, {
      viewport: { width: +(process.env.SHOT_W || 1200), height: +(process.env.SHOT_H || 800) }, contextOptions: { locale, serviceWorkers: 'block' },
    });
    page.setDefaultTimeout(60000);
    // The demo's day, on a clock that moves (the charts animate to their figures).
    await page.clock.setSystemTime(new Date(DEMO_NOW));
    // The browser's own print dialog is not wanted.
    await page.addInitScript(() => { window.print = () => { window.__tglPrinted = true; }; });
    await page.goto(stack.appUrl);
    await seedStorage(page, demoSiteItems(stack.demo, ['Northwind Coffee', 'Harbor Books', 'Alpine Bakery']));
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await viewSettled(page, 'overview');
    await choosePeriod(page, 'thismonth');
    await waitShown(page, '#tgl-view-overview .tgl-kpi-projection');
    await chartDrawn(page, 'c-overview-daily');
    await page.screenshot({ path: path.join(out, `overview-${lang}.png`) });

    await page.click('#tgl-report-btn');
    await page.waitForFunction(() => window.__tglPrinted === true);
    await page.emulateMedia({ media: 'print' });
    const pdf = path.join(work, `report-${lang}.pdf`);
    await page.pdf({ path: pdf, format: 'A4', printBackground: true });
    await page.emulateMedia({ media: 'screen' });
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    execFileSync('pdftoppm', ['-png', '-r', '96', '-f', '1', '-l', '1', '-singlefile', pdf, path.join(out, `report-${lang}`)]);

    await openView(page, 'pages');
    await waitShown(page, '#tgl-pages-results .tgl-table');
    await chartDrawn(page, 'c-pages-bar');
    await page.screenshot({ path: path.join(out, `pages-${lang}.png`) });

    await openView(page, 'sites');
    await waitShown(page, '#tgl-view-sites table');
    await page.screenshot({ path: path.join(out, `sites-${lang}.png`) });
    await page.context().close();
    console.log(`${lang}: overview, pages, All Sites and report written to ${out}/`);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
  await stack.close();
}
