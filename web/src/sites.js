// Site registry: records, the add-site overlay, the switcher, account sync
// and the connect-rule rewrite.
import { state, KEYS, storeGet, storeSet, syncActiveState } from './state.js';
import { _saveSites, _isEncrypted } from './vault.js';
import { apiGet, REST_PREFIX } from './api.js';
import { showLogin } from './startup.js';
import { renderView, destroyCharts } from './router.js';
import { getCompatState, isDesktopShell } from './versioning.js';
import { esc } from './format.js';

// Origin that the development and test pages admit besides their own.
export const TEST_ORIGIN = 'https://test.tallyglass.app';

const $ = (id) => document.getElementById(id);

export function uid() {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const rand = Math.random().toString(36).slice(2, 10).padEnd(8, '0');
  return rand + Date.now().toString(36);
}

export function hostname(address) {
  try {
    return new URL(address).hostname;
  } catch {
    return address;
  }
}

export function normaliseUrl(address) {
  if (address == null) return '';
  return String(address).replace(/\/$/, '').toLowerCase();
}

export function siteLabel(site) {
  return (site && (site.label || hostname(site.siteUrl))) || '';
}

// Basic credentials: Base64 of "user:password" (UTF-8 bytes, which equals the
// one-byte-per-character form for the ASCII WordPress uses).
export function basicCredentials(username, password) {
  const bytes = new TextEncoder().encode(username + ':' + password);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
}

function restUrl(siteUrl, endpoint) {
  return siteUrl + REST_PREFIX + endpoint;
}

// The list shared with every site: never any credentials.
export function sharedSiteList(sites) {
  return sites.map((s) => ({ id: s.id, label: s.label, siteUrl: s.siteUrl, appUrl: s.appUrl || '' }));
}

export function pushSiteListToAllSites() {
  const body = JSON.stringify({ sites: sharedSiteList(state.sites) });
  for (const site of state.sites) {
    if (!site.credentials) continue;
    fetch(restUrl(site.siteUrl, 'user-settings'), {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        Authorization: 'Basic ' + site.credentials,
      },
      body,
    }).catch(() => {});
  }
}

export async function persistSite(address, username, password, label) {
  const siteUrl = String(address).replace(/\/$/, '');
  const site = {
    id: uid(),
    label: label || hostname(siteUrl),
    siteUrl,
    credentials: basicCredentials(username, password),
  };
  state.sites.push(site);
  try {
    await _saveSites();
  } catch (err) {
    state.sites = state.sites.filter((s) => s !== site);
    throw err;
  }
  state.activeId = site.id;
  storeSet(KEYS.active, site.id);
  syncActiveState();
  pushSiteListToAllSites();
  return site;
}

export async function removeSite(id) {
  const wasActive = state.activeId === id;
  state.sites = state.sites.filter((s) => s.id !== id);
  await _saveSites();
  if (wasActive) {
    state.activeId = state.sites.length ? state.sites[0].id : '';
    storeSet(KEYS.active, state.activeId);
  }
  syncActiveState();
  pushSiteListToAllSites();
}

function foreignAppUrl(appUrl) {
  if (!appUrl) return null;
  try {
    const u = new URL(appUrl);
    if (u.protocol !== 'https:' && u.protocol !== 'http:') return null;
    return u.origin !== window.location.origin ? u.href : null;
  } catch {
    return null;
  }
}

export function setActiveSite(id) {
  const site = state.sites.find((s) => s.id === id);
  if (site && !isDesktopShell()) {
    // A site linked to its own hosted app opens there instead.
    const target = foreignAppUrl(site.appUrl);
    if (target) {
      window.location.href = target;
      return;
    }
  }
  state.activeId = id;
  storeSet(KEYS.active, id);
  syncActiveState();
  renderSiteSwitcher();
}

function bulletList(records, nameOf) {
  return records.map((r) => '\u2022 ' + nameOf(r)).join('\n');
}

// A remote id is kept unless it is unusable or already names a local record
// (the same site moved to a new address, or a hostile list): two records with
// one id could no longer be told apart, and removing one would remove both.
function takenOverId(remoteId) {
  const usable = typeof remoteId === 'string' && remoteId !== '' &&
    !state.sites.some((s) => s.id === remoteId);
  return usable ? remoteId : uid();
}

export async function syncUserSettings() {
  if (!state.siteUrl || !state.credentials) return;
  let remote;
  try {
    const res = await fetch(restUrl(state.siteUrl, 'user-settings'), {
      headers: { Accept: 'application/json', Authorization: 'Basic ' + state.credentials },
    });
    if (res.status < 200 || res.status > 299) return;
    const body = await res.json();
    if (!body || typeof body !== 'object' || !body.data || typeof body.data !== 'object') return;
    remote = Array.isArray(body.data.sites) ? body.data.sites.filter((r) => r && typeof r === 'object') : [];
  } catch {
    return;
  }
  const localKeys = new Set(state.sites.map((s) => normaliseUrl(s.siteUrl)));
  const remoteKeys = new Set(remote.map((r) => normaliseUrl(r.siteUrl)));
  const toAdd = remote.filter((r) => !localKeys.has(normaliseUrl(r.siteUrl)));
  const toSync = state.sites.filter((s) => !remoteKeys.has(normaliseUrl(s.siteUrl)));

  if (toAdd.length) {
    const names = bulletList(toAdd, (r) => r.label || r.siteUrl);
    const msg = 'The following sites are linked to your account but not yet on this device:\n\n' +
      names + '\n\nAdd them to this device?';
    if (window.confirm(msg)) {
      for (const r of toAdd) {
        state.sites.push({
          id: takenOverId(r.id),
          label: r.label || hostname(r.siteUrl),
          siteUrl: r.siteUrl,
          credentials: '',
          appUrl: r.appUrl || '',
        });
      }
      try {
        await _saveSites();
      } catch {
        // Background work: a failed save leaves the sites in memory only.
      }
      renderSiteSwitcher();
    } else if (window.confirm('Remove these sites from your account sync?')) {
      pushSiteListToAllSites();
    }
  }

  if (toSync.length) {
    const names = bulletList(toSync, (s) => s.label || s.siteUrl);
    const msg = 'The following sites are on this device but not in your account sync:\n\n' +
      names + '\n\nAdd them to sync?';
    if (window.confirm(msg)) {
      pushSiteListToAllSites();
    } else {
      const removable = toSync.filter((s) => s.id !== state.activeId);
      if (removable.length && window.confirm('Remove them from this device instead?')) {
        for (const s of removable) {
          try {
            await removeSite(s.id);
          } catch {
            // Background work: keep going with the next one.
          }
        }
        renderSiteSwitcher();
      }
    }
  }

  if (!toAdd.length && !toSync.length) pushSiteListToAllSites();
}

function menuRow(site) {
  const active = site.id === state.activeId;
  const compat = getCompatState(site.id);
  const warn = compat && compat.status !== 'ok'
    ? '<span class="tgl-site-compat-warn" title="Compatibility warning">\u26A0</span>'
    : '';
  const label = siteLabel(site);
  return '<div class="tgl-site-menu-item' + (active ? ' tgl-active' : '') + '" data-id="' + esc(site.id) + '">' +
    '<span class="tgl-site-menu-label">' + esc(label) + '</span>' + warn +
    '<button type="button" class="tgl-site-menu-remove" data-remove-id="' + esc(site.id) +
    '" title="Remove site" aria-label="' + esc('Remove ' + label) + '">\u00D7</button></div>';
}

function closeMenu() {
  const menu = $('tgl-site-menu');
  if (menu) menu.hidden = true;
}

async function onMenuClick(ev) {
  const target = ev.target;
  if (!(target instanceof Element)) return;
  if (target.closest('#tgl-site-menu-add-btn')) {
    closeMenu();
    showAddSiteOverlay(null);
    return;
  }
  const remove = target.closest('.tgl-site-menu-remove');
  if (remove) {
    ev.stopPropagation();
    const id = remove.getAttribute('data-remove-id');
    closeMenu();
    if (!window.confirm('Remove this site from the app?')) return;
    const wasActive = id === state.activeId;
    await removeSite(id);
    renderSiteSwitcher();
    if (wasActive) {
      destroyCharts();
      if (state.sites.length) renderView(state.view);
      else showLogin();
    }
    return;
  }
  const row = target.closest('.tgl-site-menu-item');
  if (row) {
    const id = row.getAttribute('data-id');
    if (id !== state.activeId) {
      setActiveSite(id);
      destroyCharts();
      renderView(state.view);
    }
    closeMenu();
  }
}

export function renderSiteSwitcher() {
  const active = state.sites.find((s) => s.id === state.activeId);
  const label = $('tgl-active-label');
  if (label) label.textContent = active ? siteLabel(active) : '\u2014';
  const menu = $('tgl-site-menu');
  if (!menu) return;
  menu.innerHTML = state.sites.map(menuRow).join('') +
    '<button type="button" id="tgl-site-menu-add-btn" class="tgl-site-menu-add">+ Add site</button>';
  if (menu.dataset.bound !== '1') {
    menu.dataset.bound = '1';
    menu.addEventListener('click', onMenuClick);
  }
}

export function bindSiteSwitcher() {
  const btn = $('tgl-switcher-btn');
  if (!btn || btn.dataset.bound === '1') return;
  btn.dataset.bound = '1';
  btn.addEventListener('click', (ev) => {
    ev.stopPropagation();
    const menu = $('tgl-site-menu');
    if (menu) menu.hidden = !menu.hidden;
  });
  document.addEventListener('click', closeMenu);
}

// ---- Add-site overlay -------------------------------------------------------

function resetVerifyButton() {
  const btn = $('tgl-add-verify-btn');
  btn.disabled = false;
  btn.textContent = 'Verify Code';
}

function resetConnectButton() {
  const btn = $('tgl-add-confirm-btn');
  btn.disabled = false;
  btn.textContent = 'Connect';
}

function showStep(n) {
  $('tgl-add-step-1').hidden = n !== 1;
  $('tgl-add-step-2').hidden = n !== 2;
}

export function showAddSiteOverlay(_prefill) {
  showStep(1);
  const url = $('tgl-add-site-url');
  url.value = '';
  url.readOnly = false;
  $('tgl-add-otp').value = '';
  $('tgl-add-otp-error').textContent = '';
  $('tgl-add-error').textContent = '';
  resetVerifyButton();
  resetConnectButton();
  state._otpVerified = null;
  for (const id of ['tgl-login', 'tgl-app']) {
    const el = $(id);
    if (el) el.hidden = true;
  }
  $('tgl-add-site').hidden = false;
  url.focus();
}

export function hideAddSiteOverlay() {
  $('tgl-add-site').hidden = true;
  if (state.sites.length) {
    $('tgl-login').hidden = true;
    $('tgl-app').hidden = false;
  } else {
    showLogin();
  }
}

function validSiteAddress(text) {
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

async function verifyCode(address, code) {
  const res = await fetch(restUrl(address.replace(/\/$/, ''), 'verify-otp'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ otp: code }),
  });
  const body = await res.json();
  const data = body && typeof body === 'object' ? body.data : null;
  if (!data || typeof data !== 'object' || !data.verified) {
    const message = body && typeof body === 'object' && body.message;
    throw new Error(message ? String(message) :
      'Invalid or expired code. Please generate a new one from your WordPress profile.');
  }
  return data;
}

async function onVerify() {
  const address = $('tgl-add-site-url').value.trim();
  const code = $('tgl-add-otp').value.replace(/\D/g, '');
  const error = $('tgl-add-otp-error');
  error.textContent = '';
  if (!validSiteAddress(address)) {
    error.textContent = 'Please enter a valid URL (including https://).';
    return;
  }
  if (code.length !== 6) {
    error.textContent = 'Please enter the 6-digit code from your profile.';
    return;
  }
  const btn = $('tgl-add-verify-btn');
  btn.disabled = true;
  btn.textContent = 'Verifying\u2026';
  try {
    const data = await verifyCode(address, code);
    state._otpVerified = {
      siteUrl: data.site_url == null ? '' : String(data.site_url),
      username: data.username == null ? '' : String(data.username),
      siteLabel: data.site_label == null ? '' : String(data.site_label),
    };
    $('tgl-add-site-label').value = state._otpVerified.siteUrl;
    $('tgl-add-username').value = state._otpVerified.username;
    const pass = $('tgl-add-app-pass');
    pass.value = '';
    showStep(2);
    pass.focus();
  } catch (err) {
    error.textContent = err && err.message ? err.message : String(err);
    resetVerifyButton();
  }
}

function onBack() {
  showStep(1);
  state._otpVerified = null;
  resetVerifyButton();
}

async function onConnect() {
  const password = $('tgl-add-app-pass').value.trim();
  const error = $('tgl-add-error');
  error.textContent = '';
  if (!password) {
    error.textContent = 'Application Password is required.';
    return;
  }
  const pending = state._otpVerified;
  if (!pending || !pending.siteUrl || !pending.username) {
    error.textContent = 'Session expired. Please start over.';
    return;
  }
  const btn = $('tgl-add-confirm-btn');
  btn.disabled = true;
  btn.textContent = 'Connecting\u2026';
  const before = { siteUrl: state.siteUrl, credentials: state.credentials };
  state.siteUrl = pending.siteUrl.replace(/\/$/, '');
  state.credentials = basicCredentials(pending.username, password);
  state.cache = {};
  try {
    await apiGet('overview', { period: '7d' });
  } catch (err) {
    state.siteUrl = before.siteUrl;
    state.credentials = before.credentials;
    state.cache = {};
    error.textContent = err && err.message === 'auth'
      ? 'Authentication failed. Check your Application Password.'
      : 'Could not reach the site. Please try again.';
    resetConnectButton();
    return;
  }
  try {
    await persistSite(pending.siteUrl, pending.username, password, pending.siteLabel);
  } catch {
    // The connection worked but the site list could not be stored.
    state.siteUrl = before.siteUrl;
    state.credentials = before.credentials;
    state.cache = {};
    error.textContent = 'Could not save the site. Free some storage and try again.';
    resetConnectButton();
    return;
  }
  state._otpVerified = null;
  renderSiteSwitcher();
  hideAddSiteOverlay();
  destroyCharts();
  renderView(state.view);
}

export function bindAddSite() {
  const verify = $('tgl-add-verify-btn');
  if (!verify || verify.dataset.bound === '1') return;
  verify.dataset.bound = '1';
  verify.addEventListener('click', onVerify);
  $('tgl-add-cancel-btn').addEventListener('click', hideAddSiteOverlay);
  $('tgl-add-back-btn').addEventListener('click', onBack);
  $('tgl-add-confirm-btn').addEventListener('click', onConnect);
}

// ---- Connect rule -----------------------------------------------------------

// Rewrites the connect-src directive of the page's meta policy from the stored
// site list. Engines differ on an edited meta policy (Chromium enforces the
// edited text as well), so the rewrite keeps every source the page already
// admits and only adds: a narrower rule would block sites not yet stored.
export function _updateCSP() {
  const meta = document.querySelector('meta[http-equiv="Content-Security-Policy" i]');
  if (!meta) return;
  const raw = storeGet(KEYS.sites);
  if (_isEncrypted(raw)) return;
  let sites = [];
  if (raw != null) {
    try {
      sites = JSON.parse(raw);
    } catch {
      return;
    }
  }
  const origins = ["'self'"];
  const host = window.location.hostname;
  if (host === 'localhost' || host === '127.0.0.1') {
    origins.push('http://localhost', 'http://127.0.0.1', TEST_ORIGIN);
  }
  for (const site of Array.isArray(sites) ? sites : []) {
    try {
      origins.push(new URL(site.siteUrl).origin);
    } catch {
      // Skipped: not an absolute address.
    }
  }
  const policy = meta.getAttribute('content') || '';
  const at = policy.indexOf('connect-src ');
  if (at < 0) return;
  const end = policy.indexOf(';', at);
  const current = policy.slice(at + 'connect-src '.length, end < 0 ? undefined : end).trim().split(/\s+/).filter(Boolean);
  const sources = [...current];
  for (const o of origins) if (!sources.includes(o)) sources.push(o);
  const rewritten = policy.slice(0, at) + 'connect-src ' + sources.join(' ') + (end < 0 ? '' : policy.slice(end));
  meta.setAttribute('content', rewritten);
}
