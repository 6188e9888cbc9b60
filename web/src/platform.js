// Where the page runs: the desktop shell defines its bridge before any page
// script; a browser never has it.
export function isDesktopShell() {
  return typeof globalThis.__DESKTOP_BRIDGE__ !== 'undefined' && globalThis.__DESKTOP_BRIDGE__ !== null;
}
