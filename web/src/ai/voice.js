// Voice in the AI chat: answers read aloud (speech synthesis) and questions
// spoken into the input (speech recognition), each with its button and the
// status line of one drawing of the chat view.
import { state } from '../state.js';

export const PLACEHOLDER = 'Ask about your analytics\u2026';
const MIC = '\u{1F3A4}';
const MIC_STOP = '\u23f9';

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
    utterance.lang = current.voiceLang || 'en-US';
    utterance.rate = current.voiceSpeed || 1.0;
    utterance.onstart = () => { showStop(true); setStatus('Speaking\u2026'); };
    utterance.onend = () => { showStop(false); setStatus(''); };
    utterance.onerror = () => { showStop(false); setStatus('Speech error.'); };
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
      setStatus('Voice input not supported.');
      return;
    }
    recognizer = new Ctor();
    recognizer.lang = voiceSettings().voiceLang || 'en-US';
    recognizer.interimResults = true;
    recognizer.continuous = false;
    recognizer.onresult = onResult;
    recognizer.onend = () => {
      listening = false;
      resetMic();
      input.placeholder = PLACEHOLDER;
    };
    recognizer.onerror = (event) => {
      listening = false;
      resetMic();
      setStatus('Mic error: ' + (event && event.error));
    };
    listening = true;
    micBtn.classList.add('tgl-ai-mic--listening');
    micBtn.textContent = MIC_STOP;
    input.placeholder = 'Listening\u2026 speak now';
    setStatus('Listening\u2026');
    recognizer.start();
  }

  function stop() {
    listening = false;
    if (recognizer) recognizer.stop();
    resetMic();
    input.placeholder = PLACEHOLDER;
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
