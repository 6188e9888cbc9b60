// Desktop notifications of new alerts: what each check found new goes
// through notify-plan.js and is shown by the desktop program (its bridge,
// the desktop's notification service) or by the browser's Notification API
// once the user allowed it there; a click opens the alert, or the Alerts list
// for a notification about several sites. Nothing is asked unprompted.
import { planNotifications } from './notify-plan.js';
import { onAlertsFound, alertsChecked, checkRunning, checkAlerts } from './feed.js';
import { notificationsOn, notifiedLog, setNotifiedLog } from './prefs.js';
import { localToday } from '../period.js';
import { state } from '../state.js';
import { siteLabel } from '../sites/records.js';
import { isDesktopShell, shellInvoke, SHELL_COMMANDS } from '../platform.js';
import { requestView } from '../view-requests.js';

// The desktop program's word that a notification was clicked (detail: {id}).
const OPEN_EVENT = 'tgl-alert-open';
const ID_CHARS = 200;

// Where this page can show a notification now: 'shell', 'browser', or ''
// (a browser that has none, or where the user has not allowed them).
export function notifyChannel() {
  if (isDesktopShell()) return 'shell';
  const N = globalThis.Notification;
  return typeof N === 'function' && N.permission === 'granted' ? 'browser' : '';
}

// The browser's permission as the settings say it: 'granted', 'denied',
// 'default' (not asked yet), or 'unsupported'.
export function browserPermission() {
  const N = globalThis.Notification;
  return typeof N === 'function' && typeof N.permission === 'string' ? N.permission : 'unsupported';
}

// Asks the browser, on the user's click only; the answer as browserPermission says it.
export async function askBrowserPermission() {
  const N = globalThis.Notification;
  if (typeof N !== 'function' || typeof N.requestPermission !== 'function') return 'unsupported';
  try {
    await N.requestPermission();
  } catch {
    // An engine that refuses the question leaves the permission as it was.
  }
  return browserPermission();
}

let openAlert = () => {};

// A click may come before this page's first check has listed the alert (the
// page was loaded again since it notified): the alert opens once it has.
async function open(id) {
  if (typeof id !== 'string' || !id || id.length > ID_CHARS) {
    requestView('alerts');
    return;
  }
  if (!alertsChecked()) await (checkRunning() || checkAlerts({ reason: 'notification' })).catch(() => {});
  openAlert(id);
}

function showInBrowser(note) {
  const N = globalThis.Notification;
  let shown;
  try {
    shown = new N(note.title, { body: note.body, tag: note.alertId || 'tgl-alerts', icon: 'icons/icon-192.png' });
  } catch {
    return; // Chromium on Android allows notifications from a worker only.
  }
  shown.onclick = () => {
    try {
      globalThis.focus();
    } catch {
      // A window that cannot take focus still opens the alert.
    }
    shown.close();
    open(note.alertId).catch((err) => console.warn('The alert could not be opened:', err));
  };
}

// Plans and shows the notifications for a check's new alerts; the log of
// which site was notified today is stored before anything shows, so a second
// check running meanwhile does not notify twice.
export async function notifyFresh(fresh, { now = new Date() } = {}) {
  const channel = notifyChannel();
  if (!channel || !notificationsOn() || !Array.isArray(fresh) || !fresh.length) return [];
  const named = fresh.map((a) => {
    const site = a && state.sites.find((s) => s && s.id === a.siteId);
    return site ? { ...a, siteLabel: siteLabel(site) } : a;
  });
  const { notes, sent } = planNotifications({ fresh: named, sent: notifiedLog(), today: localToday(now) });
  if (!notes.length) return [];
  await setNotifiedLog(sent).catch(() => {});
  for (const note of notes) {
    if (channel === 'browser') showInBrowser(note);
    else {
      await shellInvoke(SHELL_COMMANDS.notify, { id: note.alertId, title: note.title, body: note.body })
        .catch((err) => console.warn('The desktop notification could not be shown:', err));
    }
  }
  return notes;
}

let started = false;

// Once at start: every check's new alerts are considered for a notification,
// and a click on one (in either engine) calls `showAlert(id)`.
export function startNotifications({ showAlert }) {
  if (started) return;
  started = true;
  openAlert = showAlert;
  onAlertsFound(({ fresh }) => {
    notifyFresh(fresh).catch((err) => console.warn('Alert notifications failed:', err));
  });
  if (isDesktopShell()) {
    globalThis.addEventListener(OPEN_EVENT, (e) => {
      open(e && e.detail && e.detail.id).catch((err) => console.warn('The alert could not be opened:', err));
    });
  }
}
