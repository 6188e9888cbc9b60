// Voice in the AI chat: answers read aloud (speech synthesis) and questions
// spoken into the input (speech recognition), each with its button and the
// status line of one drawing of the chat view.
import { state } from '../state.js';
import { t, currentLanguage } from '../i18n.js';

// The input's hint while no one speaks.
export const placeholder = () => t('ai.voice.placeholder');
const MIC = '\u{1F3A4}';
const MIC_STOP = '\u23f9';

// Speech languages and their names' keys; with none saved, the one of the
// app's language is chosen (English: the first).
export const VOICE_LANGS = [
  ['en-US', 'ai.settings.voice.langEnUs'],
  ['en-GB', 'ai.settings.voice.langEnGb'],
  ['es-ES', 'ai.settings.voice.langEs'],
  ['fr-FR', 'ai.settings.voice.langFr'],
  ['de-DE', 'ai.settings.voice.langDe'],
  ['pt-BR', 'ai.settings.voice.langPtBr'],
  ['it-IT', 'ai.settings.voice.langIt'],
  ['ja-JP', 'ai.settings.voice.langJa'],
];

// The speech language for an app language: its own main subtag's, else English (US).
export function voiceLangFor(language) {
  const main = String(language || '').split('-')[0];
  return VOICE_LANGS.find(([tag]) => tag === language || tag.split('-')[0] === main)?.[0] ?? 'en-US';
}

export function recognitionCtor() {
  return window.SpeechRecognition || window.webkitSpeechRecognition || null;
}

export function canSpeak() {
  return 'speechSynthesis' in window;
}

function voiceSettings() {
  return state.aiProvider || {};
}

// The speech output of one drawing: its stop button and status line.
export function createSpeaker({ stopBtn, setStatus }) {
  const showStop = (shown) => { if (stopBtn) stopBtn.hidden = !shown; };
  function speak(text) {
    const synth = window.speechSynthesis;
    const current = voiceSettings();
    if (!current.voiceOutput || !synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    synth.cancel();
    const plain = String(text).replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
    const utterance = new SpeechSynthesisUtterance(plain);
    utterance.lang = current.voiceLang || voiceLangFor(currentLanguage());
    utterance.rate = current.voiceSpeed || 1.0;
    utterance.onstart = () => { showStop(true); setStatus(t('ai.voice.speaking')); };
    utterance.onend = () => { showStop(false); setStatus(''); };
    utterance.onerror = () => { showStop(false); setStatus(t('ai.voice.speechError')); };
    synth.speak(utterance);
  }
  function stop() {
    if (window.speechSynthesis) window.speechSynthesis.cancel();
    showStop(false);
    setStatus('');
  }
  if (stopBtn) stopBtn.addEventListener('click', stop);
  return { speak };
}

// The one listener that reads a message aloud on its Read button: it belongs
// to the latest drawing, so a redraw replaces it.
let speakListener = null;

export function listenForReadRequests(speak) {
  if (speakListener) document.removeEventListener('tgl-speak-text', speakListener);
  speakListener = (e) => {
    const text = e.detail && e.detail.text;
    if (text) speak(text);
  };
  document.addEventListener('tgl-speak-text', speakListener);
}

// The speech input of one drawing. An unfinished transcript stands in the
// input (shown in grey by its class) until the recogniser calls it final,
// which sends it; `takeInterim` tells the sender whether the text it is
// about to send was such an unfinished transcript, and clears the mark.
export function createDictation({ input, micBtn, setStatus, autoResize, send }) {
  let interim = false;
  let listening = false;
  let recognizer = null;

  function markInterim(on) {
    interim = on;
    input.classList.toggle('tgl-ai-input--interim', on);
  }

  function resetMic() {
    markInterim(false);
    if (micBtn) {
      micBtn.classList.remove('tgl-ai-mic--listening');
      micBtn.textContent = MIC;
    }
  }

  function onResult(event) {
    let transcript = '';
    for (let i = event.resultIndex; i < event.results.length; i++) {
      const result = event.results[i];
      transcript += result[0].transcript;
      input.value = transcript;
      markInterim(!result.isFinal);
      autoResize();
      if (result.isFinal) send();
    }
  }

  function start() {
    const Ctor = recognitionCtor();
    if (!Ctor) {
      setStatus(t('ai.voice.unsupported'));
      return;
    }
    recognizer = new Ctor();
    recognizer.lang = voiceSettings().voiceLang || voiceLangFor(currentLanguage());
    recognizer.interimResults = true;
    recognizer.continuous = false;
    recognizer.onresult = onResult;
    recognizer.onend = () => {
      listening = false;
      resetMic();
      input.placeholder = placeholder();
    };
    recognizer.onerror = (event) => {
      listening = false;
      resetMic();
      setStatus(t('ai.voice.micError', { error: String(event && event.error) }));
    };
    listening = true;
    micBtn.classList.add('tgl-ai-mic--listening');
    micBtn.textContent = MIC_STOP;
    input.placeholder = t('ai.voice.listeningPlaceholder');
    setStatus(t('ai.voice.listening'));
    recognizer.start();
  }

  function stop() {
    listening = false;
    if (recognizer) recognizer.stop();
    resetMic();
    input.placeholder = placeholder();
    setStatus('');
  }

  if (micBtn) micBtn.addEventListener('click', () => (listening ? stop() : start()));

  return {
    takeInterim() {
      const was = interim;
      markInterim(false);
      return was;
    },
  };
}
