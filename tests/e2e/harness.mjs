// Shared pieces of the browser end-to-end tests: the built web app over
// loopback http, the demo site, and Debian's Chromium driven by playwright-core.
import path from 'node:path';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startWebServer } from '../../tools/serve-web.mjs';

export { startWebServer };
export { startDemoSite } from '../../tools/demo-site/server.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_ROOT = process.env.TGL_WEB_ROOT || path.join(repo, 'build', 'web');
// The app's own release, for checks about the build's own version.
export const RELEASE = JSON.parse(fs.readFileSync(path.join(repo, 'release.json'), 'utf8'));
// The demo site's clock for tests that state its figures literally: the same seed and
// the same moment always give the same event log.
export const DEMO_NOW = '2025-03-15T12:00:00Z';

export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

export function launchBrowser(options = {}) {
  if (!fs.existsSync(path.join(WEB_ROOT, 'index.html'))) {
    throw new Error(`no web build at ${WEB_ROOT}: run node tools/build-web.mjs build/web`);
  }
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ...options,
  });
}

// A fresh context (empty storage) with one page. The page records uncaught
// errors and console errors in page.errors so tests can assert there were none.
// Unless `alertChecks`, the app's own alerts checks (at start, hourly) are
// held, so they read nothing in the middle of what another test counts.
export async function newAppPage(browser, url, { viewport = { width: 1280, height: 860 }, contextOptions = {}, alertChecks = false } = {}) {
  // English unless a test asks for another language, whatever the machine's.
  const context = await browser.newContext({ viewport, acceptDownloads: true, locale: 'en-US', ...contextOptions });
  if (!alertChecks) await context.addInitScript(() => { window.__tglAlertsTest = { hold: true }; });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (err) => page.errors.push(String(err)));
  page.on('console', (msg) => {
    if (msg.type() === 'error') page.errors.push(msg.text());
  });
  if (url) await page.goto(url);
  return page;
}

// The page's own errors so far, without failed resource loads (the tests make
// sites fail on purpose); the list is emptied for the next test.
export function takePageErrors(page) {
  const real = page.errors.filter((e) => !/Failed to load resource|net::ERR_/.test(e));
  page.errors.length = 0;
  return real;
}

// Starts everything one test file needs and tears it all down in one call;
// with `ai`, the stand-in AI provider too.
export async function startStack({ demo = {}, ai = false } = {}) {
  const { startDemoSite } = await import('../../tools/demo-site/server.mjs');
  const web = await startWebServer(WEB_ROOT);
  const site = await startDemoSite(demo);
  const provider = ai ? await (await import('../../tools/ai-provider/server.mjs')).startAiProvider() : null;
  const browser = await launchBrowser();
  return {
    web, demo: site, ai: provider, browser,
    appUrl: `${web.url}/index.html`,
    async close() {
      await browser.close().catch(() => {});
      await provider?.close();
      await site.close();
      await web.close();
    },
  };
}

// Records in the page the address of every answer body the page parses as
// JSON. What the page does with an answer runs in the microtasks right after
// that parse, so once a poll (a task of its own) finds the address, the page
// is done with the answer: a check that an answer changed nothing waits here
// instead of for a while. Call before the page loads.
export function recordParsedAnswers(page) {
  return page.addInitScript(() => {
    const seen = [];
    Object.defineProperty(window, '__tglTestParsed', { value: seen });
    // Answers are read as JSON or as text (parsed after a size check).
    for (const name of ['json', 'text']) {
      const read = Response.prototype[name];
      Response.prototype[name] = function readBody() {
        const url = this.url;
        return read.call(this).then(
          (value) => { seen.push(url); return value; },
          (err) => { seen.push(url); throw err; },
        );
      };
    }
    // …or streamed piece by piece: the address counts once the last piece is read.
    const bodyOf = Object.getOwnPropertyDescriptor(Response.prototype, 'body').get;
    const urls = new WeakMap();
    Object.defineProperty(Response.prototype, 'body', {
      configurable: true,
      get() {
        const stream = bodyOf.call(this);
        if (stream) urls.set(stream, this.url);
        return stream;
      },
    });
    const getReader = ReadableStream.prototype.getReader;
    ReadableStream.prototype.getReader = function readerOf(...args) {
      const reader = getReader.apply(this, args);
      if (urls.has(this)) urls.set(reader, urls.get(this));
      return reader;
    };
    const readPiece = ReadableStreamDefaultReader.prototype.read;
    ReadableStreamDefaultReader.prototype.read = function readTracked(...args) {
      return readPiece.apply(this, args).then(
        (piece) => { if (piece.done && urls.has(this)) seen.push(urls.get(this)); return piece; },
        (err) => { if (urls.has(this)) seen.push(urls.get(this)); throw err; },
      );
    };
  });
}

// Resolves once the page has parsed an answer whose address starts with prefix.
export function answerParsed(page, prefix, timeout = 15000) {
  return page.waitForFunction((p) => window.__tglTestParsed.some((u) => u.startsWith(p)), prefix, { timeout });
}
