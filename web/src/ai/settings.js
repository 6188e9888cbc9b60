// The AI settings view: provider presets, endpoint and key, model discovery
// (over HTTP, or through the desktop shell for a local Ollama), voice options.
import { state } from '../state.js';
import { saveAiProvider, forgetAiProvider } from '../vault/seal.js';
import { isDesktopShell } from '../platform.js';
import { esc } from '../format.js';
import { t, tHtml, plural, currentLanguage } from '../i18n.js';
import { byId } from '../dom.js';
import { detectAndList, localOllama } from './local.js';
import { VOICE_LANGS, voiceLangFor } from './voice.js';
import { originOf, sendableKey, keyWithheld, withheldText } from './key-origin.js';

const OPENAI_ENDPOINT = 'https://api.openai.com/v1/chat/completions';
const OPENAI_HOST = 'api.openai.com';
const CUSTOM_MODEL = '__custom__';

// A status line's tone: its colour is the style sheet's, per theme.
const GOOD = 'good';
const BAD = 'bad';
const GREY = 'muted';
// A preset's endpoint is read-only and greyed by this class (the style sheet
// has its colours for both themes).
const FIXED_ENDPOINT = 'tgl-ai-endpoint--fixed';

export const providerPresets = {
  openai: { endpoint: OPENAI_ENDPOINT, defaultModel: 'gpt-4o-mini', needsKey: true, label: 'OpenAI', shellOnly: false },
  ollama: { endpoint: 'http://localhost:11434/v1/chat/completions', defaultModel: 'llama3.2', needsKey: false, label: 'Ollama', shellOnly: true },
  lmstudio: { endpoint: 'http://localhost:1234/v1/chat/completions', defaultModel: '', needsKey: false, label: 'LM Studio', shellOnly: true },
  llamacpp: { endpoint: 'http://localhost:8080/v1/chat/completions', defaultModel: '', needsKey: false, label: 'llama.cpp', shellOnly: true },
  custom: { endpoint: '', defaultModel: '', needsKey: true, label: 'Custom', shellOnly: false },
};

// A preset's name as shown: the product's own, or the catalogue's for Custom.
function presetLabel(key, preset) {
  return key === 'custom' ? t('ai.settings.preset.custom') : preset.label;
}

const fallbackModels = {
  openai: ['gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', 'gpt-3.5-turbo'],
  ollama: ['llama3.2', 'llama3.1', 'llama3', 'mistral', 'qwen2.5'],
  lmstudio: [],
  llamacpp: [],
  custom: [],
};


function presetFor(key) {
  return Object.prototype.hasOwnProperty.call(providerPresets, key) ? providerPresets[key] : providerPresets.custom;
}

export function inferProvider(endpoint) {
  const e = String(endpoint || '');
  if (e.includes(OPENAI_HOST)) return 'openai';
  if (e.includes(':11434')) return 'ollama';
  if (e.includes(':1234')) return 'lmstudio';
  if (e.includes(':8080')) return 'llamacpp';
  return 'custom';
}

export function getModelsUrl(endpoint) {
  if (!endpoint) return '';
  if (endpoint.includes(':11434')) {
    try {
      const u = new URL(endpoint);
      return u.protocol + '//' + u.host + '/api/tags';
    } catch {
      // Not an absolute address: handled like any other endpoint below.
    }
  }
  let u;
  try {
    u = new URL(endpoint);
  } catch {
    return '';
  }
  if (u.pathname.includes('/chat/completions')) u.pathname = u.pathname.replace('/chat/completions', '/models');
  else if (u.pathname.includes('/completions')) u.pathname = u.pathname.replace('/completions', '/models');
  else u.pathname = '/v1/models';
  return u.href;
}

// Model names from a model-list answer: Ollama's `models` form or the OpenAI `data` form.
function modelNamesFrom(body) {
  let names = [];
  if (body && Array.isArray(body.models)) {
    names = body.models.map((m) => (m && (m.name || m.model)) || '');
  } else if (body && Array.isArray(body.data)) {
    names = body.data.map((m) => (m && m.id) || '');
  }
  return names.filter((n) => typeof n === 'string' && n !== '');
}

// signal: abandons the request (an abandoned discovery finds nothing).
export function fetchAvailableModels(endpoint, providerKey, apiKey, signal) {
  if (providerKey === 'ollama' && isDesktopShell()) {
    return shellDetectLocal(endpoint).catch(() => []);
  }
  const url = getModelsUrl(endpoint);
  if (!url) return Promise.resolve([]);
  const headers = {};
  if (apiKey) headers.Authorization = 'Bearer ' + apiKey;
  return fetch(url, { headers, signal })
    .then((res) => (res.ok ? res.json() : null))
    .then((body) => modelNamesFrom(body))
    .catch(() => []);
}

// The options of the model select, in order, each value once.
export function modelOptions(names, currentModel, providerKey) {
  const seen = new Set();
  const options = [];
  const add = (value, text, selected = false) => {
    if (seen.has(value)) return;
    seen.add(value);
    options.push({ value, text, selected });
  };
  if (currentModel && currentModel !== CUSTOM_MODEL) add(currentModel, t('ai.settings.currentModel', { model: currentModel }), true);
  for (const n of names || []) add(n, n);
  for (const n of fallbackModels[providerKey] || []) add(n, n);
  add(CUSTOM_MODEL, t('ai.settings.customModelOption'));
  return options;
}

function optionsMarkup(options) {
  return options.map((o) => `<option value="${esc(o.value)}"${o.selected ? ' selected' : ''}>${esc(o.text)}</option>`).join('');
}

function showCustomRowFor(select) {
  const row = byId('tgl-ai-model-custom-row');
  if (row && select) row.hidden = select.value !== CUSTOM_MODEL;
}

export function populateModelSelect(names, currentModel, providerKey) {
  const select = byId('tgl-ai-model');
  if (!select) return;
  select.innerHTML = optionsMarkup(modelOptions(names, currentModel, providerKey));
  showCustomRowFor(select);
}

// Each model discovery answers the form as it was when it began. Only the
// latest may fill the model list, so a slow answer for an earlier provider or
// endpoint never replaces a newer list (or the choice saved from it). A newer
// discovery or drawing abandons the request of the one before, and none waits
// longer than DISCOVERY_LIMIT_MS: the view is drawn again all day, and a
// provider that never answers must not keep a request per drawing open. A
// discovery holds no element of the form while it waits (it looks them up
// again), so a form drawn over is never kept alive by its request.
const DISCOVERY_LIMIT_MS = 20000;
let discoveryRun = 0;
let discoveryAbort = null;

function nextDiscovery() {
  discoveryAbort?.abort();
  discoveryAbort = null;
  return ++discoveryRun;
}

function resetModelSelect() {
  nextDiscovery();
  const select = byId('tgl-ai-model');
  if (select) select.innerHTML = `<option value="">${esc(t('ai.settings.selectModel'))}</option><option value="${CUSTOM_MODEL}">${esc(t('ai.settings.customModelOption'))}</option>`;
  const row = byId('tgl-ai-model-custom-row');
  if (row) row.hidden = true;
}

function setStatus(el, text, tone) {
  if (!el) return;
  el.textContent = text;
  el.dataset.tglTone = tone;
}

function chosenModel() {
  const select = byId('tgl-ai-model');
  const value = select ? select.value.trim() : '';
  if (value !== CUSTOM_MODEL) return value;
  const custom = byId('tgl-ai-model-custom');
  return custom ? custom.value.trim() : '';
}

function fieldValue(id) {
  const el = byId(id);
  return el ? el.value.trim() : '';
}

// ---- The key belongs to one origin ---------------------------------------
// The key field remembers the origin it was entered for; it is sent only
// there, and a move of the endpoint to another origin empties it. Save checks
// again (Enter presses Save without a change event on the endpoint), and the
// record keeps the origin, so every later request can check it too.

function keyField() {
  return byId('tgl-ai-key');
}

function setKeyOrigin(field, origin) {
  field.setAttribute('data-tgl-key-origin', origin);
}

// A plain line under the key field: why a key was not used or kept.
function keyStatus(text) {
  setStatus(byId('tgl-ai-key-status'), text, BAD);
}

// The key of the form as it may be saved with this endpoint: [key, origin],
// or a dropped key (['', ''] with dropped true) when it was typed for another
// origin. A key typed before any endpoint belongs to the endpoint entered.
function keyToSave(endpoint) {
  const field = keyField();
  const key = field ? field.value.trim() : '';
  const origin = originOf(endpoint);
  if (!key) return { key: '', origin: '', dropped: false };
  const typedFor = field.getAttribute('data-tgl-key-origin') || '';
  if (origin && (typedFor === origin || typedFor === '')) return { key, origin, dropped: false };
  return { key: '', origin: '', dropped: true };
}

// The key, when it was entered for the origin of this address; else none.
function keyFor(address) {
  const field = keyField();
  const key = field ? field.value.trim() : '';
  if (!key) return '';
  const origin = originOf(address);
  return origin && field.getAttribute('data-tgl-key-origin') === origin ? key : '';
}

// The endpoint now points at this address: a key entered for another origin
// is dropped; one typed before any endpoint is taken to be for this one.
function followEndpoint(address) {
  const field = keyField();
  if (!field) return;
  const origin = originOf(address);
  const keyOrigin = field.getAttribute('data-tgl-key-origin') || '';
  if (keyOrigin === origin) return;
  if (keyOrigin === '' && field.value.trim() !== '' && origin) {
    setKeyOrigin(field, origin);
    return;
  }
  field.value = '';
  setKeyOrigin(field, origin);
}

export async function onRefreshModels() {
  const endpoint = fieldValue('tgl-ai-endpoint');
  const providerKey = byId('tgl-ai-provider')?.value || 'custom';
  const apiKey = keyFor(getModelsUrl(endpoint));
  const typed = keyField() ? keyField().value.trim() : '';
  keyStatus(typed && !apiKey ? withheldText(endpoint) : '');
  const run = nextDiscovery();
  const abort = new AbortController();
  discoveryAbort = abort;
  const limit = setTimeout(() => abort.abort(), DISCOVERY_LIMIT_MS);
  setStatus(byId('tgl-ai-model-status'), t('ai.settings.fetchingModels'), GREY);
  const names = await fetchAvailableModels(endpoint, providerKey, apiKey, abort.signal);
  clearTimeout(limit);
  if (run !== discoveryRun) return;
  discoveryAbort = null;
  populateModelSelect(names, chosenModel(), providerKey);
  const status = byId('tgl-ai-model-status');
  if (names.length > 0) setStatus(status, plural('ai.settings.modelsFound', names.length), GOOD);
  else setStatus(status, t('ai.settings.noModelsFound'), GREY);
}

// ---- Test connection: one models request, its outcome in words -------------

function originText(url) {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

// What one models request came to; outcome is { status, names } for an
// answer, { error } for none.
export function connectionText(url, outcome) {
  const origin = originText(url);
  if ('error' in outcome) {
    return outcome.error && outcome.error.name === 'AbortError'
      ? [t('ai.settings.test.noAnswer', { origin, seconds: DISCOVERY_LIMIT_MS / 1000 }), BAD]
      : [t('ai.settings.test.unreachable', { origin }), BAD];
  }
  const { status, names } = outcome;
  if (status === 401 || status === 403) return [t('ai.settings.test.keyRefused', { origin, status }), BAD];
  if (status < 200 || status > 299) return [t('ai.settings.test.httpError', { origin, status }), BAD];
  if (!names.length) return [t('ai.settings.test.noModels', { origin }), GREY];
  return [plural('ai.settings.test.models', names.length, { origin }), GOOD];
}

async function onTestConnection() {
  const status = byId('tgl-ai-test-status');
  const endpoint = fieldValue('tgl-ai-endpoint');
  const url = getModelsUrl(endpoint);
  if (!url) {
    setStatus(status, t('ai.settings.test.noEndpoint'), BAD);
    return;
  }
  const apiKey = keyFor(url);
  const headers = apiKey ? { Authorization: 'Bearer ' + apiKey } : {};
  const abort = new AbortController();
  const limit = setTimeout(() => abort.abort(), DISCOVERY_LIMIT_MS);
  setStatus(status, t('ai.settings.test.testing'), GREY);
  let outcome;
  try {
    const res = await fetch(url, { headers, signal: abort.signal, cache: 'no-store' });
    const body = res.ok ? await res.json().catch(() => null) : null;
    outcome = { status: res.status, names: modelNamesFrom(body) };
  } catch (error) {
    outcome = { error };
  }
  clearTimeout(limit);
  // The form may have been drawn again meanwhile: its new line stays as it is.
  if (byId('tgl-ai-test-status') !== status || fieldValue('tgl-ai-endpoint') !== endpoint) return;
  setStatus(status, ...connectionText(url, outcome));
}

// ---- A local runtime first ------------------------------------------------

// With nothing saved yet, a local Ollama the shell finds is chosen before any
// cloud provider; a form the user has changed meanwhile is left alone.
async function preferLocal() {
  const note = byId('tgl-ai-local-note');
  const select = byId('tgl-ai-provider');
  let found = null;
  try {
    found = await localOllama();
  } catch {
    found = null;
  }
  if (!note || byId('tgl-ai-local-note') !== note || byId('tgl-ai-provider') !== select || select.value !== 'openai') return;
  if (!found) {
    setStatus(note, t('ai.settings.local.noneShell'), GREY);
    return;
  }
  select.value = 'ollama';
  applyProviderPreset('ollama');
  setStatus(note, t('ai.settings.local.found'), GOOD);
}

// A server that runs is used even when its command-line tool is not found:
// its models then come from the server itself.
export async function shellDetectLocal(endpoint = providerPresets.ollama.endpoint) {
  if (!isDesktopShell()) throw undefined;
  return detectAndList(endpoint);
}

// What the local-Ollama button's status says once the shell has answered:
// outcome is { names } or { error } (a rejection's reason, perhaps none).
function shellDetectDone(run, outcome) {
  const btn = byId('tgl-ai-shell-detect');
  const status = byId('tgl-ai-shell-status');
  if (btn) btn.disabled = false;
  if (!status) return;
  if (run !== discoveryRun) {
    setStatus(status, '', GREY);
  } else if ('error' in outcome) {
    const { error } = outcome;
    const message = error instanceof Error && error.message ? error.message : t('ai.settings.ollama.unreachable');
    setStatus(status, message, BAD);
  } else if (outcome.names.length > 0) {
    const { names } = outcome;
    setStatus(status, plural('ai.settings.ollama.found', names.length, { names: names.join(', ') }), GOOD);
    populateModelSelect(names, byId('tgl-ai-model')?.value || '', 'ollama');
  } else {
    status.innerHTML = tHtml('ai.settings.ollama.noModels', {
      link: `<a id="tgl-ai-pull-link" href="#">${esc(t('ai.settings.ollama.pull'))}</a>`,
    });
    status.dataset.tglTone = BAD;
  }
}

async function onShellDetect() {
  const btn = byId('tgl-ai-shell-detect');
  const status = byId('tgl-ai-shell-status');
  if (!btn || !status) return;
  btn.disabled = true;
  setStatus(status, t('ai.settings.ollama.checking'), GREY);
  const run = nextDiscovery();
  let outcome;
  try {
    outcome = { names: await shellDetectLocal() };
  } catch (error) {
    outcome = { error };
  }
  shellDetectDone(run, outcome);
}

function setEndpointReadOnly(field, readOnly) {
  field.readOnly = readOnly;
  field.classList.toggle(FIXED_ENDPOINT, readOnly);
}

function applyProviderPreset(key) {
  const preset = presetFor(key);
  const isCustom = preset === providerPresets.custom;
  const endpoint = byId('tgl-ai-endpoint');
  if (endpoint) {
    endpoint.value = preset.endpoint;
    setEndpointReadOnly(endpoint, !isCustom);
  }
  followEndpoint(preset.endpoint);
  const keyRow = byId('tgl-ai-key-row');
  if (keyRow) keyRow.hidden = !preset.needsKey;
  const keyField = byId('tgl-ai-key');
  if (keyField && !preset.needsKey) keyField.value = '';
  const shellRow = byId('tgl-ai-shell-row');
  if (shellRow) {
    const show = key === 'ollama' && isDesktopShell();
    shellRow.hidden = !show;
    if (show) setStatus(byId('tgl-ai-shell-status'), '', GREY);
  }
  if (isCustom) resetModelSelect();
  else setTimeout(onRefreshModels, 0);
}

// The label names the row's first control, so a screen reader hears it there.
function row(label, control, attrs = '') {
  const target = /\bid="([^"]+)"/.exec(control);
  const forId = target ? ` for="${target[1]}"` : '';
  return `<div class="tgl-ai-form-row"${attrs}><label class="tgl-ai-form-label"${forId}>${label}</label>${control}</div>`;
}

function checkbox(id, label, checked) {
  return `<label class="tgl-ai-check"><input type="checkbox" id="${id}"${checked ? ' checked' : ''}> ${label}</label>`;
}

// ---- What the user has typed, kept through a redraw ------------------------
// A redraw of the view on screen (a language or period change) draws the form
// from the saved record; what the user changed and has not saved yet is put
// back, so it is not lost to a change of language.

const CHECKS = ['tgl-ai-voice-input', 'tgl-ai-voice-output', 'tgl-ai-auto-speak'];

function formState() {
  const provider = byId('tgl-ai-provider');
  const model = byId('tgl-ai-model');
  const key = keyField();
  if (!provider || !model || !key) return null;
  return {
    provider: provider.value,
    endpoint: byId('tgl-ai-endpoint')?.value ?? '',
    key: key.value,
    keyOrigin: key.getAttribute('data-tgl-key-origin') || '',
    models: [...model.options].map((o) => o.value).filter((v) => v !== '' && v !== CUSTOM_MODEL),
    model: model.value,
    custom: byId('tgl-ai-model-custom')?.value ?? '',
    checks: CHECKS.map((id) => Boolean(byId(id)?.checked)),
    voiceLang: byId('tgl-ai-voice-lang')?.value ?? '',
    speed: byId('tgl-ai-voice-speed')?.value ?? '',
  };
}

// The fields the user edits, to tell a changed form from one as drawn.
const edited = (a, b) => ['provider', 'endpoint', 'key', 'model', 'custom', 'voiceLang', 'speed']
  .some((k) => a[k] !== b[k]) || a.checks.some((c, i) => c !== b.checks[i]);

function restoreForm(saved) {
  const provider = byId('tgl-ai-provider');
  if (![...provider.options].some((o) => o.value === saved.provider)) return;
  provider.value = saved.provider;
  const preset = presetFor(saved.provider);
  const endpoint = byId('tgl-ai-endpoint');
  endpoint.value = saved.endpoint;
  setEndpointReadOnly(endpoint, preset !== providerPresets.custom);
  byId('tgl-ai-key-row').hidden = !preset.needsKey;
  keyField().value = saved.key;
  setKeyOrigin(keyField(), saved.keyOrigin);
  const shellRow = byId('tgl-ai-shell-row');
  if (shellRow) shellRow.hidden = saved.provider !== 'ollama';
  populateModelSelect(saved.models, saved.model, saved.provider);
  byId('tgl-ai-model').value = saved.model;
  showCustomRowFor(byId('tgl-ai-model'));
  byId('tgl-ai-model-custom').value = saved.custom;
  CHECKS.forEach((id, i) => { byId(id).checked = saved.checks[i]; });
  if ([...byId('tgl-ai-voice-lang').options].some((o) => o.value === saved.voiceLang)) byId('tgl-ai-voice-lang').value = saved.voiceLang;
  byId('tgl-ai-voice-speed').value = saved.speed;
  byId('tgl-ai-speed-val').textContent = byId('tgl-ai-voice-speed').value;
}

// The form as the last drawing drew it, before the user changed anything.
let drawnForm = null;

// opened: the user opened the view; false for a redraw of the
// view already shown.
export function renderAiSettings(container, { opened, painted }) {
  const before = opened ? null : formState();
  const typed = before && drawnForm && edited(before, drawnForm) ? before : null;
  const rec = state.aiProvider || {};
  const endpoint = rec.endpoint || OPENAI_ENDPOINT;
  const model = rec.model || '';
  const inferred = inferProvider(endpoint);
  const preset = presetFor(inferred);
  const inShell = isDesktopShell();
  const isCustom = inferred === 'custom';
  // Nothing saved yet: the form offers a local runtime first.
  const fresh = !rec.endpoint;

  const providerOptions = Object.entries(providerPresets)
    .filter(([, p]) => inShell || !p.shellOnly)
    .map(([key, p]) => `<option value="${key}"${key === inferred ? ' selected' : ''}>${esc(presetLabel(key, p))}</option>`)
    .join('');
  const modelOpts = `<option value="">${esc(t('ai.settings.selectModel'))}</option>`
    + (model ? `<option value="${esc(model)}" selected>${esc(model)}</option>` : '')
    + `<option value="${CUSTOM_MODEL}">${esc(t('ai.settings.customModelOption'))}</option>`;
  const voiceLang = rec.voiceLang || voiceLangFor(currentLanguage());
  const langOptions = VOICE_LANGS
    .map(([tag, key]) => `<option value="${tag}"${voiceLang === tag ? ' selected' : ''}>${esc(t(key))}</option>`)
    .join('');
  const speed = rec.voiceSpeed ? rec.voiceSpeed : '1.0';

  const shellRow = inShell
    ? `<div class="tgl-ai-form-row" id="tgl-ai-shell-row"${inferred === 'ollama' ? '' : ' hidden'}>`
      + `<button type="button" id="tgl-ai-shell-detect" class="tgl-btn tgl-btn-ghost">${esc(t('ai.settings.findOllama'))}</button>`
      + '<span id="tgl-ai-shell-status" class="tgl-ai-status"></span></div>'
    : '';

  const L = (key) => esc(t(key));
  container.innerHTML = `
<div class="tgl-ai-settings">
  <h2>${L('ai.settings.title')}</h2>
  <p class="tgl-ai-note">${L('ai.settings.intro')}</p>
  <div class="tgl-card">
    <div class="tgl-card-header">${L('ai.settings.providerCard')}</div>
    <div class="tgl-ai-card-body">
      ${row(L('ai.settings.provider'), `<select id="tgl-ai-provider">${providerOptions}</select>`
        + `<div id="tgl-ai-local-note" class="tgl-ai-status" role="status"${fresh ? '' : ' hidden'}>${fresh && !inShell ? L('ai.settings.local.noneBrowser') : ''}</div>`)}
      ${row(L('ai.settings.endpoint'), `<input type="url" id="tgl-ai-endpoint" value="${esc(endpoint)}" placeholder="${esc(OPENAI_ENDPOINT)}"${isCustom ? '' : ` class="${FIXED_ENDPOINT}" readonly`}>`)}
      ${row(L('ai.settings.key'), `<input type="password" id="tgl-ai-key" value="${esc(sendableKey(rec))}" data-tgl-key-origin="${esc(originOf(endpoint))}" placeholder="${L('ai.settings.keyPlaceholder')}" autocomplete="off">`
        + `<div id="tgl-ai-key-status" class="tgl-ai-status" role="status">${keyWithheld(rec) ? esc(withheldText(endpoint)) : ''}</div>`, ` id="tgl-ai-key-row"${preset.needsKey ? '' : ' hidden'}`)}
      ${row(L('ai.settings.model'), `<div class="tgl-ai-model-line"><select id="tgl-ai-model">${modelOpts}</select>`
        + `<button type="button" id="tgl-ai-refresh-models" class="tgl-btn tgl-btn-ghost">\u21bb ${L('ai.settings.refresh')}</button>`
        + `<button type="button" id="tgl-ai-test-connection" class="tgl-btn tgl-btn-ghost">${L('ai.settings.testConnection')}</button></div>`
        + '<div id="tgl-ai-model-status" class="tgl-ai-status"></div>'
        + '<div id="tgl-ai-test-status" class="tgl-ai-status" role="status"></div>')}
      ${row(L('ai.settings.customModel'), `<input type="text" id="tgl-ai-model-custom" placeholder="${esc(t('ai.settings.customModelExample', { model: preset.defaultModel || 'gpt-4o-mini' }))}">`, ' id="tgl-ai-model-custom-row" hidden')}
      ${shellRow}
      <div class="tgl-ai-voice">
        <h3>${L('ai.settings.voice.title')}</h3>
        ${checkbox('tgl-ai-voice-input', L('ai.settings.voice.input'), rec.voiceInput)}
        ${checkbox('tgl-ai-voice-output', L('ai.settings.voice.output'), rec.voiceOutput)}
        ${checkbox('tgl-ai-auto-speak', L('ai.settings.voice.autoSpeak'), rec.autoSpeak)}
        ${row(L('ai.settings.voice.language'), `<select id="tgl-ai-voice-lang">${langOptions}</select>`)}
        ${row(tHtml('ai.settings.voice.speed', { speed: `<span id="tgl-ai-speed-val">${esc(String(speed))}</span>` }), `<input type="range" id="tgl-ai-voice-speed" min="0.5" max="2.0" step="0.1" value="${esc(String(speed))}">`)}
      </div>
      <div class="tgl-ai-actions">
        <button type="button" id="tgl-ai-save" class="tgl-btn tgl-btn-primary">${L('ai.settings.save')}</button>
        <button type="button" id="tgl-ai-clear" class="tgl-btn tgl-btn-ghost">${L('ai.settings.clear')}</button>
      </div>
    </div>
  </div>
</div>`;

  // A discovery still out belongs to the form just replaced.
  nextDiscovery();
  drawnForm = formState();
  if (typed) restoreForm(typed);
  painted();
  // In the shell, finding a local Ollama's models starts its server: that is
  // for the user opening the view or asking, never for a redraw.
  const shown = typed ? typed.provider : inferred;
  const startsLocal = inShell && shown === 'ollama';
  if (shown !== 'custom' && (opened || !startsLocal)) setTimeout(onRefreshModels, 0);
  if (fresh && inShell && opened) preferLocal();
}

async function onSave(btn) {
  const endpoint = fieldValue('tgl-ai-endpoint');
  const model = chosenModel();
  if (!endpoint || !model) return;
  const { key: apiKey, origin: keyOrigin, dropped } = keyToSave(endpoint);
  if (dropped) {
    keyField().value = '';
    setKeyOrigin(keyField(), originOf(endpoint));
  }
  keyStatus(dropped ? withheldText(endpoint) : '');
  const checked = (id) => Boolean(byId(id)?.checked);
  const lang = byId('tgl-ai-voice-lang');
  const speed = byId('tgl-ai-voice-speed');
  const record = {
    endpoint,
    apiKey,
    model,
    voiceInput: checked('tgl-ai-voice-input'),
    voiceOutput: checked('tgl-ai-voice-output'),
    voiceLang: lang ? lang.value : voiceLangFor(currentLanguage()),
    voiceSpeed: speed ? parseFloat(speed.value) : 1.0,
    autoSpeak: checked('tgl-ai-auto-speak'),
    tglKeyOrigin: keyOrigin,
  };
  try {
    await saveAiProvider(record);
  } catch {
    // The record stays in memory; the button keeps its text so nothing claims a save.
    return;
  }
  btn.textContent = t('ai.settings.saved');
  setTimeout(() => { btn.textContent = t('ai.settings.save'); }, 2000);
}

function onClear() {
  forgetAiProvider();
  const provider = byId('tgl-ai-provider');
  if (provider) provider.value = 'openai';
  const endpoint = byId('tgl-ai-endpoint');
  if (endpoint) {
    endpoint.value = OPENAI_ENDPOINT;
    setEndpointReadOnly(endpoint, true);
  }
  resetModelSelect();
  const select = byId('tgl-ai-model');
  if (select) select.value = '';
  const custom = byId('tgl-ai-model-custom');
  if (custom) custom.value = '';
  const key = byId('tgl-ai-key');
  if (key) key.value = '';
  keyStatus('');
  const keyRow = byId('tgl-ai-key-row');
  if (keyRow) keyRow.hidden = false;
  const shellRow = byId('tgl-ai-shell-row');
  if (shellRow) shellRow.hidden = true;
  setStatus(byId('tgl-ai-shell-status'), '', GREY);
  for (const id of ['tgl-ai-voice-input', 'tgl-ai-voice-output', 'tgl-ai-auto-speak']) {
    const box = byId(id);
    if (box) box.checked = false;
  }
  const speed = byId('tgl-ai-voice-speed');
  if (speed) {
    speed.value = '1.0';
    const val = byId('tgl-ai-speed-val');
    if (val) val.textContent = speed.value;
  }
}

let bound = false;

export function bindAiSettings() {
  if (bound) return;
  bound = true;
  document.addEventListener('input', (e) => {
    if (e.target?.id === 'tgl-ai-key') setKeyOrigin(e.target, originOf(fieldValue('tgl-ai-endpoint')));
    if (e.target?.id !== 'tgl-ai-voice-speed') return;
    const val = byId('tgl-ai-speed-val');
    if (val) val.textContent = e.target.value;
  });
  document.addEventListener('change', (e) => {
    const id = e.target?.id;
    if (id === 'tgl-ai-provider') applyProviderPreset(e.target.value);
    else if (id === 'tgl-ai-endpoint') followEndpoint(e.target.value.trim());
    else if (id === 'tgl-ai-model') showCustomRowFor(e.target);
  });
  document.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target.closest('button') : null;
    if (!target) return;
    if (target.id === 'tgl-ai-shell-detect') onShellDetect();
    else if (target.id === 'tgl-ai-refresh-models') onRefreshModels();
    else if (target.id === 'tgl-ai-test-connection') onTestConnection();
    else if (target.id === 'tgl-ai-save') onSave(target);
    else if (target.id === 'tgl-ai-clear') onClear();
  });
}
