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
import { t, onLanguageChange } from '../i18n.js';

// The two step buttons: id, idle text, text while their request runs.
const BUTTONS = {
  verify: ['tgl-add-verify-btn', 'addSite.step1.verify', 'addSite.step1.verifying'],
  connect: ['tgl-add-confirm-btn', 'addSite.step2.connect', 'addSite.step2.connecting'],
};

// The site step 1 verified ({siteUrl, username}), waiting for step 2's password.
let otpVerified = null;

function setButtonBusy(which, busy) {
  const [id, idle, working] = BUTTONS[which];
  const btn = $(id);
  btn.disabled = busy;
  btn.textContent = t(busy ? working : idle);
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
    throw Object.assign(new Error(message ? String(message) : t('addSite.error.codeRefused')), { codeRefused: true });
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
  if (!named) throw new Error(t('addSite.error.noAddress'));
  const typedOrigin = new URL(typed).origin;
  if (named.origin === typedOrigin) return value;
  const question = t('addSite.question.otherAddress', {
    named: questionText(value), typed: questionText(typedOrigin), origin: questionText(named.origin),
  });
  if (!window.confirm(question)) throw new Error(t('addSite.error.otherAddress'));
  return value;
}

// [text, the field it is about]; no text for none.
function codeProblem(address, code) {
  if (!validSiteAddress(address)) return [t('addSite.error.badUrl'), 'tgl-add-site-url'];
  if (code.length !== 6) return [t('addSite.error.badCode'), 'tgl-add-otp'];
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
    name.textContent = otpVerified.siteLabel ? t('addSite.step2.namedBy', { label: otpVerified.siteLabel }) : '';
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

// A connection problem: [text, the field it is about] (the password's own
// problems name the password field); no text for none.
const PASSWORD = 'tgl-add-app-pass';

function connectProblem(password, pending) {
  if (!password) return [t('addSite.error.passwordRequired'), PASSWORD];
  if (!pending || !pending.siteUrl || !pending.username) return [t('addSite.error.sessionExpired'), ''];
  return ['', ''];
}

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
    return ['', ''];
  } catch (err) {
    return isAuthError(err) ? [t('addSite.error.authFailed'), PASSWORD] : [t('addSite.error.unreachable'), ''];
  }
}

async function onConnect(onConnected) {
  const password = $('tgl-add-app-pass').value.trim();
  const pending = otpVerified;
  const [early, earlyField] = connectProblem(password, pending);
  showError('tgl-add-error', early, earlyField);
  if (early) return;
  setButtonBusy('connect', true);
  const firstSite = state.sites.length === 0;
  let [problem, field] = await probe(pending, password);
  let site = null;
  if (!problem) {
    try {
      site = await persistSite(pending.siteUrl, pending.username, password, pending.siteLabel);
    } catch (err) {
      // The connection worked but the site list could not be stored: another
      // tab sealed it meanwhile (the form waits under the unlock), or storage is full.
      problem = err && err.name === 'VaultLockedError' ? err.message : t('addSite.error.notSaved');
      field = '';
    }
  }
  if (problem) {
    showError('tgl-add-error', problem, field);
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
  // The step buttons' labels are this module's (they change while a request runs).
  onLanguageChange(() => {
    for (const [which, [id]] of Object.entries(BUTTONS)) setButtonBusy(which, $(id).disabled);
  });
  $('tgl-add-confirm-btn').addEventListener('click', () => onConnect(onConnected));
}
