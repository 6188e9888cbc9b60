// The add-site overlay: step 1 checks the app code from the user's profile,
// step 2 tests the application password against the site and stores it.
import { state } from '../state.js';
import { byId as $ } from '../dom.js';
import { showAddSiteScreen, showApp, showLogin } from '../screens.js';
import { destroyCharts } from '../charts.js';
import { requestRedraw, dashboardDrawn } from '../view-requests.js';
import { siteRequest, basicCredentials, isAuthError } from '../site-client.js';
import { persistSite } from './records.js';
import { questionText, LABEL_MAX_CHARS, ADDRESS_MAX_CHARS } from './question-text.js';
import { unlockFirst } from '../vault/seal.js';
import { offerPassphrase } from '../vault/offer.js';
import { rememberPluginVersion } from '../versioning.js';
import { followSiteMoves } from './moved-site.js';
import { bindPasswordToggle } from './password-toggle.js';

const CODE_REFUSED = 'Invalid or expired code. Please generate a new one from your WordPress profile.';

// The two step buttons: id, idle text, text while their request runs.
const BUTTONS = {
  verify: ['tgl-add-verify-btn', 'Verify Code', 'Verifying\u2026'],
  connect: ['tgl-add-confirm-btn', 'Connect', 'Connecting\u2026'],
};

// The site step 1 verified ({siteUrl, username}), waiting for step 2's password.
let otpVerified = null;

function setButtonBusy(which, busy) {
  const [id, idle, working] = BUTTONS[which];
  const btn = $(id);
  btn.disabled = busy;
  btn.textContent = busy ? working : idle;
}

// A problem with one field shows under that field; the step's error region
// keeps the text for screen readers (the field points to it) and its place,
// so nothing moves. A problem with no field shows in the region itself.
const FIELD_ERRORS = {
  'tgl-add-site-url': 'tgl-add-site-url-error',
  'tgl-add-otp': 'tgl-add-otp-field-error',
  'tgl-add-app-pass': 'tgl-add-app-pass-error',
};

function showError(regionId, text, fieldId = '') {
  const region = $(regionId);
  region.textContent = text;
  region.classList.toggle('tgl-alert-at-field', Boolean(text && fieldId));
  const step = region.closest('.tgl-add-step');
  for (const [id, slotId] of Object.entries(FIELD_ERRORS)) {
    const input = $(id);
    const slot = $(slotId);
    if (!input || !slot || input.closest('.tgl-add-step') !== step) continue;
    const here = Boolean(text) && id === fieldId;
    slot.textContent = here ? text : '';
    if (here) {
      input.setAttribute('aria-invalid', 'true');
      input.setAttribute('aria-describedby', regionId);
    } else {
      input.removeAttribute('aria-invalid');
      input.removeAttribute('aria-describedby');
    }
  }
}

function showStep(n) {
  $('tgl-add-step-1').hidden = n !== 1;
  $('tgl-add-step-2').hidden = n !== 2;
}

export function showAddSiteOverlay(_prefill) {
  // A tab without the passphrase of the stored vault asks for it first.
  if (unlockFirst()) return;
  showStep(1);
  const url = $('tgl-add-site-url');
  url.value = '';
  url.readOnly = false;
  $('tgl-add-otp').value = '';
  showError('tgl-add-otp-error', '');
  showError('tgl-add-error', '');
  setButtonBusy('verify', false);
  setButtonBusy('connect', false);
  otpVerified = null;
  showAddSiteScreen();
  url.focus();
}

// Back to the dashboard only when it has drawn a view and its active site can
// be read; otherwise (no site, or only sites taken over from account sync
// without credentials) the dashboard never started, and the welcome screen
// is the one that works.
function hideAddSiteOverlay() {
  if (state.sites.length && state.siteUrl && state.credentials && dashboardDrawn()) showApp();
  else showLogin();
}

function validSiteAddress(text) {
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

// The code check answers with its verdict in the body at any status.
async function verifyCode(address, code) {
  const candidate = { siteUrl: address.replace(/\/$/, '') };
  const body = await siteRequest(candidate, 'verify-otp', { method: 'POST', body: { otp: code }, read: 'body' });
  const data = body && typeof body === 'object' ? body.data : null;
  if (!data || typeof data !== 'object' || !data.verified) {
    const message = body && typeof body === 'object' && body.message;
    // The site read the code and refused it: the code field is at fault.
    throw Object.assign(new Error(message ? String(message) : CODE_REFUSED), { codeRefused: true });
  }
  return data;
}

// The address the plugin names for the site, when it is an absolute http(s)
// address of a sane length; a relative or protocol-relative one ("//host") is not.
function namedAddress(value) {
  if (typeof value !== 'string' || value.length > ADDRESS_MAX_CHARS) return null;
  try {
    const u = new URL(value);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch {
    return null;
  }
}

// The application password goes to the address the plugin names. Another
// origin than the typed one is used only once the user has seen and accepted it.
function acceptedAddress(typed, value) {
  const named = namedAddress(value);
  if (!named) throw new Error('The site did not give a web address (http or https) for itself.');
  const typedOrigin = new URL(typed).origin;
  if (named.origin === typedOrigin) return value;
  const question = 'The site gives its address as\n' + questionText(value) + '\nnot ' + questionText(typedOrigin) +
    ' as typed.\n\nConnect to ' + questionText(named.origin) + ' and send your Application Password there?';
  if (!window.confirm(question)) throw new Error('Not connected: the site gave another address than the one you typed.');
  return value;
}

// [text, the field it is about]; no text for none.
function codeProblem(address, code) {
  if (!validSiteAddress(address)) return ['Please enter a valid URL (including https://).', 'tgl-add-site-url'];
  if (code.length !== 6) return ['Please enter the 6-digit code from your profile.', 'tgl-add-otp'];
  return ['', ''];
}

function text(value) {
  return value == null ? '' : String(value);
}

// The plugin's name for the site, unless it is too long to be one (the site
// is then named by its host).
function label(value) {
  const name = text(value);
  return name.length > LABEL_MAX_CHARS ? '' : name;
}

async function onVerify() {
  const address = $('tgl-add-site-url').value.trim();
  const code = $('tgl-add-otp').value.replace(/\D/g, '');
  const [problem, field] = codeProblem(address, code);
  showError('tgl-add-otp-error', problem, field);
  if (problem) return;
  setButtonBusy('verify', true);
  try {
    const data = await verifyCode(address, code);
    otpVerified = {
      siteUrl: acceptedAddress(address, data.site_url),
      username: text(data.username),
      siteLabel: label(data.site_label),
    };
    $('tgl-add-site-label').value = otpVerified.siteUrl;
    // The name the plugin gave, beside the address it gave: the site the code came from.
    const name = $('tgl-add-site-name');
    name.textContent = otpVerified.siteLabel ? 'Named \u201c' + otpVerified.siteLabel + '\u201d by its plugin' : '';
    name.hidden = !otpVerified.siteLabel;
    $('tgl-add-username').value = otpVerified.username;
    const pass = $('tgl-add-app-pass');
    pass.value = '';
    showStep(2);
    pass.focus();
  } catch (err) {
    showError('tgl-add-otp-error', err && err.message ? err.message : String(err), err && err.codeRefused ? 'tgl-add-otp' : '');
    setButtonBusy('verify', false);
  }
}

function onBack() {
  showStep(1);
  otpVerified = null;
  setButtonBusy('verify', false);
}

const AUTH_FAILED = 'Authentication failed. Check your Application Password.';

function connectProblem(password, pending) {
  if (!password) return 'Application Password is required.';
  if (!pending || !pending.siteUrl || !pending.username) return 'Session expired. Please start over.';
  return '';
}

// The field a connection problem is about: the password's own problems only.
const problemField = (text) => (text === AUTH_FAILED || text === 'Application Password is required.' ? 'tgl-add-app-pass' : '');

// Reads the overview of the candidate site with its own credentials; the
// active site stays as it is until the new one is stored. Only a live answer
// counts: no cached answer (which would pass a wrong password when the site
// is down) and no connection banner over the dashboard underneath. The probe
// asks for its own week alone: the dates of a custom period in use mean
// nothing to a site that is not connected yet.
async function probe(pending, password) {
  const candidate = {
    siteUrl: pending.siteUrl.replace(/\/$/, ''),
    credentials: basicCredentials(pending.username, password),
  };
  try {
    await siteRequest(candidate, 'overview', { params: { period: '7d' }, live: true });
    return '';
  } catch (err) {
    return isAuthError(err)
      ? AUTH_FAILED
      : 'Could not reach the site. Please try again.';
  }
}

async function onConnect(onConnected) {
  const password = $('tgl-add-app-pass').value.trim();
  const pending = otpVerified;
  const early = connectProblem(password, pending);
  showError('tgl-add-error', early, problemField(early));
  if (early) return;
  setButtonBusy('connect', true);
  const firstSite = state.sites.length === 0;
  let problem = await probe(pending, password);
  let site = null;
  if (!problem) {
    try {
      site = await persistSite(pending.siteUrl, pending.username, password, pending.siteLabel);
    } catch (err) {
      // The connection worked but the site list could not be stored: another
      // tab sealed it meanwhile (the form waits under the unlock), or storage is full.
      problem = err && err.name === 'VaultLockedError'
        ? err.message : 'Could not save the site. Free some storage and try again.';
    }
  }
  if (problem) {
    showError('tgl-add-error', problem, problemField(problem));
    setButtonBusy('connect', false);
    return;
  }
  otpVerified = null;
  onConnected();
  showApp();
  destroyCharts();
  requestRedraw(state.view);
  if (firstSite) {
    // The next start can then open the fitting build before it asks for the
    // passphrase, and need not ask again there.
    rememberPluginVersion(site);
    offerPassphrase();
  }
}

// onConnected runs once a new site is stored and active, before the overlay closes.
export function bindAddSite(onConnected) {
  const verify = $('tgl-add-verify-btn');
  if (!verify || verify.dataset.bound === '1') return;
  verify.dataset.bound = '1';
  // A stored site may turn out to live elsewhere once this page reads it.
  followSiteMoves();
  verify.addEventListener('click', onVerify);
  $('tgl-add-cancel-btn').addEventListener('click', hideAddSiteOverlay);
  $('tgl-add-back-btn').addEventListener('click', onBack);
  bindPasswordToggle('tgl-add-app-pass-toggle', 'tgl-add-step-2');
  $('tgl-add-confirm-btn').addEventListener('click', () => onConnect(onConnected));
}
