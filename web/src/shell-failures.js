// The desktop shell's failure texts in the user's language. The shell answers
// a failed command with an English sentence (tests and logs read it as is);
// each known sentence has a stable reason code here and a catalogue text, so
// the page shows it translated. An unknown one is shown as the shell wrote it.
// A unit test checks that every fixed text still occurs in the shell's source.
import { t } from './i18n.js';

// code: the reason; exact or prefix/pattern: how the shell's text is known;
// key: the catalogue text; a prefix's rest is its {{why}}, itself translated
// when it is a known failure ("Failed to start download: Ollama not found…").
export const SHELL_FAILURES = Object.freeze([
  { code: 'ollama-not-found', exact: 'Ollama not found. Install from https://ollama.com/download', key: 'shell.failure.ollamaNotFound' },
  { code: 'ollama-no-response', exact: 'Ollama started but did not respond after 30 seconds.', key: 'shell.failure.ollamaNoResponse' },
  { code: 'ollama-window-closing', exact: 'Failed to start Ollama: the window is closing', key: 'shell.failure.windowClosing' },
  { code: 'ollama-start', prefix: 'Failed to start Ollama: ', key: 'shell.failure.startOllama' },
  { code: 'ollama-list', prefix: 'Failed to list models: ', key: 'shell.failure.listModels' },
  { code: 'ollama-pull-start', prefix: 'Failed to start download: ', key: 'shell.failure.startDownload' },
  { code: 'ollama-pull', pattern: /^Failed to download model '(.*)'$/s, key: 'shell.failure.download' },
  { code: 'folder-not-absolute', exact: 'Its path is not absolute', key: 'shell.failure.notAbsolute' },
  { code: 'print-unfinished', exact: 'printing did not finish', key: 'shell.failure.printUnfinished' },
  { code: 'print-file-name', exact: "the file's name could not be used", key: 'shell.failure.fileName' },
  { code: 'print-no-printer', exact: 'GTK has no printer that prints to a file', key: 'shell.failure.noFilePrinter' },
  { code: 'print-no-folder', exact: 'the Downloads folder could not be made', key: 'shell.failure.noFolder' },
  { code: 'print-busy', exact: 'busy', key: 'shell.failure.busy' },
  { code: 'notify-no-bus', exact: 'no session bus: desktop notifications cannot be shown', key: 'shell.failure.noBus' },
]);

// The reason of one shell failure text: { code, key, params } or null.
export function shellFailureReason(message) {
  if (typeof message !== 'string') return null;
  for (const rule of SHELL_FAILURES) {
    if (rule.exact !== undefined && message === rule.exact) return { code: rule.code, key: rule.key, params: {} };
    if (rule.prefix !== undefined && message.startsWith(rule.prefix) && message.length > rule.prefix.length) {
      return { code: rule.code, key: rule.key, params: { why: shellFailureText(message.slice(rule.prefix.length)) } };
    }
    const m = rule.pattern ? rule.pattern.exec(message) : null;
    if (m) return { code: rule.code, key: rule.key, params: { model: m[1] } };
  }
  return null;
}

// The shell's failure text as the user's language says it; an unknown text,
// or what is not a text, comes back unchanged.
export function shellFailureText(message) {
  const reason = shellFailureReason(message);
  return reason ? t(reason.key, reason.params) : message;
}
