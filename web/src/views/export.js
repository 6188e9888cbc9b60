// Data export: a form that fetches the site's export endpoint directly (never
// cached, never served offline) and hands the answer over as a file download.
import { state, activeSite } from '../state.js';
import { notesFile, notesFileName, importNotes, NOTES_FILE_MAX_CHARS } from '../notes.js';
import { showLoginRefused } from '../read-errors.js';
import { siteRequest, parseJson, buildQuery, isAuthError } from '../site-client.js';
import { noticeDownload } from '../saved-notice.js';
import { PERIOD_NAMES } from '../period.js';

const DATA_TYPES = [
  ['pageviews', 'Pageviews (events)'],
  ['sessions', 'Sessions'],
  ['clicks', 'Click events'],
  ['referrers', 'Referrers (aggregated)'],
];

const RANGES = Object.entries(PERIOD_NAMES);

const STATUS_PREPARING = 'Preparing download\u2026';
const STATUS_STARTED = 'Download started.';
const STATUS_FAILED = 'Export failed. Please try again.';
// The file is what the site sent (the CSV byte for byte), never figures of the app's.
const EXPORT_ABOUT = 'The file is the site\u2019s own export.';

// How long the object address outlives the click: the desktop shell asks
// where to save before it reads the data, so releasing at once could lose it.
const RELEASE_DELAY_MS = 60000;

// The export's parameters in their fixed order; dates only for a custom range.
function exportParams({ format, range, type, dateFrom, dateTo }) {
  const params = { format, period: range, data_type: type };
  if (range === 'custom') {
    if (dateFrom) params.date_from = dateFrom;
    if (dateTo) params.date_to = dateTo;
  }
  return params;
}

export function exportQuery(choice) {
  return buildQuery(exportParams(choice)).slice(1);
}

export function exportFileName(type, range, format) {
  return 'tgl-' + type + '-' + range + '.' + format;
}

// The plugin's envelope is unwrapped when present; any other body is the payload.
export function exportPayload(body) {
  if (body && typeof body === 'object' && body.ok && body.data) return body.data;
  return body;
}

function options(list, selected) {
  return list.map(([value, text]) =>
    '<option value="' + value + '"' + (value === selected ? ' selected' : '') + '>' + text +
    '</option>').join('');
}

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_DELAY_MS);
}

export function renderExport(container, ctx) {
  const { period } = ctx.range;
  const preselected = RANGES.some(([v]) => v === period) ? period : '30d';
  container.innerHTML =
    '<div class="tgl-chart-card tgl-export-form">' +
    '<h3>Export Data</h3>' +
    '<div class="tgl-form-row"><label class="tgl-filter-label" for="tgl-exp-type">Data Type</label>' +
    '<select id="tgl-exp-type">' + options(DATA_TYPES, DATA_TYPES[0][0]) + '</select></div>' +
    '<div class="tgl-form-row"><label class="tgl-filter-label" for="tgl-exp-period">Date Range</label>' +
    '<select id="tgl-exp-period">' + options(RANGES, preselected) + '</select>' +
    '<div id="tgl-exp-custom-dates" class="tgl-custom-dates"' + (preselected === 'custom' ? '' : ' hidden') + '>' +
    '<input type="date" id="tgl-exp-date-from" placeholder="From">' +
    '<span class="tgl-exp-to">to</span>' +
    '<input type="date" id="tgl-exp-date-to" placeholder="To">' +
    '</div></div>' +
    '<div class="tgl-export-actions">' +
    '<button id="tgl-export-csv" class="tgl-btn tgl-btn-primary" type="button">Download CSV</button>' +
    '<button id="tgl-export-json" class="tgl-btn tgl-btn-ghost" type="button">Download JSON</button>' +
    '</div>' +
    '<p id="tgl-export-status" class="tgl-field-hint tgl-export-status"></p>' +
    '</div>' + notesTransferHtml();
  ctx.painted();
  bindNotesTransfer(container);

  const q = (id) => container.querySelector('#' + id);
  const typeSel = q('tgl-exp-type');
  const rangeSel = q('tgl-exp-period');
  const customBox = q('tgl-exp-custom-dates');
  const fromIn = q('tgl-exp-date-from');
  const toIn = q('tgl-exp-date-to');
  const csvBtn = q('tgl-export-csv');
  const jsonBtn = q('tgl-export-json');
  const status = q('tgl-export-status');

  rangeSel.addEventListener('change', () => {
    customBox.hidden = rangeSel.value !== 'custom';
  });

  const setBusy = (busy) => {
    csvBtn.disabled = busy;
    jsonBtn.disabled = busy;
  };

  async function doExport(format) {
    const type = typeSel.value || 'pageviews';
    const range = rangeSel.value || '30d';
    const params = exportParams({
      format, range, type, dateFrom: fromIn.value || '', dateTo: toIn.value || '',
    });
    status.textContent = STATUS_PREPARING;
    setBusy(true);
    try {
      // A file, not a read: never cached, never from the offline caches.
      // The whole body, read within the request's time limits and ceiling.
      const file = await siteRequest(activeSite(), 'export', { params, read: 'file' });
      let blob;
      if (format === 'csv') {
        blob = file;
      } else {
        const payload = exportPayload(await parseJson(await file.text(), 'export'));
        blob = new Blob([JSON.stringify(payload, null, 2)], { type: 'application/json' });
      }
      const name = exportFileName(type, range, format);
      saveBlob(blob, name);
      noticeDownload(name, EXPORT_ABOUT);
      status.textContent = STATUS_STARTED;
    } catch (err) {
      if (isAuthError(err)) {
        // Leave the form usable for when the user comes back to it.
        status.textContent = '';
        showLoginRefused();
      } else {
        status.textContent = STATUS_FAILED;
      }
    } finally {
      setBusy(false);
    }
  }

  csvBtn.addEventListener('click', () => doExport('csv'));
  jsonBtn.addEventListener('click', () => doExport('json'));
}

// ---- Notes: one file for every site's notes, to move them to another computer ----

function notesTransferHtml() {
  return '<div class="tgl-chart-card tgl-export-form tgl-mt-20">' +
    '<h3>Notes</h3>' +
    '<p class="tgl-field-hint">Every site\u2019s notes as one JSON file. Importing merges the file\u2019s notes into the sites connected here.</p>' +
    '<div class="tgl-export-actions">' +
    '<button id="tgl-notes-export" class="tgl-btn tgl-btn-ghost" type="button">Download notes</button>' +
    '<button id="tgl-notes-import-btn" class="tgl-btn tgl-btn-ghost" type="button">Import notes\u2026</button>' +
    '<input type="file" id="tgl-notes-import" accept="application/json,.json" hidden>' +
    '</div>' +
    '<p id="tgl-notes-status" class="tgl-field-hint tgl-export-status" role="status"></p>' +
    '</div>';
}

// What an import did, in a sentence: notes already held are counted apart
// from the new ones, so importing a file twice does not look like more notes.
function importSummary({ notes, sites, skipped, fresh = 0, updated = 0, known = 0 }) {
  const plural = (n, one, many) => n + ' ' + (n === 1 ? one : many);
  const kinds = [fresh + ' new'].concat(updated ? [updated + ' updated'] : [], known ? [known + ' already known'] : []);
  let text = 'Imported ' + plural(notes, 'note', 'notes') + ' for ' + plural(sites, 'site', 'sites') +
    (notes ? ': ' + kinds.join(', ') : '') + '.';
  if (skipped) text += ' ' + plural(skipped, 'site', 'sites') + ' in the file ' + (skipped === 1 ? 'is' : 'are') + ' not connected here; ' + (skipped === 1 ? 'its' : 'their') + ' notes were left out.';
  return text;
}

function bindNotesTransfer(container) {
  const q = (id) => container.querySelector('#' + id);
  const status = q('tgl-notes-status');
  const input = q('tgl-notes-import');
  q('tgl-notes-export').addEventListener('click', () => {
    const name = notesFileName();
    saveBlob(new Blob([notesFile(state.sites)], { type: 'application/json' }), name);
    noticeDownload(name);
    status.textContent = '';
  });
  q('tgl-notes-import-btn').addEventListener('click', () => input.click());
  input.addEventListener('change', async () => {
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    try {
      // Checked before it is read: bytes are never fewer than characters.
      if (file.size > NOTES_FILE_MAX_CHARS) throw new Error('This file was not imported: it is larger than a notes file can be (2 MB).');
      status.textContent = importSummary(await importNotes(await file.text(), state.sites));
    } catch (err) {
      status.textContent = err && err.message ? err.message : 'This file was not imported.';
    }
  });
}
