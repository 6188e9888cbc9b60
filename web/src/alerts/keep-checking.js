// "Keep checking in the background" (desktop program only, off unless
// chosen): the page tells the shell the setting at start and whenever it
// changes, so the shell knows at the window's close whether to hide it and
// keep running. While the page runs (its window shown or hidden) the feed's
// hourly check goes on, and its notifications bring the window back.
import { keepCheckingOn, setKeepChecking } from './prefs.js';
import { isDesktopShell, shellInvoke, SHELL_COMMANDS } from '../platform.js';

// What the shell is told; a failure leaves closing the window as it was.
// Once the shell has taken it, <html> carries data-tgl-keep-running="on" or
// "off" (nothing in the app reads it; a test waits for it).
function tellShell(on) {
  if (!isDesktopShell()) return Promise.resolve();
  return shellInvoke(SHELL_COMMANDS.keepRunning, { on })
    .then(() => { document.documentElement.dataset.tglKeepRunning = on ? 'on' : 'off'; })
    .catch((err) => console.warn('The desktop program was not told about background checks:', err));
}

// At start, and again once a vault is opened (the setting is sealed with it).
export function tellShellKeepChecking() {
  return tellShell(keepCheckingOn());
}

export async function chooseKeepChecking(on) {
  await setKeepChecking(Boolean(on)).catch(() => {});
  await tellShell(Boolean(on));
}
