// A local Ollama as the chat's provider, inside the desktop program: find it
// through the shell's commands, list its models (through the server when the
// command-line tool cannot), download a small model with progress, and save
// the provider so that questions and site data stay on this computer.
import { saveAiProvider } from '../vault/seal.js';
import { shellInvoke as invoke, SHELL_COMMANDS as CMD } from '../platform.js';
import { t, currentLanguage } from '../i18n.js';
import { voiceLangFor } from './voice.js';

const OLLAMA_ENDPOINT = 'http://localhost:11434/v1/chat/completions';
// Its size (about 1.3 GB) is written into the download button's text.
export const SMALL_MODEL = { name: 'llama3.2:1b' };

function serverOrigin(endpoint) {
  try {
    return new URL(endpoint).origin;
  } catch {
    return '';
  }
}

// The model names a running server lists itself (GET /api/tags).
async function serverModels(endpoint = OLLAMA_ENDPOINT) {
  const origin = serverOrigin(endpoint);
  if (!origin) throw new Error(t('ai.local.notAddress'));
  const res = await fetch(origin + '/api/tags');
  if (!res.ok) throw new Error(t('ai.local.answered', { status: res.status }));
  const body = await res.json();
  const models = body && Array.isArray(body.models) ? body.models : [];
  return models.map((m) => (m && (m.name || m.model)) || '').filter((n) => typeof n === 'string' && n !== '');
}

// The installed models of a running server: through the command-line tool
// when it is there, else (or when it fails) from the server itself.
async function runningModels(status, endpoint = OLLAMA_ENDPOINT) {
  if (status && status.installed) {
    try {
      const names = await invoke(CMD.listModels);
      return Array.isArray(names) ? names : [];
    } catch {
      // The tool failed while the server runs: ask the server.
    }
  }
  return serverModels(endpoint);
}

// Whether this computer has an Ollama to offer: installed, or a server running.
export async function localOllama() {
  const status = await invoke(CMD.checkOllama);
  return status && (status.installed || status.running) ? status : null;
}

// Starts the server unless it runs, then lists its models.
export async function startAndList(status, endpoint = OLLAMA_ENDPOINT) {
  if (!status.running) await invoke(CMD.startOllama);
  return runningModels({ ...status, running: true }, endpoint);
}

// Detect, then start: the models of this computer's Ollama, started if it
// is installed and not running; 'Ollama not installed' when there is none.
export async function detectAndList(endpoint = OLLAMA_ENDPOINT) {
  const status = await localOllama();
  if (!status) throw new Error(t('ai.local.notInstalled'));
  return startAndList(status, endpoint);
}

// Reads the server's download answer, one JSON object a line, reporting the
// share of the current part done (0..1, or null before sizes are known).
async function readPull(res, onProgress) {
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  let last = null;
  const take = (line) => {
    if (!line.trim()) return;
    const msg = JSON.parse(line);
    if (msg.error) throw new Error(String(msg.error));
    last = msg;
    onProgress(msg.total > 0 ? Math.min(1, (msg.completed || 0) / msg.total) : null, String(msg.status || ''));
  };
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffered += decoder.decode(value, { stream: true });
    const lines = buffered.split('\n');
    buffered = lines.pop();
    lines.forEach(take);
  }
  take(buffered);
  if (!last || last.status !== 'success') throw new Error(t('ai.local.unfinished'));
}

// Downloads a model through the server, with progress; where the server
// cannot be asked from the page, through the shell's command (no progress).
export async function pullModel(name, onProgress, endpoint = OLLAMA_ENDPOINT) {
  let res;
  try {
    res = await fetch(serverOrigin(endpoint) + '/api/pull', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ model: name, stream: true }),
    });
  } catch {
    onProgress(null, t('ai.local.downloading'));
    await invoke(CMD.pullModel, { model: name });
    return;
  }
  if (!res.ok || !res.body) throw new Error(t('ai.local.refused', { status: res.status }));
  await readPull(res, onProgress);
}

// Saves the local server with this model as the provider, keeping the
// voice settings at their defaults.
export async function saveLocalProvider(model) {
  await saveAiProvider({
    endpoint: OLLAMA_ENDPOINT,
    apiKey: '',
    model,
    voiceInput: false,
    voiceOutput: false,
    voiceLang: voiceLangFor(currentLanguage()),
    voiceSpeed: 1.0,
    autoSpeak: false,
    tglKeyOrigin: '',
  });
}
