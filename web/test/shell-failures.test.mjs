import { describe, it, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { useCatalogue } from '../src/i18n.js';
import { SHELL_FAILURES, shellFailureReason, shellFailureText } from '../src/shell-failures.js';
import { reportNotice } from '../src/report-model.js';

const load = (lang) => JSON.parse(fs.readFileSync(new URL(`../locales/${lang}.json`, import.meta.url), 'utf8'));
afterEach(() => useCatalogue('en', load('en')));

const shellSource = ['shell/core/ollama.h', 'shell/core/ollama.cpp', 'shell/core/downloads.cpp', 'shell/report_print.cpp', 'shell/notifications.cpp']
  .map((f) => fs.readFileSync(new URL('../../' + f, import.meta.url), 'utf8')).join('\n');

// The shell's text as it reaches the page, its reason, and the words shown
// in English (unchanged) and German.
const CASES = [
  ['Ollama not found. Install from https://ollama.com/download', 'ollama-not-found',
    'Ollama nicht gefunden. Installieren Sie es von https://ollama.com/download'],
  ['Ollama started but did not respond after 30 seconds.', 'ollama-no-response',
    'Ollama wurde gestartet, hat aber nach 30 Sekunden nicht geantwortet.'],
  ['Failed to start Ollama: the window is closing', 'ollama-window-closing',
    'Ollama konnte nicht gestartet werden: Das Fenster wird geschlossen'],
  ['Failed to start Ollama: Keine Berechtigung (os error 13)', 'ollama-start',
    'Ollama konnte nicht gestartet werden: Keine Berechtigung (os error 13)'],
  ['Failed to start download: Ollama not found. Install from https://ollama.com/download', 'ollama-pull-start',
    'Der Download konnte nicht gestartet werden: Ollama nicht gefunden. Installieren Sie es von https://ollama.com/download'],
  ['Failed to list models: ollama list failed: boom', 'ollama-list',
    'Die Modelle konnten nicht aufgelistet werden: ollama list failed: boom'],
  ["Failed to download model 'llama3.2:1b'", 'ollama-pull',
    'Das Modell „llama3.2:1b“ konnte nicht heruntergeladen werden'],
  ['Its path is not absolute', 'folder-not-absolute', 'Sein Pfad ist nicht absolut'],
  ['printing did not finish', 'print-unfinished', 'der Druck wurde nicht abgeschlossen'],
  ['GTK has no printer that prints to a file', 'print-no-printer', 'GTK hat keinen Drucker, der in eine Datei druckt'],
  ['busy', 'print-busy', 'ein anderer Bericht wird gerade gespeichert'],
];

describe('the shell\'s failure texts', () => {
  it('gives each known text its reason, the same English and the German words', () => {
    for (const [shell, code] of CASES) {
      assert.equal(shellFailureReason(shell).code, code, shell);
      assert.equal(shellFailureText(shell), shell, 'English unchanged: ' + shell);
    }
    useCatalogue('de', load('de'));
    for (const [shell, , german] of CASES) assert.equal(shellFailureText(shell), german, shell);
  });

  it('shows an unknown text, an empty prefix or what is not a text as it came', () => {
    useCatalogue('de', load('de'));
    for (const shell of ['Datei oder Verzeichnis nicht gefunden', 'Failed to start Ollama: ', 'Busy', '']) {
      assert.equal(shellFailureReason(shell), null, shell);
      assert.equal(shellFailureText(shell), shell);
    }
    assert.equal(shellFailureText(undefined), undefined);
  });

  it('knows only texts the shell still writes, each with a key every language has', () => {
    const langs = ['en', 'de', 'fr', 'es', 'pt-BR', 'it', 'ja'].map(load);
    for (const rule of SHELL_FAILURES) {
      const fixed = rule.exact ?? rule.prefix ?? "Failed to download model '";
      assert.ok(shellSource.includes('"' + fixed), fixed);
      for (const cat of langs) assert.equal(typeof cat[rule.key], 'string', rule.key);
    }
  });

  it('puts a report\'s failure into the notice in the user\'s language', () => {
    useCatalogue('de', load('de'));
    assert.equal(reportNotice(undefined, 'printing did not finish').text,
      load('de')['report.notice.saveFailed'].replace('{{why}}', 'der Druck wurde nicht abgeschlossen'));
  });
});
