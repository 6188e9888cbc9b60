// Where the page runs, and the one way to the desktop shell: the shell
// defines its bridge before any page script; a browser never has it.
export function isDesktopShell() {
  return typeof globalThis.__DESKTOP_BRIDGE__ !== 'undefined' && globalThis.__DESKTOP_BRIDGE__ !== null;
}

// The shell's commands by what the page calls them; the shell's own table
// (shell/core/commands.cpp) holds the same names, which a unit test checks.
export const SHELL_COMMANDS = Object.freeze({
  checkOllama: 'check_ollama',
  startOllama: 'start_ollama',
  stopOllama: 'stop_ollama',
  pullModel: 'pull_ollama_model',
  listModels: 'list_ollama_models',
  openDownloads: 'tgl_open_downloads',
  saveReport: 'tgl_save_report',
  notify: 'tgl_notify',
  keepRunning: 'tgl_keep_running',
});

const KNOWN = new Set(Object.values(SHELL_COMMANDS));

// Runs one of the shell's commands; its answer, or its refusal as the
// rejection. Callers check isDesktopShell first: a browser has no commands.
export function shellInvoke(name, args = {}) {
  if (!KNOWN.has(name)) return Promise.reject(new Error('unknown shell command: ' + name));
  return globalThis.__DESKTOP_BRIDGE__.invoke(name, args);
}
