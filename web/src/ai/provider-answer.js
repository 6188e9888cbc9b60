// A provider's answer as the chat takes it: read within a time limit and a
// size ceiling, its text cut to what one message may hold. A provider is
// outside input: one that never answers, or answers without end, must not
// hold the chat or fill the page's memory and storage.
import { t, plural } from '../i18n.js';
import { groupedCount } from '../format.js';

// How long a question may take, from sending it to the answer's last byte;
// data arriving does not extend it. Answers are not streamed, so nothing
// comes until the model is done: a cloud model with 800 tokens to write
// takes seconds to a minute, a local model on a small computer may first
// spend minutes reading an 8,000-token digest.
const CLOUD_TIMEOUT_MS = 2 * 60 * 1000;
const LOCAL_TIMEOUT_MS = 10 * 60 * 1000;

// Characters of a provider's body read at most. An answer of 800 tokens is
// a few kilobytes of JSON; this leaves room for providers that add their
// reasoning or escape every character, and refuses only the absurd.
const BODY_MAX_CHARS = 1000000;

// Characters of an answer kept, shown and stored: ten times what 800 tokens
// make, and small enough that a hundred of them fit in the chat's storage.
export const ANSWER_MAX_CHARS = 32000;

export class ProviderTimeoutError extends Error {
  constructor(ms) {
    super(plural('ai.provider.timeout', Math.round(ms / 60000)));
    this.name = 'ProviderTimeoutError';
    this.plain = true;
  }
}

export class ProviderTooLargeError extends Error {
  constructor() {
    super(t('ai.provider.tooLarge', { size: BODY_MAX_CHARS / 1e6 }));
    this.name = 'ProviderTooLargeError';
    this.plain = true;
  }
}

// Where an endpoint sends questions: this computer for a loopback host.
export function whereAsked(endpoint) {
  let url;
  try {
    url = new URL(String(endpoint || ''));
  } catch {
    return { local: false, host: String(endpoint || '') };
  }
  const name = url.hostname.toLowerCase();
  const local = name === 'localhost' || name.endsWith('.localhost') || /^127\.\d+\.\d+\.\d+$/.test(name)
    || name === '[::1]';
  return { local, host: url.host };
}

function providerTimeoutMs(endpoint) {
  return whereAsked(endpoint).local ? LOCAL_TIMEOUT_MS : CLOUD_TIMEOUT_MS;
}

// The body as text, refused past BODY_MAX_CHARS: by its declared length
// before reading, else as it arrives, so an endless body is never held whole.
async function boundedText(res) {
  const declared = Number(res.headers && res.headers.get && res.headers.get('Content-Length'));
  const reader = res.body && res.body.getReader ? res.body.getReader() : null;
  if (declared > BODY_MAX_CHARS) {
    if (reader) reader.cancel().catch(() => {});
    throw new ProviderTooLargeError();
  }
  if (!reader) {
    const text = await res.text();
    if (text.length > BODY_MAX_CHARS) throw new ProviderTooLargeError();
    return text;
  }
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
    if (text.length > BODY_MAX_CHARS) {
      reader.cancel().catch(() => {});
      throw new ProviderTooLargeError();
    }
  }
  return text + decoder.decode();
}

// Sends the request and reads the answer as JSON, whatever its status.
// Rejects with ProviderTimeoutError past the time limit, ProviderTooLargeError
// past the size ceiling, and the platform's error (network, parse) otherwise.
export async function fetchProviderJson(endpoint, init, timeoutMs = providerTimeoutMs(endpoint)) {
  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, timeoutMs);
  try {
    const res = await fetch(endpoint, { ...init, signal: abort.signal });
    return JSON.parse(await boundedText(res));
  } catch (err) {
    // A body cut off by the limit is a timeout, not a parse or network error.
    if (timedOut) throw new ProviderTimeoutError(timeoutMs);
    throw err;
  } finally {
    clearTimeout(timer);
  }
}

// An answer's text within ANSWER_MAX_CHARS: { text, cut }. Never ends on the
// first half of a surrogate pair.
export function cutAnswer(text) {
  const s = String(text ?? '');
  if (s.length <= ANSWER_MAX_CHARS) return { text: s, cut: false };
  let end = ANSWER_MAX_CHARS;
  const last = s.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return { text: s.slice(0, end), cut: true };
}

export const cutLine = () => t('ai.provider.cut', { count: groupedCount(ANSWER_MAX_CHARS) });
