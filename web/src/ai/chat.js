// The AI chat view: data snapshot, quick questions, the per-site history and
// one question at a time sent with a fresh statistics digest to the provider.
import { state, storeGet, storeSet, storeRemove } from '../state.js';
import { getAuthHeaders, setLoading } from '../api.js';
import { switchView, destroyCharts } from '../router.js';
import { esc, fmt } from '../format.js';
import { addAiMessage } from './messages.js';

export const TOOLS = ['overview', 'pages', 'audience', 'referrers', 'behavior'];
const SNAPSHOT_LIMIT = 5;
const QUESTION_LIMIT = 10;
const HISTORY_LIMIT = 100;
const DEFAULT_MODEL = 'gpt-4o-mini';
const TRANSCRIPT_GREY = 'rgb(136, 136, 136)';

export const SYSTEM_PROMPT = [
  'You are a privacy-first analytics assistant. Answer based ONLY on the provided data. Never invent numbers. Be concise but helpful.',
  '',
  'When a chart would help, output a JSON chart block EXACTLY like this (no extra text inside the block):',
  '```chart',
  '{"type":"bar","labels":["A","B"],"datasets":[{"label":"Views","data":[10,20]}]}',
  '```',
  'Types: bar, line, doughnut. Always include labels and datasets array.',
  '',
  'Format your response using markdown: **bold**, *italic*, `code`, and lists.',
  '',
  'If asked for a specific chart (e.g. "pageviews chart"), generate the chart from the data and include it.',
].join('\n');

export const QUICK_QUESTIONS = [
  ['Traffic overview', 'What is my traffic overview?'],
  ['Top pages', 'Show me my top pages'],
  ['Browsers', 'What browsers do my visitors use?'],
  ['Referrers', 'Where is my traffic coming from?'],
  ['Pageviews chart', 'Show me a chart of daily pageviews'],
  ['Bounce rate', 'What is my bounce rate trend?'],
];

const GREETING = 'Hello! I can analyze your Tallyglass data. Ask me anything \u2014 or pick a quick question above.';
const CLEARED = 'Conversation cleared. How can I help?';
const NO_ANSWER = 'Unable to generate a response. Check your AI provider settings.';
const CONNECTION_ERROR = 'Connection error. Check your AI provider endpoint and network.';
const PLACEHOLDER = 'Ask about your analytics\u2026';

// ---- History -------------------------------------------------------------

export function chatHistoryKeyFor(siteUrl) {
  return 'tgl_chat_' + (siteUrl || 'global').replace(/[^A-Za-z0-9]/g, '_');
}

export function getChatHistoryKey() {
  return chatHistoryKeyFor(state.siteUrl);
}

function readHistory(key) {
  try {
    const parsed = JSON.parse(storeGet(key));
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function writeHistory(key, history) {
  try {
    storeSet(key, JSON.stringify(history.slice(-HISTORY_LIMIT)));
  } catch {
    // Even with the data cache evicted there is no room: the chat goes on unstored.
  }
}

export function loadChatHistory() {
  return readHistory(getChatHistoryKey());
}

export function saveChatHistory(history) {
  writeHistory(getChatHistoryKey(), history);
}

export function clearChatHistory() {
  storeRemove(getChatHistoryKey());
}

// Adds one message to the history stored under key as it is now, so an
// answer that lands after the view was redrawn (or after another question
// was stored) never writes an older copy over newer messages.
export function appendChatMessage(key, message) {
  const history = readHistory(key);
  history.push(message);
  writeHistory(key, history);
}

// ---- Requests ------------------------------------------------------------

function toolRequests(siteUrl, period, limit) {
  const url = siteUrl + '/wp-json/tgl/v1/ai/tool';
  const headers = { ...getAuthHeaders(url), 'Content-Type': 'application/json' };
  return Promise.all(TOOLS.map((tool) => fetch(url, {
    method: 'POST',
    headers,
    body: JSON.stringify({ tool, params: { period, limit } }),
  }).then((res) => res.json())));
}

function usableAnswer(answer) {
  return Boolean(answer && answer.ok === true && answer.data && typeof answer.data === 'object');
}

export function buildDigest(answers) {
  const digest = {};
  answers.forEach((answer, i) => {
    if (!usableAnswer(answer)) return;
    digest[answer.data.tool || TOOLS[i]] = answer.data.data;
  });
  return digest;
}

export function buildProviderRequest(record, digest, question) {
  const headers = { 'Content-Type': 'application/json' };
  if (record.apiKey) headers.Authorization = 'Bearer ' + record.apiKey;
  const body = {
    model: record.model || DEFAULT_MODEL,
    messages: [
      { role: 'system', content: SYSTEM_PROMPT + '\n\nData:\n' + JSON.stringify(digest, null, 2) },
      { role: 'user', content: question },
    ],
    max_tokens: 800,
  };
  return { method: 'POST', headers, body: JSON.stringify(body) };
}

export function answerText(json) {
  const content = json?.choices?.[0]?.message?.content;
  if (typeof content === 'string' && content !== '') return content;
  const message = json?.error?.message;
  if (typeof message === 'string' && message !== '') return message;
  return NO_ANSWER;
}

// ---- Snapshot ------------------------------------------------------------

export function snapshotItems(answers) {
  const items = [];
  answers.forEach((answer, i) => {
    if (!answer || answer.ok === false || !answer.data || answer.data.data == null) return;
    const d = answer.data.data;
    const tool = TOOLS[i];
    // A row that is not a record (null, a bare string) reads as an empty one,
    // so an odd answer leaves its item blank instead of stopping the panel.
    const first = (list) => (list[0] && typeof list[0] === 'object' ? list[0] : {});
    if (tool === 'overview') {
      if (d.pageviews > 0) items.push('<strong>' + fmt(d.pageviews) + '</strong> pageviews');
      // The bounce rate is shown as the site sent it, but escaped: it is
      // still a site value going into markup.
      if (d.sessions > 0) items.push('<strong>' + fmt(d.sessions) + '</strong> sessions, ' + esc(String(d.bounce_rate ?? '')) + '% bounce');
    } else if (tool === 'pages' && Array.isArray(d) && d.length > 0) {
      items.push('Top page: <strong>' + esc(first(d).page) + '</strong> (' + fmt(first(d).views) + ')');
    } else if (tool === 'audience' && Array.isArray(d.browser_labels) && d.browser_labels.length > 0) {
      const top = first(d.browser_labels);
      items.push('Top browser: <strong>' + esc(top.label) + '</strong> (' + fmt(top.count) + ')');
    } else if (tool === 'referrers' && Array.isArray(d) && d.length > 0) {
      items.push('Top referrer: <strong>' + esc(first(d).domain) + '</strong>');
    }
  });
  return items;
}

function loadSnapshot(panel) {
  toolRequests(state.siteUrl, state.period, SNAPSHOT_LIMIT).then((answers) => {
    const items = snapshotItems(answers);
    panel.innerHTML = items.length
      ? items.map((it) => `<span class="tgl-ai-snap-item">${it}</span>`).join('')
      : '<span class="tgl-ai-snap-empty">No data for this period.</span>';
  }, () => {
    panel.innerHTML = '<span class="tgl-ai-snap-empty">Could not load snapshot.</span>';
  });
}

// ---- The view ------------------------------------------------------------

// The drawing that answers `tgl-speak-text` and receives late answers.
let latestDrawing = null;
let speakListener = null;

function recognitionCtor() {
  return window.SpeechRecognition || window.webkitSpeechRecognition || null;
}

function viewMarkup(rec, configured, canListen, canSpeak) {
  const model = configured
    ? `<div class="tgl-ai-chat-model" style="color:#888">Model: ${esc(rec.model || 'No model selected')}</div>`
    : '<div class="tgl-ai-chat-model" style="color:#c0392b">No AI provider configured</div>';
  const settingsLink = configured ? '<a href="#" data-view="ai-settings" class="tgl-ai-settings-link">Settings</a>' : '';
  const notice = configured ? '' : `
  <div class="tgl-ai-notice"><strong>AI provider not configured.</strong> Go to
    <a href="#" data-view="ai-settings">AI Settings</a> to connect OpenAI, Ollama, or another LLM for conversational analytics.</div>`;
  const chips = configured
    ? `<div id="tgl-ai-quick-actions" class="tgl-ai-quick"><span class="tgl-ai-quick-label">Ask:</span>${QUICK_QUESTIONS
      .map(([label, q]) => `<button type="button" class="tgl-ai-chip" data-q="${esc(q)}">${esc(label)}</button>`).join('')}</div>`
    : '';
  const emptyNote = configured ? '' : '<div class="tgl-ai-empty">Configure an AI provider to start chatting with your data.</div>';
  const mic = rec.voiceInput && canListen
    ? '<button type="button" id="tgl-ai-mic" class="tgl-ai-mic" title="Speak your question">\u{1F3A4}</button>' : '';
  const stop = rec.voiceOutput && canSpeak
    ? '<button type="button" id="tgl-ai-stop-speech" class="tgl-ai-stop" hidden>\u{1F50A} Stop</button>' : '';
  return `
<div class="tgl-ai-chat">
  <div class="tgl-ai-chat-header">
    <div><h2>AI Analytics Assistant</h2>${model}</div>
    <div class="tgl-ai-chat-tools">
      <button type="button" id="tgl-ai-clear-chat" class="tgl-btn tgl-btn-ghost" title="Clear conversation">Clear</button>
      ${settingsLink}
    </div>
  </div>${notice}
  <div id="tgl-ai-insights-wrap" class="tgl-ai-insights-wrap">
    <button type="button" id="tgl-ai-toggle-insights" class="tgl-ai-insights-toggle"><span id="tgl-ai-insights-chevron">\u25bc</span> Data Snapshot</button>
    <div id="tgl-ai-insights" class="tgl-ai-insights"><span style="color:#888">Loading snapshot\u2026</span></div>
  </div>
  ${chips}
  <div id="tgl-ai-messages" class="tgl-ai-messages">${emptyNote}</div>
  <div id="tgl-ai-typing" class="tgl-ai-typing" hidden>
    <span class="tgl-ai-dot"></span><span class="tgl-ai-dot"></span><span class="tgl-ai-dot"></span>
    <span class="tgl-ai-typing-text">Thinking\u2026</span>
  </div>
  <div class="tgl-ai-input-row">
    ${mic}
    <textarea id="tgl-ai-input" class="tgl-ai-input" rows="1" placeholder="${configured ? PLACEHOLDER : 'Configure AI Settings first\u2026'}"${configured ? '' : ' disabled'}></textarea>
    <button type="button" id="tgl-ai-send" class="tgl-btn tgl-btn-primary"${configured ? '' : ' disabled'}>Send</button>
  </div>
  <div class="tgl-ai-status-row">
    ${stop}<span id="tgl-ai-voice-status" class="tgl-ai-voice-status"></span>
    <span id="tgl-ai-msg-count" class="tgl-ai-msg-count"></span>
  </div>
</div>`;
}

export function renderAiChat(container) {
  setLoading(false);
  const rec = state.aiProvider || {};
  const configured = Boolean(state.aiProvider && state.aiProvider.endpoint);
  const canListen = Boolean(recognitionCtor());
  const canSpeak = 'speechSynthesis' in window;

  container.innerHTML = viewMarkup(rec, configured, canListen, canSpeak);
  const q = (id) => container.querySelector('#' + id);
  const list = q('tgl-ai-messages');
  const input = q('tgl-ai-input');
  const sendBtn = q('tgl-ai-send');
  const typing = q('tgl-ai-typing');
  const micBtn = q('tgl-ai-mic');
  const stopBtn = q('tgl-ai-stop-speech');
  const voiceStatus = q('tgl-ai-voice-status');
  const countEl = q('tgl-ai-msg-count');

  const drawing = { key: getChatHistoryKey(), history: loadChatHistory(), list, updateMsgCount };
  latestDrawing = drawing;

  function updateMsgCount() {
    const n = drawing.history.length;
    countEl.textContent = n + ' message' + (n === 1 ? '' : 's');
  }

  for (const link of container.querySelectorAll('a[data-view="ai-settings"]')) {
    link.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      switchView('ai-settings');
    });
  }

  if (drawing.history.length) {
    for (const m of drawing.history) addAiMessage(m.role, m.text, true);
  } else if (configured) {
    addAiMessage('ai', GREETING, false);
  }
  updateMsgCount();

  const panel = q('tgl-ai-insights');
  q('tgl-ai-toggle-insights').addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    q('tgl-ai-insights-chevron').textContent = panel.hidden ? '\u25b6' : '\u25bc';
  });
  loadSnapshot(panel);

  if (!configured) return;

  let listening = false;
  let recognizer = null;

  function autoResize() {
    input.style.height = 'auto';
    input.style.height = Math.min(input.scrollHeight, 120) + 'px';
  }

  function showTyping() {
    typing.hidden = false;
    list.scrollTop = list.scrollHeight;
  }

  function hideTyping() {
    typing.hidden = true;
  }

  function setVoiceStatus(text) {
    if (voiceStatus) voiceStatus.textContent = text;
  }

  function speakText(text) {
    const synth = window.speechSynthesis;
    const current = state.aiProvider || {};
    if (!current.voiceOutput || !synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    synth.cancel();
    const plain = String(text).replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
    const utterance = new SpeechSynthesisUtterance(plain);
    utterance.lang = current.voiceLang || 'en-US';
    utterance.rate = current.voiceSpeed || 1.0;
    utterance.onstart = () => {
      if (stopBtn) stopBtn.hidden = false;
      setVoiceStatus('Speaking\u2026');
    };
    utterance.onend = () => {
      if (stopBtn) stopBtn.hidden = true;
      setVoiceStatus('');
    };
    utterance.onerror = () => {
      if (stopBtn) stopBtn.hidden = true;
      setVoiceStatus('Speech error.');
    };
    synth.speak(utterance);
  }

  // Adds a message to the history it belongs to and, when the view now on
  // screen shows that history, to the list and the count.
  function record(key, message) {
    appendChatMessage(key, message);
    const shown = latestDrawing;
    if (!shown || shown.key !== key) return;
    shown.history.push(message);
    if (shown.list.isConnected) addAiMessage(message.role, message.text, false);
    shown.updateMsgCount();
  }

  function enableSend() {
    hideTyping();
    sendBtn.disabled = false;
    sendBtn.style.opacity = '1';
  }

  async function doSend() {
    const question = input.value.trim().replace(/\uFEFF/g, '');
    if (!question) return;
    const wasTranscript = input.style.color === TRANSCRIPT_GREY;
    input.style.color = '';
    input.value = '';
    input.style.height = '';

    const key = drawing.key;
    const siteUrl = state.siteUrl;
    const period = state.period;
    const provider = { ...state.aiProvider };
    record(key, { role: 'user', text: question });

    sendBtn.disabled = true;
    sendBtn.style.opacity = '0.6';
    showTyping();
    const speak = Boolean(provider.autoSpeak) && !wasTranscript;

    try {
      const digest = buildDigest(await toolRequests(siteUrl, period, QUESTION_LIMIT));
      const res = await fetch(provider.endpoint, buildProviderRequest(provider, digest, question));
      const text = answerText(await res.json());
      enableSend();
      record(key, { role: 'ai', text });
      if (speak) speakText(text);
    } catch {
      enableSend();
      record(key, { role: 'ai', text: CONNECTION_ERROR });
    }
  }

  function resetMic() {
    input.style.color = '';
    if (micBtn) {
      micBtn.style.borderColor = '#ddd';
      micBtn.style.background = '#fff';
      micBtn.textContent = '\u{1F3A4}';
    }
  }

  function startListening() {
    const Ctor = recognitionCtor();
    if (!Ctor) {
      setVoiceStatus('Voice input not supported.');
      return;
    }
    const current = state.aiProvider || {};
    recognizer = new Ctor();
    recognizer.lang = current.voiceLang || 'en-US';
    recognizer.interimResults = true;
    recognizer.continuous = false;
    recognizer.onresult = (event) => {
      let transcript = '';
      for (let i = event.resultIndex; i < event.results.length; i++) {
        const result = event.results[i];
        transcript += result[0].transcript;
        if (result.isFinal) {
          input.value = transcript;
          input.style.color = '';
          autoResize();
          doSend();
        } else {
          input.value = transcript;
          input.style.color = '#888';
          autoResize();
        }
      }
    };
    recognizer.onend = () => {
      listening = false;
      resetMic();
      input.placeholder = PLACEHOLDER;
    };
    recognizer.onerror = (event) => {
      listening = false;
      resetMic();
      setVoiceStatus('Mic error: ' + (event && event.error));
    };
    listening = true;
    micBtn.style.borderColor = '#e74c3c';
    micBtn.style.background = '#fdecea';
    micBtn.textContent = '\u23f9';
    input.placeholder = 'Listening\u2026 speak now';
    setVoiceStatus('Listening\u2026');
    recognizer.start();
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
  q('tgl-ai-clear-chat').addEventListener('click', () => {
    if (!window.confirm('Clear this conversation?')) return;
    storeRemove(drawing.key);
    drawing.history = [];
    destroyCharts();
    list.innerHTML = '';
    addAiMessage('ai', CLEARED, false);
    updateMsgCount();
  });
  if (micBtn) {
    micBtn.addEventListener('click', () => {
      if (!listening) {
        startListening();
        return;
      }
      listening = false;
      if (recognizer) recognizer.stop();
      resetMic();
      input.placeholder = PLACEHOLDER;
      setVoiceStatus('');
    });
  }
  if (stopBtn) {
    stopBtn.addEventListener('click', () => {
      if (window.speechSynthesis) window.speechSynthesis.cancel();
      stopBtn.hidden = true;
      setVoiceStatus('');
    });
  }

  if (speakListener) document.removeEventListener('tgl-speak-text', speakListener);
  speakListener = (e) => {
    const text = e.detail && e.detail.text;
    if (text) speakText(text);
  };
  document.addEventListener('tgl-speak-text', speakListener);

  setTimeout(() => input.focus(), 200);
}
