// The AI chat view: its markup and the binding of one drawing (snapshot
// panel, quick questions, history, input and send). The session (history,
// digest, provider) and voice live in their own modules.
import { state, storeRemove } from '../state.js';
import { esc } from '../format.js';
import { t, tHtml, plural, currentLanguage } from '../i18n.js';
import { numberStyleFor } from './figures.js';
import { destroyCharts } from '../charts.js';
import { requestView, requestRedraw } from '../view-requests.js';
import { addAiMessage, extractChartBlocks } from './messages.js';
import { verifyAnswer, buildSources, whereBadge } from './sources.js';
import { whereAsked } from './provider-answer.js';
import { SMALL_MODEL, localOllama, startAndList, pullModel, saveLocalProvider } from './local.js';
import { isDesktopShell } from '../platform.js';
import { shellFailureText } from '../shell-failures.js';
import { setCssVar } from '../dom.js';
import { keyWithheld, withheldText } from './key-origin.js';
import {
  getChatHistoryKey, loadChatHistory, showDrawing, recordMessage, askProvider, loadSnapshotItems,
} from './session.js';
import {
  placeholder, recognitionCtor, canSpeak, createSpeaker, listenForReadRequests, createDictation,
} from './voice.js';

// Each quick question's chip and the question it sends, in the user's language.
// i18n-keys: ai.chat.quick.overviewLabel ai.chat.quick.overviewQuestion ai.chat.quick.topPagesLabel
// i18n-keys: ai.chat.quick.topPagesQuestion ai.chat.quick.browsersLabel ai.chat.quick.browsersQuestion
// i18n-keys: ai.chat.quick.referrersLabel ai.chat.quick.referrersQuestion ai.chat.quick.pageviewsChartLabel
// i18n-keys: ai.chat.quick.pageviewsChartQuestion ai.chat.quick.bounceRateLabel ai.chat.quick.bounceRateQuestion
const QUICK_QUESTIONS = ['overview', 'topPages', 'browsers', 'referrers', 'pageviewsChart', 'bounceRate'];

// A question put into the input when the view is next drawn (an alert's
// "Ask the assistant"); the user sends it.
let offered = '';

export function offerQuestion(question) {
  offered = typeof question === 'string' ? question : '';
}

const INPUT_MAX_PX = 120;
const FOCUS_DELAY_MS = 200;

function headerMarkup(rec, configured) {
  const model = configured
    ? `<div class="tgl-ai-chat-model tgl-ai-chat-model--set">${esc(t('ai.chat.model', { model: rec.model || t('ai.chat.noModel') }))}</div>`
    : `<div class="tgl-ai-chat-model tgl-ai-chat-model--none">${esc(t('ai.chat.noProvider'))}</div>`;
  const settingsLink = configured ? `<a href="#" data-view="ai-settings" class="tgl-ai-settings-link">${esc(t('ai.chat.settingsLink'))}</a>` : '';
  // Where every question goes, always in sight.
  const badge = configured
    ? `<span id="tgl-ai-where" class="tgl-ai-where${whereAsked(rec.endpoint).local ? ' tgl-ai-where--local' : ''}">${esc(whereBadge(rec.endpoint))}</span>`
    : '';
  // A saved key that belongs to another origin is not sent; say so before
  // the first question.
  const keyNote = configured && keyWithheld(rec)
    ? `<p id="tgl-ai-key-note" class="tgl-ai-key-note" role="status">${esc(withheldText(rec.endpoint))}</p>` : '';
  const notice = configured ? keyNote : `
  <div class="tgl-ai-notice"><strong>${esc(t('ai.chat.notice.title'))}</strong> ${tHtml('ai.chat.notice.text', {
    link: `<a href="#" data-view="ai-settings">${esc(t('ai.chat.notice.link'))}</a>`,
  })}
    <div id="tgl-ai-local" class="tgl-ai-local" hidden>
      <button type="button" id="tgl-ai-use-local" class="tgl-btn tgl-btn-primary">${esc(t('ai.chat.useLocal'))}</button>
      <span id="tgl-ai-local-status" class="tgl-ai-status"></span>
    </div></div>`;
  return `
  <div class="tgl-ai-chat-header">
    <div><h2>${esc(t('ai.chat.title'))}${badge}</h2>${model}</div>
    <div class="tgl-ai-chat-tools">
      <button type="button" id="tgl-ai-clear-chat" class="tgl-btn tgl-btn-ghost" title="${esc(t('ai.chat.clearTitle'))}">${esc(t('ai.chat.clear'))}</button>
      ${settingsLink}
    </div>
  </div>${notice}`;
}

function quickQuestionsMarkup(configured) {
  if (!configured) return '';
  return `<div id="tgl-ai-quick-actions" class="tgl-ai-quick"><span class="tgl-ai-quick-label">${esc(t('ai.chat.ask'))}</span>${QUICK_QUESTIONS
    .map((id) => `<button type="button" class="tgl-ai-chip" data-q="${esc(t(`ai.chat.quick.${id}Question`))}">${esc(t(`ai.chat.quick.${id}Label`))}</button>`).join('')}</div>`;
}

function inputRowMarkup(rec, configured, canListen, speaks) {
  const mic = rec.voiceInput && canListen
    ? `<button type="button" id="tgl-ai-mic" class="tgl-ai-mic" title="${esc(t('ai.chat.mic'))}">\u{1F3A4}</button>` : '';
  const stop = rec.voiceOutput && speaks
    ? `<button type="button" id="tgl-ai-stop-speech" class="tgl-ai-stop" hidden>\u{1F50A} ${esc(t('ai.chat.stopSpeech'))}</button>` : '';
  return `
  <div class="tgl-ai-input-row">
    ${mic}
    <textarea id="tgl-ai-input" class="tgl-ai-input" rows="1" placeholder="${esc(configured ? placeholder() : t('ai.chat.placeholderUnconfigured'))}"${configured ? '' : ' disabled'}></textarea>
    <button type="button" id="tgl-ai-send" class="tgl-btn tgl-btn-primary"${configured ? '' : ' disabled'}>${esc(t('ai.chat.send'))}</button>
  </div>
  <div class="tgl-ai-status-row">
    ${stop}<span id="tgl-ai-voice-status" class="tgl-ai-voice-status"></span>
    <span id="tgl-ai-msg-count" class="tgl-ai-msg-count"></span>
  </div>`;
}

function viewMarkup(rec, configured, canListen, speaks) {
  const emptyNote = configured ? '' : `<div class="tgl-ai-empty">${esc(t('ai.chat.empty'))}</div>`;
  return `
<div class="tgl-ai-chat">${headerMarkup(rec, configured)}
  <div id="tgl-ai-insights-wrap" class="tgl-ai-insights-wrap">
    <button type="button" id="tgl-ai-toggle-insights" class="tgl-ai-insights-toggle"><span id="tgl-ai-insights-chevron">\u25bc</span> ${esc(t('ai.chat.snapshot'))}</button>
    <div id="tgl-ai-insights" class="tgl-ai-insights"><span class="tgl-ai-snap-loading">${esc(t('ai.chat.snapshotLoading'))}</span></div>
  </div>
  ${quickQuestionsMarkup(configured)}
  <div id="tgl-ai-messages" class="tgl-ai-messages">${emptyNote}</div>
  <div id="tgl-ai-typing" class="tgl-ai-typing" hidden>
    <span class="tgl-ai-dot"></span><span class="tgl-ai-dot"></span><span class="tgl-ai-dot"></span>
    <span class="tgl-ai-typing-text">${esc(t('ai.chat.thinking'))}</span>
  </div>${inputRowMarkup(rec, configured, canListen, speaks)}
</div>`;
}

function loadSnapshot(ctx, panel) {
  loadSnapshotItems(ctx.site, ctx.range.period).then((items) => {
    panel.innerHTML = items.length
      ? items.map((it) => `<span class="tgl-ai-snap-item">${it}</span>`).join('')
      : `<span class="tgl-ai-snap-empty">${esc(t('ai.chat.snapshotEmpty'))}</span>`;
  }, () => {
    panel.innerHTML = `<span class="tgl-ai-snap-empty">${esc(t('ai.chat.snapshotFailed'))}</span>`;
  });
}

function bindSettingsLinks(container) {
  for (const link of container.querySelectorAll('a[data-view="ai-settings"]')) {
    link.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      requestView('ai-settings');
    });
  }
}

function bindSnapshot(ctx, q) {
  const panel = q('tgl-ai-insights');
  q('tgl-ai-toggle-insights').addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    q('tgl-ai-insights-chevron').textContent = panel.hidden ? '\u25b6' : '\u25bc';
  });
  loadSnapshot(ctx, panel);
}

// One drawing's history on screen, with its message count.
function openDrawing(q, configured) {
  const list = q('tgl-ai-messages');
  const countEl = q('tgl-ai-msg-count');
  const drawing = { key: getChatHistoryKey(), history: loadChatHistory() };
  drawing.updateCount = () => {
    const n = drawing.history.length;
    countEl.textContent = plural('ai.chat.messages', n);
  };
  drawing.onMessage = (message) => {
    if (list.isConnected) addAiMessage(message.role, message.text, false, message.sources, message.cut);
    drawing.updateCount();
  };
  drawing.clear = () => {
    storeRemove(drawing.key);
    drawing.history = [];
    destroyCharts();
    list.innerHTML = '';
    addAiMessage('ai', t('ai.chat.cleared'), false);
    drawing.updateCount();
  };
  showDrawing(drawing);
  if (drawing.history.length) {
    for (const m of drawing.history) addAiMessage(m.role, m.text, true, m.sources, m.cut);
  } else if (configured) {
    addAiMessage('ai', t('ai.chat.greeting'), false);
  }
  drawing.updateCount();
  return drawing;
}

// Stores and shows a provider's answer with what it was built from. The
// answer was paid for: a check of its figures that fails leaves it shown and
// stored, marked as not checked, never lost.
// numbers: how the answer writes numbers, by the language it was asked in.
export function recordAnswer(key, answer, { question, period, endpoint, numbers = 'point' }, verify = verifyAnswer) {
  const message = { role: 'ai', text: answer.text };
  // The provider sent more than an answer may hold (provider-answer.js).
  if (answer.cut) message.cut = true;
  if (answer.answered) {
    let unverified = null;
    try {
      unverified = verify(answer.text, extractChartBlocks(answer.text).charts, answer.digest, question, numbers);
    } catch {
      // Shown below as not checked.
    }
    try {
      message.sources = buildSources({ digest: answer.digest, period, endpoint, unverified, numbers });
    } catch {
      delete message.sources;
    }
  }
  recordMessage(key, message);
  return message;
}

// The input row of a configured chat: typing, sending, quick questions, voice.
function bindComposer(ctx, q, drawing, typed) {
  const container = ctx.container;
  const list = q('tgl-ai-messages');
  const input = q('tgl-ai-input');
  const sendBtn = q('tgl-ai-send');
  const typing = q('tgl-ai-typing');
  const voiceStatus = q('tgl-ai-voice-status');
  const setStatus = (text) => { if (voiceStatus) voiceStatus.textContent = text; };
  const autoResize = () => {
    // Measured at its natural height first, so the field shrinks as text goes.
    setCssVar(input, '--tgl-input-h', 'auto');
    setCssVar(input, '--tgl-input-h', Math.min(input.scrollHeight, INPUT_MAX_PX) + 'px');
  };
  const setBusy = (busy) => {
    typing.hidden = !busy;
    if (busy) list.scrollTop = list.scrollHeight;
    // The style sheet dims the disabled button.
    sendBtn.disabled = busy;
  };
  const speaker = createSpeaker({ stopBtn: q('tgl-ai-stop-speech'), setStatus });
  const dictation = createDictation({ input, micBtn: q('tgl-ai-mic'), setStatus, autoResize, send: () => doSend() });

  async function doSend() {
    const question = input.value.trim().replace(/\uFEFF/g, '');
    if (!question) return;
    // An answer to an unfinished transcript is not read aloud.
    const wasTranscript = dictation.takeInterim();
    input.value = '';
    setCssVar(input, '--tgl-input-h', '');
    const key = drawing.key;
    const site = ctx.site;
    const { period, from, to, compare } = ctx.range;
    const provider = { ...state.aiProvider };
    // The model is asked to answer in this language, and writes its numbers so.
    const language = currentLanguage();
    const numbers = numberStyleFor(language);
    recordMessage(key, { role: 'user', text: question });
    setBusy(true);
    const speak = Boolean(provider.autoSpeak) && !wasTranscript;
    const range = { dateFrom: from, dateTo: to, compare };
    const siteId = ctx.site.id;
    let answer;
    try {
      answer = await askProvider(site, period, provider, question, range, siteId, language);
    } catch (err) {
      setBusy(false);
      // A time limit or size ceiling missed says so; anything else is the connection.
      recordMessage(key, { role: 'ai', text: err && err.plain ? err.message : t('ai.chat.connectionError') });
      return;
    }
    setBusy(false);
    recordAnswer(key, answer, { question, period, endpoint: provider.endpoint, numbers });
    if (speak) speaker.speak(answer.text);
  }

  input.addEventListener('input', autoResize);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      doSend();
    }
  });
  sendBtn.addEventListener('click', doSend);
  for (const chip of container.querySelectorAll('.tgl-ai-chip')) {
    chip.addEventListener('click', () => {
      input.value = chip.getAttribute('data-q');
      autoResize();
      doSend();
    });
  }
  listenForReadRequests(speaker.speak);
  if (offered || typed) {
    input.value = offered || typed;
    offered = '';
    autoResize();
  }
  setTimeout(() => input.focus(), FOCUS_DELAY_MS);
}

// ---- A local model, in the desktop program ------------------------------

function localStatus(q, text) {
  const status = q('tgl-ai-local-status');
  if (status) status.textContent = text;
}

async function adoptModel(q, model) {
  localStatus(q, t('ai.chat.local.saving'));
  await saveLocalProvider(model);
  requestRedraw('ai-chat');
}

// No model installed yet: offer a small one, downloaded with progress.
function offerDownload(q) {
  const box = q('tgl-ai-local');
  localStatus(q, t('ai.chat.local.noModel'));
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.id = 'tgl-ai-pull-small';
  btn.className = 'tgl-btn tgl-btn-ghost';
  btn.textContent = t('ai.chat.local.download', { model: SMALL_MODEL.name });
  box.appendChild(btn);
  btn.addEventListener('click', async () => {
    btn.disabled = true;
    const bar = document.createElement('progress');
    bar.id = 'tgl-ai-pull-progress';
    bar.max = 1;
    box.appendChild(bar);
    try {
      await pullModel(SMALL_MODEL.name, (share, what) => {
        if (share === null) bar.removeAttribute('value');
        else bar.value = share;
        localStatus(q, share === null
          ? t('ai.chat.local.downloading', { model: SMALL_MODEL.name, what })
          : t('ai.chat.local.downloadingShare', { model: SMALL_MODEL.name, what, percent: Math.round(share * 100) }));
      });
      await adoptModel(q, SMALL_MODEL.name);
    } catch (err) {
      btn.disabled = false;
      localStatus(q, failureText(err));
    }
  });
}

function failureText(err) {
  if (typeof err === 'string' && err) return shellFailureText(err);
  return err instanceof Error && err.message ? err.message : t('ai.chat.local.unreachable');
}

async function useLocalModel(q) {
  const btn = q('tgl-ai-use-local');
  btn.disabled = true;
  localStatus(q, t('ai.chat.local.starting'));
  try {
    const status = await localOllama();
    if (!status) throw new Error(t('ai.chat.local.notInstalled'));
    const names = await startAndList(status);
    if (names.length) await adoptModel(q, names[0]);
    else offerDownload(q);
  } catch (err) {
    btn.disabled = false;
    localStatus(q, failureText(err));
  }
}

// Offers the button only when this computer has an Ollama to use.
function offerLocalModel(q) {
  const box = q('tgl-ai-local');
  if (!box || !isDesktopShell()) return;
  localOllama().then((status) => {
    if (!status || !box.isConnected) return;
    box.hidden = false;
    q('tgl-ai-use-local').addEventListener('click', () => useLocalModel(q));
  }, () => {});
}

export function renderAiChat(container, ctx) {
  // A question half typed stays through a redraw (a language or period change).
  const typed = container.querySelector('#tgl-ai-input')?.value || '';
  ctx.painted();
  const rec = state.aiProvider || {};
  const configured = Boolean(state.aiProvider && state.aiProvider.endpoint);
  container.innerHTML = viewMarkup(rec, configured, Boolean(recognitionCtor()), canSpeak());
  const q = (id) => container.querySelector('#' + id);
  bindSettingsLinks(container);
  const drawing = openDrawing(q, configured);
  bindSnapshot(ctx, q);
  if (!configured) {
    offerLocalModel(q);
    return;
  }
  q('tgl-ai-clear-chat').addEventListener('click', () => {
    if (window.confirm(t('ai.chat.clearConfirm'))) drawing.clear();
  });
  bindComposer(ctx, q, drawing, typed);
}
