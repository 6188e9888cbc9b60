// The notification part of the Alerts view's settings: in a browser the
// button that asks its permission (on a click only) and what was answered;
// in the desktop program the "Keep checking in the background" switch.
import { browserPermission, askBrowserPermission } from './notify.js';
import { chooseKeepChecking } from './keep-checking.js';
import { keepCheckingOn } from './prefs.js';
import { isDesktopShell } from '../platform.js';
import { t } from '../i18n.js';

// Every word these settings say, kept together.
const PERMISSIONS = {
  default: 'alerts.notify.permission.default', granted: 'alerts.notify.permission.granted',
  denied: 'alerts.notify.permission.denied', unsupported: 'alerts.notify.permission.unsupported',
};
const permissionText = (state) => t(PERMISSIONS[Object.hasOwn(PERMISSIONS, state) ? state : 'unsupported']);

function browserPart(slot) {
  const state = browserPermission();
  const line = document.createElement('p');
  line.id = 'tgl-alerts-permission';
  line.className = 'tgl-field-hint tgl-alerts-permission';
  line.textContent = permissionText(state);
  slot.append(line);
  if (state !== 'default') return;
  const ask = document.createElement('button');
  ask.type = 'button';
  ask.id = 'tgl-alerts-ask-permission';
  ask.className = 'tgl-btn tgl-btn-ghost';
  ask.textContent = t('alerts.notify.ask');
  ask.addEventListener('click', async () => {
    ask.disabled = true;
    const now = await askBrowserPermission();
    line.textContent = permissionText(now);
    if (now === 'default') ask.disabled = false;
    else ask.remove();
  });
  slot.append(ask);
}

function shellPart(slot) {
  const label = document.createElement('label');
  label.className = 'tgl-alerts-notify';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.id = 'tgl-alerts-keep-checking';
  box.checked = keepCheckingOn();
  box.setAttribute('aria-describedby', 'tgl-alerts-keep-checking-hint');
  label.append(box, ' ' + t('alerts.notify.keep'));
  const hint = document.createElement('p');
  hint.id = 'tgl-alerts-keep-checking-hint';
  hint.className = 'tgl-field-hint tgl-alerts-keep-hint';
  hint.textContent = t('alerts.notify.keepHint');
  box.addEventListener('change', () => {
    chooseKeepChecking(box.checked);
  });
  slot.append(label, hint);
}

// Fills the settings' slot (emptied first), for the engine the page runs in.
export function renderNotifySettings(slot) {
  if (!slot) return;
  slot.replaceChildren();
  if (isDesktopShell()) shellPart(slot);
  else browserPart(slot);
}
