// Notes on the timeline, in Chromium against the demo site at a fixed moment
// (the last 7 days are 2025-03-09 to 2025-03-15) and the stand-in provider:
// adding, editing, deleting and listing; the marker on the chart's day; the
// notes in the assistant's request; the vault; export and import.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startStack, newAppPage, takePageErrors, DEMO_NOW } from './harness.mjs';
import {
  seedStorage, readStorage, answerDialogs, waitShown, skipPassphrase, setPassphrase, unlock, demoSiteItems,
  viewSettled, openView,
} from './flows.mjs';
import { startAiProvider, digestFrom } from '../../tools/ai-provider/server.mjs';

let stack;
let ai;
const pages = [];

before(async () => {
  stack = await startStack({ demo: { now: DEMO_NOW } });
  ai = await startAiProvider();
});

after(async () => {
  await ai?.close();
  await stack?.close();
});

afterEach(async () => {
  for (const page of pages.splice(0)) {
    assert.deepEqual(takePageErrors(page), [], 'no page errors');
    await page.context().close();
  }
});

const NOTE = (id, date, text) => ({ id, date, text });

// A dashboard on the demo site over the last 7 days, with these stored items
// added; the passphrase offer is skipped unless `passphrase` is given.
async function openDashboard(items = {}, { passphrase = null, labels } = {}) {
  const page = await newAppPage(stack.browser, stack.appUrl, { contextOptions: { serviceWorkers: 'block' } });
  pages.push(page);
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => document.readyState === 'complete');
  await seedStorage(page, { ...demoSiteItems(stack.demo, labels), tgl_period: '7d', ...items });
  if (passphrase) await setPassphrase(page, passphrase);
  else await skipPassphrase(page);
  await overviewDrawn(page);
  return page;
}

// The page's first overview drawn, with the previous period's line in place
// (it changes the chart's table).
async function overviewDrawn(page) {
  await waitShown(page, '#tgl-app');
  await viewSettled(page, 'overview');
}

const listed = (page) => page.locator('#tgl-notes > li').evaluateAll((items) => items.map((li) =>
  li.classList.contains('tgl-note')
    ? [li.querySelector('.tgl-note-date').textContent, li.querySelector('.tgl-note-text').textContent]
    : [li.textContent]));

const stored = async (page, siteId = 'd1') => JSON.parse(await readStorage(page, 'tgl_notes_' + siteId) || 'null');

// The overview chart's table alternative: day, pageviews, note.
async function chartTable(page) {
  const card = page.locator('.tgl-chart-wrap:has(#c-overview-daily), .tgl-chart-card:has(#c-overview-daily)').first();
  const toggle = card.locator('.tgl-chart-table-toggle');
  if (await toggle.getAttribute('aria-pressed') !== 'true') await toggle.click();
  const head = await card.locator('.tgl-chart-table th[scope="col"]').allTextContents();
  const rows = await card.locator('.tgl-chart-table tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [tr.cells[0].textContent, tr.cells[tr.cells.length - 1].textContent]));
  await toggle.click();
  return { head, rows };
}

// Each marker line the annotation plugin drew: [label index, colour].
const markers = (page) => page.evaluate(() => {
  const chart = window.Chart.getChart(document.getElementById('c-overview-daily'));
  const plugin = window.Chart.registry.getPlugin('annotation');
  const set = chart.options.plugins.annotation.annotations;
  return { registered: Boolean(plugin), lines: Object.values(set).map((a) => [a.type, a.value, a.borderColor]) };
});

describe('notes on the overview', () => {
  it('add, edit and delete from the list; Enter saves, Escape cancels; each note marks its day', async () => {
    const page = await openDashboard({ tgl_notes_d1: [NOTE('old', '2025-02-01', 'Before the period')] });
    assert.deepEqual(await listed(page), [['No notes for this period.']]);

    await page.click('#tgl-note-add');
    await waitShown(page, '#tgl-note-form');
    await page.fill('#tgl-note-date', '2025-03-10');
    await page.fill('#tgl-note-text', 'Newsletter <b>sent</b>');
    await page.press('#tgl-note-text', 'Enter');
    await waitShown(page, '#tgl-note-form', false);
    // Shown as text, never as markup.
    assert.deepEqual(await listed(page), [['2025-03-10', 'Newsletter <b>sent</b>']]);
    assert.equal(await page.locator('#tgl-notes b').count(), 0);
    assert.deepEqual((await stored(page)).map((n) => [n.date, n.text]),
      [['2025-02-01', 'Before the period'], ['2025-03-10', 'Newsletter <b>sent</b>']]);
    assert.deepEqual(await markers(page), { registered: true, lines: [['line', 1, '#d97706']] });
    assert.deepEqual(await chartTable(page), {
      head: ['Day', 'Pageviews', 'Previous period', 'Note'],
      rows: [['2025-03-09', ''], ['2025-03-10', 'Newsletter <b>sent</b>'], ['2025-03-11', ''], ['2025-03-12', ''],
        ['2025-03-13', ''], ['2025-03-14', ''], ['2025-03-15', '']],
    });

    // Too long is refused in place; Escape then leaves everything as it was.
    await page.click('#tgl-note-add');
    await page.fill('#tgl-note-date', '2025-03-11');
    await page.fill('#tgl-note-text', 'x'.repeat(281));
    await page.click('#tgl-note-save');
    assert.equal(await page.textContent('#tgl-note-error'), 'A note holds at most 280 characters.');
    await page.press('#tgl-note-text', 'Escape');
    await waitShown(page, '#tgl-note-form', false);
    assert.equal((await stored(page)).length, 2);

    await page.click('#tgl-notes .tgl-note-edit');
    assert.deepEqual([await page.inputValue('#tgl-note-date'), await page.inputValue('#tgl-note-text')],
      ['2025-03-10', 'Newsletter <b>sent</b>']);
    await page.fill('#tgl-note-date', '2025-03-12');
    await page.fill('#tgl-note-text', 'Newsletter sent');
    await page.click('#tgl-note-save');
    await waitShown(page, '#tgl-note-form', false);
    assert.deepEqual(await listed(page), [['2025-03-12', 'Newsletter sent']]);
    assert.deepEqual(await markers(page), { registered: true, lines: [['line', 3, '#d97706']] });

    // Delete asks first: Cancel keeps the note, OK removes it.
    const dialogs = answerDialogs(page, [false, true]);
    await page.click('#tgl-notes .tgl-note-delete');
    assert.deepEqual(await listed(page), [['2025-03-12', 'Newsletter sent']]);
    await page.click('#tgl-notes .tgl-note-delete');
    await page.waitForFunction(() => !document.querySelector('#tgl-notes .tgl-note'));
    dialogs.stop();
    assert.deepEqual(dialogs.seen, ['Delete the note of 2025-03-12?', 'Delete the note of 2025-03-12?']);
    assert.deepEqual(await stored(page), [NOTE('old', '2025-02-01', 'Before the period')]);
    assert.deepEqual(await markers(page), { registered: true, lines: [] });
  });

  it('a note on today, the period\'s last day, shows without its direction controls in the list, the chart and its tooltip', async () => {
    const text = 'Price \u202e99\u202c cut \u2067today\u2069\u200f';
    const page = await openDashboard({ tgl_notes_d1: [NOTE('bidi', '2025-03-15', text)] });
    assert.deepEqual(await listed(page), [['2025-03-15', 'Price 99 cut today']]);
    // In an isolate of its own, so a right-to-left note never reorders its date or buttons.
    assert.equal(await page.locator('#tgl-notes .tgl-note-text').evaluate((el) => el.localName), 'bdi');
    assert.deepEqual((await chartTable(page)).rows.at(-1), ['2025-03-15', 'Price 99 cut today']);
    assert.deepEqual(await markers(page), { registered: true, lines: [['line', 6, '#d97706']] });
    const footer = await page.evaluate(() => window.Chart.getChart(document.getElementById('c-overview-daily'))
      .options.plugins.tooltip.callbacks.footer([{ dataIndex: 6 }]));
    assert.deepEqual(footer, ['Note: Price 99 cut today']);
    // What was stored stays as it was.
    assert.deepEqual(await stored(page), [NOTE('bidi', '2025-03-15', text)]);
  });

  it('a click on a day of the chart, and the palette, open the form', async () => {
    const page = await openDashboard();
    const point = await page.evaluate(() => {
      const canvas = document.getElementById('c-overview-daily');
      const chart = window.Chart.getChart(canvas);
      const box = canvas.getBoundingClientRect();
      return { x: box.left + chart.scales.x.getPixelForValue(4), y: box.top + (chart.chartArea.top + chart.chartArea.bottom) / 2 };
    });
    await page.mouse.click(point.x, point.y);
    await waitShown(page, '#tgl-note-form');
    assert.equal(await page.inputValue('#tgl-note-date'), '2025-03-13');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tgl-note-text');
    await page.press('#tgl-note-text', 'Escape');
    await waitShown(page, '#tgl-note-form', false);

    // From another view, the palette brings the overview with the form open.
    await openView(page, 'pages');
    await page.keyboard.press('Control+k');
    await page.fill('#tgl-palette-input', 'add note');
    await viewSettled(page, 'overview', { by: () => page.press('#tgl-palette-input', 'Enter') });
    await waitShown(page, '#tgl-note-form');
    await page.fill('#tgl-note-date', '2025-03-14');
    await page.fill('#tgl-note-text', 'From the palette');
    await page.press('#tgl-note-text', 'Enter');
    await page.waitForFunction(() => document.querySelector('#tgl-notes .tgl-note-text')?.textContent === 'From the palette');

    // Notes go with the site list at sign-out.
    await page.click('#tgl-signout');
    await waitShown(page, '#tgl-login');
    assert.equal(await readStorage(page, 'tgl_notes_d1'), null);
  });

  it('All Sites marks a noted day on the site\'s trend line', async () => {
    const page = await openDashboard({ tgl_notes_d2: [NOTE('n1', '2025-03-12', 'Launch <script>')] }, { labels: ['Demo', 'Second'] });
    await openView(page, 'sites');
    const dots = (id) => page.locator(`#tgl-sites-table tr[data-site-id="${id}"] .tgl-sparkline-note`)
      .evaluateAll((cs) => cs.map((c) => [c.getAttribute('cx'), c.querySelector('title').textContent]));
    // Day 4 of 7 on an 80-wide line.
    assert.deepEqual(await dots('d2'), [['40', '2025-03-12: Launch <script>']]);
    assert.deepEqual(await dots('d1'), []);
  });
});

describe('notes elsewhere', () => {
  it('the period\'s notes go with a question and are listed under "Data used"', async () => {
    const page = await openDashboard({
      tgl_notes_d1: [
        NOTE('a', '2025-03-10', 'Newsletter sent'), NOTE('b', '2025-03-12', 'Price change'), NOTE('c', '2024-12-24', 'Long before'),
      ],
      tgl_ai_provider: {
        endpoint: ai.endpoint, apiKey: '', model: 'tally-mini',
        voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
      },
    });
    await openView(page, 'ai-chat');
    const from = ai.requests.length;
    await page.fill('#tgl-ai-input', 'What happened this week?');
    await page.press('#tgl-ai-input', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-ai-messages details.tgl-ai-sources').length === 1);
    const chat = ai.requests.slice(from).filter((r) => r.method === 'POST' && r.path === '/v1/chat/completions');
    const digest = digestFrom(chat.at(-1).body.messages);
    assert.deepEqual(digest['Notes the user wrote'], ['2025-03-10: Newsletter sent', '2025-03-12: Price change']);
    const table = page.locator('#tgl-ai-messages .tgl-ai-msg').last().locator('.tgl-ai-sources-table', { hasText: 'Notes the user wrote' });
    assert.deepEqual(await table.locator('tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent))),
      [['Day', 'Note'], ['2025-03-10', 'Newsletter sent'], ['2025-03-12', 'Price change']]);
  });

  it('with a passphrase the notes are vault text, open again after unlock, and go with "Clear All Data"', async () => {
    const page = await openDashboard({ tgl_notes_d1: [NOTE('a', '2025-03-10', 'Newsletter sent')] }, { passphrase: 'correct horse' });
    // Setting the passphrase sealed the plain notes with the list.
    assert.doesNotMatch(await readStorage(page, 'tgl_notes_d1'), /Newsletter|^\[/);
    assert.deepEqual(await listed(page), [['2025-03-10', 'Newsletter sent']]);
    await page.click('#tgl-note-add');
    await page.fill('#tgl-note-date', '2025-03-13');
    await page.fill('#tgl-note-text', 'Server move');
    await page.press('#tgl-note-text', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#tgl-notes .tgl-note').length === 2);
    assert.doesNotMatch(await readStorage(page, 'tgl_notes_d1'), /Server move|^\[/);

    await page.reload({ waitUntil: 'domcontentloaded' });
    await unlock(page, 'correct horse');
    await overviewDrawn(page);
    assert.deepEqual(await listed(page), [['2025-03-10', 'Newsletter sent'], ['2025-03-13', 'Server move']]);

    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitShown(page, '#tgl-unlock');
    const dialogs = answerDialogs(page, [true]);
    await page.click('#tgl-unlock-clear-btn');
    await waitShown(page, '#tgl-login');
    dialogs.stop();
    assert.equal(await readStorage(page, 'tgl_notes_d1'), null);
  });

  it('export and import: a malformed file is refused with nothing lost, a good one merges by id', async () => {
    const page = await openDashboard({ tgl_notes_d1: [NOTE('a', '2025-03-10', 'Newsletter sent')] });
    await openView(page, 'export');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#tgl-notes-export')]);
    assert.match(download.suggestedFilename(), /^tgl-notes-\d{4}-\d{2}-\d{2}\.json$/);
    const file = JSON.parse(fs.readFileSync(await download.path(), 'utf8'));
    assert.deepEqual(file, { kind: 'tallyglass-notes', version: 1, sites: [
      { id: 'd1', siteUrl: stack.demo.url, notes: [NOTE('a', '2025-03-10', 'Newsletter sent')] },
    ] });

    const before = await readStorage(page, 'tgl_notes_d1');
    const importFile = async (name, text) => {
      await page.evaluate(() => { document.getElementById('tgl-notes-status').textContent = ''; });
      await page.setInputFiles('#tgl-notes-import', { name, mimeType: 'application/json', buffer: Buffer.from(text) });
      await page.waitForFunction(() => document.getElementById('tgl-notes-status').textContent !== '');
      return page.textContent('#tgl-notes-status');
    };
    const broken = { ...file, sites: [{ ...file.sites[0], notes: [NOTE('a', '2025-03-10', 'Changed'), NOTE('b', '2025-02-30', 'No such day')] }] };
    assert.equal(await importFile('broken.json', JSON.stringify(broken)),
      'This file was not imported: note 2 of site 1 is malformed (an id, a day YYYY-MM-DD and 1 to 280 characters of text).');
    assert.equal(await importFile('other.json', '{"sites": "nope"'),
      'This file was not imported: it is not a notes file exported by Tallyglass (not JSON).');
    assert.equal(await readStorage(page, 'tgl_notes_d1'), before);

    // From another computer: the same site under another id, one note changed and one new.
    const moved = { ...file, sites: [{ id: 'elsewhere', siteUrl: stack.demo.url + '/', notes: [NOTE('a', '2025-03-10', 'Newsletter sent to all'), NOTE('b', '2025-03-14', 'Sale')] }] };
    assert.equal(await importFile('moved.json', JSON.stringify(moved)), 'Imported 2 notes for 1 site: 1 new, 1 updated.');
    assert.deepEqual(await stored(page), [NOTE('a', '2025-03-10', 'Newsletter sent to all'), NOTE('b', '2025-03-14', 'Sale')]);
    await openView(page, 'overview');
    assert.deepEqual(await listed(page), [['2025-03-10', 'Newsletter sent to all'], ['2025-03-14', 'Sale']]);
  });
});
