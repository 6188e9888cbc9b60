// The offline worker and what it must not keep or give away, in Chromium:
// export files are never stored or served by it, a kept answer is never given
// to another account on the same site, and the first-visit reload spares what
// the user has already typed.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startWebServer, startDemoSite, launchBrowser, newAppPage, takePageErrors, WEB_ROOT } from './harness.mjs';
import { seedStorage, skipPassphrase, waitShown, openAddSite, isShown, firstVisit, openView } from './flows.mjs';

let browser;
let demo;
let web;
before(async () => {
  browser = await launchBrowser();
  demo = await startDemoSite();
  web = await startWebServer(WEB_ROOT);
});
after(async () => {
  await browser?.close();
  await demo?.close();
  await web?.close();
});

const basic = (user, password) => 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');

// A request made by page code: its status, or 'failed' when no answer came.
function pageFetch(page, url, auth) {
  return page.evaluate(async ([u, a]) => {
    try {
      return (await fetch(u, { headers: a ? { Authorization: a } : {} })).status;
    } catch {
      return 'failed';
    }
  }, [url, auth]);
}

describe('offline worker privacy', () => {
  test('an export is never kept: with the site gone the export fails instead of giving an old file', async () => {
    const { page } = await firstVisit(browser, `${web.url}/index.html`);
    await seedStorage(page, {
      tgl_sites: [{ id: 'd1', label: 'Demo', siteUrl: demo.url, credentials: Buffer.from(`${demo.user}:${demo.appPassword}`).toString('base64') }],
      tgl_active: 'd1',
    });
    await skipPassphrase(page);
    await waitShown(page, '#tgl-app');
    await openView(page, 'export');

    const download = page.waitForEvent('download');
    await page.click('#tgl-export-csv');
    await download;
    await page.waitForFunction(() => document.getElementById('tgl-export-status').textContent === 'Download started.');

    demo.setSwitches({ down: true, only: 'export' });
    await page.click('#tgl-export-csv');
    await page.waitForFunction(() => document.getElementById('tgl-export-status').textContent !== 'Preparing download\u2026');
    assert.equal(await page.textContent('#tgl-export-status'), 'Export failed. Please try again.');
    const kept = await page.evaluate(async () => {
      const urls = [];
      for (const name of await caches.keys()) {
        for (const req of await (await caches.open(name)).keys()) urls.push(req.url);
      }
      return urls;
    });
    assert.deepEqual(kept.filter((u) => u.includes('/export')), []);
    assert.deepEqual(takePageErrors(page), []);
    await page.context().close();
    demo.resetSwitches();
  });

  test('an answer kept for one account is not given to another account on the same site', async () => {
    const { page } = await firstVisit(browser, `${web.url}/index.html`);
    const url = `${demo.url}/wp-json/tgl/v1/overview?period=90d`;
    const owner = basic(demo.user, demo.appPassword);
    assert.equal(await pageFetch(page, url, owner), 200);
    demo.setSwitches({ down: true });
    assert.equal(await pageFetch(page, url, owner), 200, 'the same account gets its kept answer offline');
    assert.equal(await pageFetch(page, url, basic('someone-else', 'other password')), 'failed');
    assert.equal(await pageFetch(page, url), 'failed', 'nor does a request without credentials');
    await page.context().close();
    demo.resetSwitches();
  });

  test('the first-visit reload spares text typed into the add-site overlay, and still runs on an empty page', async () => {
    // A front for the web server that holds the manifest (which the worker
    // installs and the page does not wait for) until the test lets it go, so
    // the user can type before the worker takes over.
    let release = () => {};
    let held = Promise.resolve();
    const front = http.createServer(async (req, res) => {
      if (req.url.startsWith('/manifest.json')) await held;
      const answer = await fetch(web.url + req.url);
      res.writeHead(answer.status, { 'Content-Type': answer.headers.get('content-type') || 'text/plain' });
      res.end(Buffer.from(await answer.arrayBuffer()));
    });
    await new Promise((r) => front.listen(0, '127.0.0.1', r));
    const frontUrl = `http://127.0.0.1:${front.address().port}`;
    try {
      const cases = [
        ['typed text', 'https://my-site.example/', false],
        ['nothing typed', '', true],
      ];
      for (const [name, typed, reloads] of cases) {
        held = new Promise((r) => { release = r; });
        const page = await newAppPage(browser, null);
        // Survives a reload of the tab: whether the page went away.
        await page.context().addInitScript(() => {
          window.addEventListener('beforeunload', () => sessionStorage.setItem('left', '1'));
        });
        await page.goto(`${frontUrl}/index.html`);
        await waitShown(page, '#tgl-login');
        await openAddSite(page);
        if (typed) await page.fill('#tgl-add-site-url', typed);
        // Resolves on the activation message, after the page's own listener
        // ran. The listener is in place before the installation is let go,
        // so the message cannot come first, however slow the page is.
        await page.evaluate(() => {
          window.__tgActivated = new Promise((resolve) => {
            navigator.serviceWorker.addEventListener('message', (ev) => {
              if (ev.data && ev.data.type === 'SW_ACTIVATED') resolve(sessionStorage.getItem('left'));
            });
          });
        });
        const activated = page.evaluate(() => window.__tgActivated);
        // A reload ends the evaluation with the page it ran in.
        activated.catch(() => {});
        // The next load is the reloaded document's: the first one has passed.
        const reloaded = page.waitForEvent('load', { timeout: 20000 });
        reloaded.catch(() => {});
        release();
        if (reloads) {
          // Closing the tab while the worker answers its reload can leave
          // Chromium's context teardown waiting forever, so the test goes on
          // only in the new document, after its own worker registration has
          // finished (a second register call settles behind it).
          await reloaded;
          assert.equal(await page.evaluate(() => sessionStorage.getItem('left')), '1', `${name}: the page reloads`);
          await page.evaluate(() => navigator.serviceWorker.register('sw.js').then(() => true));
        } else {
          assert.equal(await activated, null, `${name}: the page stays`);
          assert.equal(await isShown(page, '#tgl-add-site'), true, name);
          assert.equal(await page.inputValue('#tgl-add-site-url'), typed, name);
          assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, name);
        }
        await page.context().close();
      }
    } finally {
      release();
      front.closeAllConnections?.();
      await new Promise((r) => front.close(r));
    }
  });
});
