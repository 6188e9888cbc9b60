// Install prompts of browsers that can install web apps, and the install view
// with the desktop downloads. Inside the desktop program the view says which
// version is installed and how to update it instead. There, links to the
// download server leave the app's origin and so open in the default browser.
import { esc } from './format.js';
import { t, tHtml } from './i18n.js';
import { isDesktopShell } from './platform.js';
import { semverDesc } from './versioning.js';
import { DOWNLOAD_BASE, APT_UPDATE, downloadLinks, aptCommandsView } from './install-commands.js';

let _installPrompt = null;

function setInstallButtonsHidden(hidden) {
  for (const btn of document.querySelectorAll('.tgl-install-btn')) btn.hidden = hidden;
}

function onInstallClick(ev) {
  const target = ev.target;
  const btn = target && typeof target.closest === 'function' ? target.closest('.tgl-install-btn') : null;
  if (!btn || !_installPrompt) return;
  const deferred = _installPrompt;
  try {
    const shown = deferred.prompt();
    if (shown && typeof shown.catch === 'function') shown.catch(() => {});
  } catch {
    // A prompt that cannot be shown leaves the buttons as they are.
  }
  Promise.resolve(deferred.userChoice).then(
    (choice) => {
      _installPrompt = null;
      if (choice && choice.outcome === 'accepted') setInstallButtonsHidden(true);
    },
    () => {
      _installPrompt = null;
    },
  );
}

export function bindInstallPrompt() {
  window.addEventListener('beforeinstallprompt', (ev) => {
    ev.preventDefault();
    _installPrompt = ev;
    setInstallButtonsHidden(false);
  });
  window.addEventListener('appinstalled', () => {
    _installPrompt = null;
    setInstallButtonsHidden(true);
  });
  document.addEventListener('click', onInstallClick);
}

// Commands in a box the keyboard can reach and scroll.
function codeBox(label, text) {
  return '<div class="tgl-install-code-box" tabindex="0" role="region" aria-label="' + esc(label) + '">' +
    '<pre class="tgl-install-code"><code>' + esc(text) + '</code></pre></div>';
}

function debLinks(links) {
  return '<a class="tgl-linux-arch-link tgl-install-deb-link" href="' + esc(links.debAmd64) + '">x86-64</a>' +
    '<a class="tgl-linux-arch-link tgl-install-deb-link" href="' + esc(links.debArm64) + '">ARM64</a>';
}

const text = (key) => esc(t(key));

function installViewMarkup(base = DOWNLOAD_BASE) {
  const links = downloadLinks(base);
  return '<div class="tgl-install-view">' +
    '<h2 class="tgl-install-view-title">' + text('install.title') + '</h2>' +
    '<p class="tgl-install-view-lead">' + text('install.lead') + '</p>' +
    '<div class="tgl-card"><div class="tgl-card-header"><strong>Linux</strong></div><div class="tgl-card-body">' +
    '<p class="tgl-install-subtitle">' + text('install.linux.apt') + '</p>' +
    codeBox(t('install.aptInstallLabel'), aptCommandsView(base)) +
    '<p class="tgl-install-subtitle">' + text('install.linux.deb') + '</p>' +
    '<div class="tgl-install-deb-links">' + debLinks(links) +
    '</div></div></div>' +
    '<div class="tgl-card"><div class="tgl-card-header"><strong>Windows</strong></div><div class="tgl-card-body">' +
    '<p class="tgl-install-subtitle">' + text('install.windows.subtitle') + '</p>' +
    '<p class="tgl-install-exe-row"><a class="tgl-install-exe-link" href="' + esc(links.windows) + '">' +
    text('install.windows.download') + '</a></p>' +
    '</div></div>' +
    '<p class="tgl-install-view-foot">' + text('install.foot') + '</p>' +
    '</div>';
}

const VERSION_RE = /^\d+\.\d+\.\d+$/;

// The desktop program's own release: its bundle keeps a build for every
// release up to its own, listed in the root build's version list. null when
// the list names no version.
export function newestVersion(list) {
  if (!Array.isArray(list)) return null;
  const versions = list.filter((v) => typeof v === 'string' && VERSION_RE.test(v));
  return versions.sort(semverDesc)[0] ?? null;
}

async function installedVersion() {
  try {
    const res = await fetch('/versions.json');
    return res.ok ? newestVersion(await res.json()) : null;
  } catch {
    return null;
  }
}

// Inside the desktop program: the installed version and the two ways to update.
export function desktopUpdateMarkup(version, base = DOWNLOAD_BASE) {
  const links = downloadLinks(base);
  const installed = version
    ? tHtml('install.desktop.version', { version: '<strong id="tgl-installed-version">' + esc(version) + '</strong>' })
    : text('install.desktop.installed');
  return '<div class="tgl-install-view tgl-install-view--desktop">' +
    '<h2 class="tgl-install-view-title">' + text('install.desktop.title') + '</h2>' +
    '<p class="tgl-install-view-lead">' + installed + '</p>' +
    '<div class="tgl-card"><div class="tgl-card-header"><strong>' + text('install.desktop.update') + '</strong></div><div class="tgl-card-body">' +
    '<p class="tgl-install-subtitle">' + text('install.desktop.aptTitle') + '</p>' +
    '<p class="tgl-install-note">' + text('install.desktop.aptNote') + '</p>' +
    codeBox(t('install.aptUpdateLabel'), APT_UPDATE) +
    '<p class="tgl-install-subtitle">' + text('install.desktop.debTitle') + '</p>' +
    '<p class="tgl-install-note">' + text('install.desktop.debNote') + '</p>' +
    '<div class="tgl-install-deb-links">' + debLinks(links) +
    '</div>' +
    '<details class="tgl-install-setup"><summary>' + text('install.desktop.setup') + '</summary>' +
    codeBox(t('install.aptInstallLabel'), aptCommandsView(base)) +
    '</details></div></div></div>';
}

// The browser gets the downloads; the desktop program its version and updates.
export async function renderInstall(container, ctx) {
  if (!isDesktopShell()) {
    container.innerHTML = installViewMarkup();
    ctx.painted();
    return;
  }
  const version = await installedVersion();
  container.innerHTML = desktopUpdateMarkup(version);
  ctx.painted();
}
