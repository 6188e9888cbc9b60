// Data export: a form that fetches the site's export endpoint directly (never
// cached, never served offline) and hands the answer over as a file download.
import { state, activeSite } from '../state.js';
import { notesFile, notesFileName, importNotes, NOTES_FILE_MAX_CHARS } from '../notes.js';
import { showLoginRefused } from '../read-errors.js';
import { siteRequest, parseJson, buildQuery, isAuthError } from '../site-client.js';
import { noticeDownload } from '../saved-notice.js';
import { PERIOD_NAMES, periodName } from '../period.js';
import { esc } from '../format.js';
import { t, plural } from '../i18n.js';

const DATA_TYPES = [
  ['pageviews', 'export.type.pageviews'],
  ['sessions', 'export.type.sessions'],
  ['clicks', 'export.type.clicks'],
  ['referrers', 'export.type.referrers'],
];

const RANGES = Object.keys(PERIOD_NAMES);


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
    '<option value="' + value + '"' + (value === selected ? ' selected' : '') + '>' + esc(text) +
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
  const preselected = RANGES.includes(period) ? period : '30d';
  const types = DATA_TYPES.map(([type, key]) => [type, t(key)]);
  container.innerHTML =
    '<div class="tgl-chart-card tgl-export-form">' +
    '<h3>' + esc(t('export.title')) + '</h3>' +
    '<div class="tgl-form-row"><label class="tgl-filter-label" for="tgl-exp-type">' + esc(t('export.dataType')) + '</label>' +
    '<select id="tgl-exp-type">' + options(types, DATA_TYPES[0][0]) + '</select></div>' +
    '<div class="tgl-form-row"><label class="tgl-filter-label" for="tgl-exp-period">' + esc(t('export.dateRange')) + '</label>' +
    '<select id="tgl-exp-period">' + options(RANGES.map((key) => [key, periodName(key)]), preselected) + '</select>' +
    '<div id="tgl-exp-custom-dates" class="tgl-custom-dates"' + (preselected === 'custom' ? '' : ' hidden') + '>' +
    '<input type="date" id="tgl-exp-date-from" placeholder="' + esc(t('export.fromPlaceholder')) + '">' +
    '<span class="tgl-exp-to">' + esc(t('export.to')) + '</span>' +
    '<input type="date" id="tgl-exp-date-to" placeholder="' + esc(t('export.toPlaceholder')) + '">' +
    '</div></div>' +
    '<div class="tgl-export-actions">' +
    '<button id="tgl-export-csv" class="tgl-btn tgl-btn-primary" type="button">' + esc(t('export.downloadCsv')) + '</button>' +
    '<button id="tgl-export-json" class="tgl-btn tgl-btn-ghost" type="button">' + esc(t('export.downloadJson')) + '</button>' +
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
    status.textContent = t('export.status.preparing');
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
      // The file is what the site sent (the CSV byte for byte), never figures of the app's.
      noticeDownload(name, t('export.about'));
      status.textContent = t('export.status.started');
    } catch (err) {
      if (isAuthError(err)) {
        // Leave the form usable for when the user comes back to it.
        status.textContent = '';
        showLoginRefused();
      } else {
        status.textContent = t('export.status.failed');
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
    '<h3>' + esc(t('export.notes.title')) + '</h3>' +
    '<p class="tgl-field-hint">' + esc(t('export.notes.about')) + '</p>' +
    '<div class="tgl-export-actions">' +
    '<button id="tgl-notes-export" class="tgl-btn tgl-btn-ghost" type="button">' + esc(t('export.notes.download')) + '</button>' +
    '<button id="tgl-notes-import-btn" class="tgl-btn tgl-btn-ghost" type="button">' + esc(t('export.notes.import')) + '</button>' +
    '<input type="file" id="tgl-notes-import" accept="application/json,.json" hidden>' +
    '</div>' +
    '<p id="tgl-notes-status" class="tgl-field-hint tgl-export-status" role="status"></p>' +
    '</div>';
}

// What an import did, in a sentence: notes already held are counted apart
// from the new ones, so importing a file twice does not look like more notes.
function importSummary({ notes, sites, skipped, fresh = 0, updated = 0, known = 0 }) {
  const kinds = [plural('export.notes.kindNew', fresh)].concat(
    updated ? [plural('export.notes.kindUpdated', updated)] : [],
    known ? [plural('export.notes.kindKnown', known)] : [],
  );
  const taken = { notes: plural('export.notes.noteCount', notes), sites: plural('export.notes.siteCount', sites) };
  let text = notes
    ? t('export.notes.importedKinds', { ...taken, kinds: kinds.join(t('export.notes.kindSeparator')) })
    : t('export.notes.imported', taken);
  if (skipped) text += ' ' + plural('export.notes.skipped', skipped);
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
      if (file.size > NOTES_FILE_MAX_CHARS) throw new Error(t('notes.file.tooLarge'));
      status.textContent = importSummary(await importNotes(await file.text(), state.sites));
    } catch (err) {
      status.textContent = err && err.message ? err.message : t('notes.file.notImported');
    }
  });
}
