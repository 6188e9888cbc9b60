// The report's sequence under node: its reads through the fake site, the
// chart's picture, and the print (the browser's) or the save (the desktop
// program's), with stand-ins for Chart.js, the picture and window.print.
import { describe, it, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes, jsonResponse } from './core-fakes.mjs';
import { state, setNotes } from '../../web/src/state.js';
import { clearCache } from '../../web/src/api.js';
import { saveReport, bindReport } from '../../web/src/report.js';

const fakes = installBrowserFakes();
const SITE = 'https://shop.example.test';
// The drawing on screen, as the router's context holds it: the active site
// and period of the test's state, compared as `shownRange` says.
let shownRange = {};
const bindReportRange = (more) => { shownRange = more; };
bindReport(() => ({
  view: state.view,
  site: { id: state.activeId, siteUrl: state.siteUrl, credentials: state.credentials },
  range: { period: state.period, from: '', to: '', ...shownRange },
}));
const MINUTE = 60000;

const DAILY = ['2025-03-09', '2025-03-10', '2025-03-11', '2025-03-12', '2025-03-13', '2025-03-14', '2025-03-15']
  .map((day, i) => ({ day, views: 70 + i, sessions: 30 }));
const ANSWERS = {
  overview: { pageviews: 511, sessions: 216, avg_time: 240, bounce_rate: 46.3, daily: DAILY },
  pages: { pages: [{ page: '/shop/', views: 90, avg_time: 60 }] },
  referrers: { referrers: [{ domain: 'google.com', top_page: '/', pageviews: 40 }] },
  campaigns: { campaigns: [{ campaign: 'spring', source: 'news', medium: 'email', sessions: 3, pageviews: 7 }] },
};
const endpointOf = (url) => new URL(url).pathname.split('/').pop();

// The site answers every read; `down` makes it unreachable.
function siteUp() {
  fakes.respond = (url) => jsonResponse({ ok: true, data: ANSWERS[endpointOf(url)] });
}
function siteDown() {
  fakes.respond = () => { throw new TypeError('Failed to fetch'); };
}

let img;
let prints;
let notices;
let box;

// The page's parts the report touches: its box with the chart's <img>, the
// notice, the canvas Chart.js draws on, and the browser's print.
function fakePage({ decode }) {
  img = { src: '', decoded: false, decode: () => decode(img) };
  box = fakes.document.getElementById('tgl-report');
  box.querySelector = (sel) => (sel === '.tgl-report-chart-img' ? img : null);
  const notice = fakes.document.getElementById('tgl-saved-notice');
  const parts = { text: { textContent: '' }, open: { hidden: false } };
  notice.querySelector = (sel) => (sel.endsWith('-text') ? parts.text : parts.open);
  notice.classList = { toggle: (_name, failed) => notices.push({ text: parts.text.textContent, failed }) };
  notice.matches = () => false;
  prints = [];
  notices = [];
  globalThis.print = () => prints.push({ decoded: img.decoded, shown: !box.hidden, src: img.src, html: box.innerHTML });
  globalThis.addEventListener = () => {};
  fakes.document.createElement = () => ({});
  // Chart.js: draws once, then reports its animation complete.
  globalThis.Chart = class {
    constructor(_canvas, config) {
      queueMicrotask(() => config.options.animation.onComplete({ chart: this }));
    }
    toBase64Image() { return 'data:image/png;base64,iVBORw0KGgo='; }
    destroy() {}
  };
}

// A picture decoded a turn of the event loop later, as a real image decodes
// after its source is set: whatever runs before then sees it undecoded.
const decodesLater = (image) => new Promise((resolve) => {
  setImmediate(() => {
    image.decoded = true;
    resolve();
  });
});

function reset() {
  fakes.storage.clear();
  Object.assign(state, {
    sites: [{ id: 's1', label: 'Shop', siteUrl: SITE, credentials: 'dTpw' }],
    activeId: 's1', siteUrl: SITE, credentials: 'dTpw', period: '7d', dateFrom: '', dateTo: '',
    view: 'overview', connState: 'online',
  });
  setNotes({});
  clearCache();
  shownRange = {};
  delete globalThis.__DESKTOP_BRIDGE__;
  // The notice's hiding and the reads' time limits never fire here.
  mock.timers.enable({ apis: ['setTimeout'] });
}

function done() {
  mock.timers.reset();
  delete globalThis.__DESKTOP_BRIDGE__;
}

describe('the report\'s print', () => {
  beforeEach(reset);
  afterEach(done);

  it('waits for the chart\'s picture to be decoded', async () => {
    siteUp();
    fakePage({ decode: decodesLater });
    await saveReport();
    assert.equal(prints.length, 1);
    assert.deepEqual({ ...prints[0], html: undefined },
      { decoded: true, shown: true, src: 'data:image/png;base64,iVBORw0KGgo=', html: undefined });
    assert.match(prints[0].html, /Top Campaigns/);
    assert.deepEqual(notices, [], 'a report of the site\'s answers of now needs no word');
  });

  it('a picture that cannot be decoded is not printed, and the notice says why', async () => {
    siteUp();
    fakePage({ decode: () => Promise.reject(new Error('EncodingError')) });
    await saveReport();
    assert.deepEqual(prints, []);
    assert.deepEqual(notices, [{ text: 'Could not save the report: the chart could not be drawn', failed: true }]);
    assert.equal(box.hidden, true);
  });
});

describe('a report saved while the site is down', () => {
  beforeEach(reset);
  afterEach(done);

  // An earlier good read of the overview and the pages, 12 minutes ago; then
  // the site goes away and the memory cache empties, as the refresh timer does.
  async function storedEarlier() {
    fakes.respond = (url) => jsonResponse({ ok: true, data: ANSWERS[endpointOf(url)] });
    const { readCached } = await import('../../web/src/api.js');
    const site = { siteUrl: SITE, credentials: 'dTpw' };
    await readCached(site, 'overview', { period: '7d' });
    await readCached(site, 'pages', { period: '7d', limit: 100, sort: 'views', sort_dir: 'desc' });
    for (let i = 0; i < fakes.storage.length; i++) {
      const key = fakes.storage.key(i);
      if (!key.startsWith('tgl_dc_')) continue;
      const rec = JSON.parse(fakes.storage.getItem(key));
      fakes.storage.setItem(key, JSON.stringify({ ...rec, ts: Date.now() - 12 * MINUTE }));
    }
    clearCache();
    siteDown();
  }

  it('prints the stored figures with their age, leaves out what it could not read, and says so', async () => {
    await storedEarlier();
    fakePage({ decode: decodesLater });
    await saveReport();
    assert.equal(prints.length, 1);
    const html = prints[0].html;
    assert.doesNotMatch(html, /Could not load/);
    const text = html.replace(/<[^>]*>/g, '|').replace(/\|+/g, '|');
    assert.match(text, /\|The site could not be reached: sections marked \u201cCached\u201d show the figures kept from an earlier read, and some are left out\.\|/);
    assert.match(text, /\|Cached 12 min ago \(as of \d\d:\d\d\)\|Changes left out: the site could not be reached\.\|511\|Pageviews\|/);
    assert.match(text, /\|Top Pages\|Cached 12 min ago \(as of \d\d:\d\d\)\|#\|Page\|Views\|Avg Time\|1\|\/shop\/\|90\|1m 0s\|/);
    assert.match(text, /\|Top Referrers left out: the site could not be reached\.\|Top Campaigns left out: the site could not be reached\.\|$/);
    assert.deepEqual(notices, [{
      text: 'This report holds stored figures (the oldest cached 12 min ago): the site could not be reached. ' +
        'It leaves out Top Referrers and Top Campaigns.',
      failed: false,
    }]);
  });

  it('the desktop program\'s notice says where the file went and that it holds stored figures', async () => {
    await storedEarlier();
    fakePage({ decode: decodesLater });
    const calls = [];
    globalThis.__DESKTOP_BRIDGE__ = {
      invoke: async (command, args) => {
        calls.push([command, args, img.decoded]);
        return { name: 'r.pdf', shown: '~/Downloads/tallyglass-report-shop-7d.pdf' };
      },
    };
    await saveReport();
    assert.deepEqual(calls, [['tgl_save_report', { site: 'Shop', period: '7d' }, true]]);
    assert.deepEqual(notices, [{
      text: 'Saved report to ~/Downloads/tallyglass-report-shop-7d.pdf. ' +
        'It holds stored figures (the oldest cached 12 min ago): the site could not be reached. ' +
        'It leaves out Top Referrers and Top Campaigns.',
      failed: false,
    }]);
  });

  it('is refused, with the reason, when not even the overview was kept', async () => {
    siteDown();
    fakePage({ decode: decodesLater });
    await saveReport();
    assert.deepEqual(prints, []);
    assert.deepEqual(notices, [{ text: 'Could not save the report: The site could not be reached', failed: true }]);
  });
});

describe('the report\'s chart', () => {
  beforeEach(reset);
  afterEach(done);

  // The configuration the report's chart is drawn from, with the page's day
  // at `now` (local time): 15 Mar 2025 is the answer's last day.
  async function chartOn(now, compare = 'previous') {
    mock.timers.reset();
    mock.timers.enable({ apis: ['setTimeout', 'Date'], now: new Date(now) });
    siteUp();
    fakePage({ decode: decodesLater });
    let config;
    const Drawn = globalThis.Chart;
    globalThis.Chart = class extends Drawn {
      constructor(canvas, c) {
        super(canvas, c);
        config = c;
      }
    };
    bindReportRange({ compare });
    await saveReport();
    const last = config.data.labels.length - 1;
    const [line] = config.data.datasets;
    const dash = (i) => (line.segment ? line.segment.borderDash({ p0DataIndex: i - 1, p1DataIndex: i }) || [] : []);
    return {
      sets: config.data.datasets.map((d) => d.label),
      lastTick: config.options.scales.x.ticks.callback.call({ getLabelForValue: (v) => config.data.labels[v] }, last, last, []),
      dashed: [dash(last - 1).length > 0, dash(last).length > 0],
    };
  }

  it('names the compared line with its days, and dashes today\'s partial day as the screen does', async () => {
    const cases = [
      ['on the answer\'s last day: today dashed, compared with the complete days before', '2025-03-15T12:00:00', 'previous',
        { sets: ['Pageviews', 'Previous period (3 Mar \u2013 8 Mar)'], lastTick: 'today so far', dashed: [false, true] }],
      ['a day later: every day complete', '2025-03-16T12:00:00', 'previous',
        { sets: ['Pageviews', 'Previous period (2 Mar \u2013 8 Mar)'], lastTick: '2025-03-15', dashed: [false, false] }],
      ['the same dates a year earlier', '2025-03-16T12:00:00', 'year',
        { sets: ['Pageviews', 'Same dates last year (9 Mar \u2013 15 Mar 2024)'], lastTick: '2025-03-15', dashed: [false, false] }],
      ['no comparison: no second line', '2025-03-16T12:00:00', 'none',
        { sets: ['Pageviews'], lastTick: '2025-03-15', dashed: [false, false] }],
    ];
    for (const [name, now, compare, want] of cases) {
      mock.timers.reset();
      reset();
      assert.deepEqual(await chartOn(now, compare), want, name);
    }
  });
});
