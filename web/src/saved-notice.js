// Feedback once the page has handed a file to the download machinery. A
// browser only tells us the download started; the desktop shell reports the
// name it saved the file under (never the folder's path) with a
// "tgl-download-saved" or "tgl-download-failed" event, and opens the
// Downloads folder on request.
import { isDesktopShell, shellInvoke, SHELL_COMMANDS } from './platform.js';
import { hasControlChars } from './format.js';
import { t } from './i18n.js';
import { shellFailureText } from './shell-failures.js';

const SAVED_EVENT = 'tgl-download-saved';
const FAILED_EVENT = 'tgl-download-failed';
const NAME_LIMIT = 255;
const SHOWN_MS = 12000;

// The notice for one report, or null for a report of the wrong shape. `kind`
// is 'started' (the page's own), 'saved' or 'failed' (the shell's); `about`,
// a sentence on what the file is, follows a start or a save.
export function savedNoticeFor(kind, detail, about = '') {
  const name = detail && typeof detail === 'object' ? detail.name : undefined;
  if (typeof name !== 'string' || name === '' || name.length > NAME_LIMIT || name.includes('/') || hasControlChars(name)) return null;
  if (kind === 'started') {
    return { text: t(about ? 'notice.startedAbout' : 'notice.started', { name, about }), openFolder: false, failed: false };
  }
  if (kind === 'saved') {
    return { text: t(about ? 'notice.savedAbout' : 'notice.saved', { name, about }), openFolder: true, failed: false };
  }
  if (kind === 'failed') return { text: t('notice.failed', { name }), openFolder: false, failed: true };
  return null;
}

let listening = false;
let hideTimer = 0;

// What each download the page started is, by the name it asked for, until
// the shell reports it (under that name, or with " (2)" before the extension).
const ABOUT_KEPT = 20;
const abouts = new Map();

function aboutOf(saved) {
  const asked = saved.replace(/ \(\d+\)(?=\.[^.]*$|$)/, '');
  const about = abouts.get(asked) || '';
  abouts.delete(asked);
  return about;
}

function noticeBox() {
  let box = document.getElementById('tgl-saved-notice');
  if (box) return box;
  box = document.createElement('div');
  box.id = 'tgl-saved-notice';
  box.className = 'tgl-saved-notice';
  box.setAttribute('role', 'status');
  box.hidden = true;
  const text = document.createElement('span');
  text.className = 'tgl-saved-notice-text';
  const open = document.createElement('button');
  open.type = 'button';
  open.className = 'tgl-btn tgl-btn-ghost tgl-saved-notice-open';
  open.textContent = t('notice.openFolder');
  open.addEventListener('click', () => {
    shellInvoke(SHELL_COMMANDS.openDownloads).catch((err) => {
      showNotice({
        text: typeof err === 'string' ? t('notice.openFailedWhy', { why: shellFailureText(err) }) : t('notice.openFailed'), openFolder: false, failed: true,
      });
    });
  });
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'tgl-saved-notice-close';
  close.setAttribute('aria-label', t('common.dismiss'));
  close.textContent = '\u00d7';
  close.addEventListener('click', () => { box.hidden = true; });
  box.append(text, open, close);
  document.body.appendChild(box);
  return box;
}

// A notice is about the view it came up on: once that view is hidden (another
// view, sign-out), it goes with it.
let viewWatch = null;

function hideWithView(box) {
  if (viewWatch) viewWatch.disconnect();
  viewWatch = null;
  const view = document.querySelector('section.tgl-view:not([hidden])');
  if (!view || typeof MutationObserver !== 'function') return;
  viewWatch = new MutationObserver(() => {
    if (!view.hidden && !view.closest('[hidden]')) return;
    box.hidden = true;
    clearTimeout(hideTimer);
    viewWatch.disconnect();
    viewWatch = null;
  });
  viewWatch.observe(view, { attributes: true, attributeFilter: ['hidden'] });
  const app = document.getElementById('tgl-app');
  if (app) viewWatch.observe(app, { attributes: true, attributeFilter: ['hidden'] });
}

// Shows a notice in the box: {text, openFolder, failed}.
export function showNotice(notice) {
  const box = noticeBox();
  hideWithView(box);
  box.querySelector('.tgl-saved-notice-text').textContent = notice.text;
  box.querySelector('.tgl-saved-notice-open').hidden = !notice.openFolder;
  box.classList.toggle('tgl-saved-notice-failed', notice.failed);
  box.hidden = false;
  clearTimeout(hideTimer);
  // Stays while the pointer or focus is on it, so "Open folder" never moves away under the user.
  const hideLater = () => {
    hideTimer = setTimeout(() => {
      if (box.matches(':hover, :focus-within')) hideLater();
      else box.hidden = true;
    }, SHOWN_MS);
  };
  hideLater();
}

function listen() {
  if (listening) return;
  listening = true;
  for (const [type, kind] of [[SAVED_EVENT, 'saved'], [FAILED_EVENT, 'failed']]) {
    window.addEventListener(type, (event) => {
      const name = event.detail && typeof event.detail === 'object' ? event.detail.name : undefined;
      const notice = savedNoticeFor(kind, event.detail, typeof name === 'string' ? aboutOf(name) : '');
      if (notice) showNotice(notice);
    });
  }
}

// Called right after the page starts a download of `name` (`about`: what
// the file is, said with it). In the desktop program the shell's report
// shows the notice, under the name it really used.
export function noticeDownload(name, about = '') {
  if (isDesktopShell()) {
    listen();
    if (about) {
      abouts.delete(name);
      abouts.set(name, about);
      if (abouts.size > ABOUT_KEPT) abouts.delete(abouts.keys().next().value);
    }
    return;
  }
  const notice = savedNoticeFor('started', { name }, about);
  if (notice) showNotice(notice);
}

// In the desktop program every file the page saves is reported, from the
// start: bound once at start-up.
export function bindSavedNotices() {
  if (isDesktopShell()) listen();
}
