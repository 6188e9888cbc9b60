// Where the page runs: the desktop shell defines its bridge before any page
// script; a browser never has it.
export function isDesktopShell() {
  return typeof globalThis.__DESKTOP_BRIDGE__ !== 'undefined' && globalThis.__DESKTOP_BRIDGE__ !== null;
}

// Runs one of the shell's commands; its answer, or its refusal as the
// rejection. Callers check isDesktopShell first: a browser has no commands.
export function shellInvoke(name, args = {}) {
  return globalThis.__DESKTOP_BRIDGE__.invoke(name, args);
}
