// The Alerts view: every site's alerts newest first (a click opens the
// site's overview on a period that holds the day, the day marked on the
// chart), dismissing, "Ask the assistant", the settings area; the start
// banner "since you last looked", and All Sites' marks on rows with new
// alerts. The alerts themselves are alerts/feed.js's.
import { state } from '../state.js';
import { byId } from '../dom.js';
import { destroyCharts, setChartMark } from '../charts.js';
import { requestView } from '../view-requests.js';
import { choosePeriodWith, localToday } from '../period.js';
import { esc } from '../format.js';
import { onLanguageChange } from '../i18n.js';
import { siteLabel, setActiveSite } from '../sites/records.js';
import { renderSiteSwitcher } from '../sites/switcher.js';
import { noteSiteUsed } from '../sites/site-search.js';
import { offerQuestion } from '../ai/chat.js';
import { signedIn } from '../figures.js';
import {
  checkAlerts, currentAlerts, alertById, checkFailures, alertsChecked, checkRunning, onAlertsFound,
  markAlertsSeen, dismissAlert, sitesWithNewAlerts,
} from '../alerts/feed.js';
import { notificationsOn, setNotificationsOn, siteAlertPrefs, setSiteAlertPrefs } from '../alerts/prefs.js';
import { TEXTS, alertsListHtml, failuresHtml, settingsHtml, periodFor, alertSentence } from './alerts-model.js';

const labelOf = (siteId) => {
  const site = state.sites.find((s) => s && s.id === siteId);
  return site ? siteLabel(site) : siteId;
};

// ---- Opening an alert ---------------------------------------------------------

// The day the overview marks: {siteId, date, alert}, until the next alert is
// shown or the Alerts view drawn again.
let mark = null;

// Makes the alert's site active and puts its day in the period; false when
// the alert or its site is gone (or the page leaves for the site's own app).
function goTo(alert) {
  if (!alert || !state.sites.some((s) => s && s.id === alert.siteId)) return false;
  noteSiteUsed(alert.siteId);
  if (alert.siteId !== state.activeId) {
    if (!setActiveSite(alert.siteId)) return false;
    renderSiteSwitcher();
    destroyCharts();
  }
  choosePeriodWith((range) => periodFor(alert, range, localToday()));
  markAlertsSeen([alert.id]);
  return true;
}

// Opens the alert's site's overview on a period that holds its day, the day
// marked (what a notification's click does). Answers whether it could.
export function showAlert(id) {
  const alert = alertById(id);
  if (!goTo(alert)) {
    requestView('alerts');
    return false;
  }
  mark = { siteId: alert.siteId, date: alert.date, alert };
  requestView('overview');
  return true;
}

function askAbout(id) {
  const alert = alertById(id);
  if (!goTo(alert)) return;
  mark = { siteId: alert.siteId, date: alert.date, alert };
  offerQuestion(TEXTS.question(labelOf(alert.siteId), alert.date, alertSentence(alert, localToday())));
  requestView('ai-chat');
}

// The overview's daily chart (drawn for ctx with these day labels) marks
// the alert's day and says which alert above the chart.
export function markAlertDay(ctx, labels, chartId) {
  if (!mark || mark.siteId !== ctx.site.id || !labels.includes(mark.date)) return;
  setChartMark(chartId, { day: mark.date, label: TEXTS.markLabel() });
  const canvas = ctx.container.querySelector('#' + chartId);
  const card = canvas && (canvas.closest('.tgl-chart-card') || canvas.parentElement);
  if (!card) return;
  const line = document.createElement('p');
  line.className = 'tgl-alert-mark';
  line.dataset.alertDate = mark.date;
  line.innerHTML = '<span class="tgl-alert-mark-text">' + esc(alertSentence(mark.alert, localToday())) + '</span> ' +
    '<a href="#" class="tgl-alert-mark-back">' + esc(TEXTS.backToAlerts()) + '</a>';
  line.querySelector('a').addEventListener('click', (ev) => {
    ev.preventDefault();
    requestView('alerts');
  });
  card.parentNode.insertBefore(line, card);
}

// ---- The start banner and All Sites' marks ---------------------------------

function hideBanner() {
  const el = byId('tgl-alerts-banner');
  if (el) el.hidden = true;
}

// The count the banner says, for a language change to say it again.
let bannerCount = 0;

function showBanner(count) {
  const el = byId('tgl-alerts-banner');
  if (!el) return;
  bannerCount = count;
  byId('tgl-alerts-banner-text').textContent = TEXTS.banner(count);
  if (el.dataset.bound !== '1') {
    el.dataset.bound = '1';
    byId('tgl-alerts-banner-link').addEventListener('click', (ev) => {
      ev.preventDefault();
      requestView('alerts');
    });
    byId('tgl-alerts-banner-dismiss').addEventListener('click', hideBanner);
  }
  el.hidden = false;
}

// All Sites' rows of sites with alerts not yet seen carry a mark.
export function markSiteRows(container) {
  if (!container) return;
  const marked = new Set(sitesWithNewAlerts());
  for (const tr of container.querySelectorAll('tr[data-site-id]')) {
    const on = marked.has(tr.dataset.siteId);
    const badge = tr.querySelector('.tgl-sites-alert-mark');
    tr.classList.toggle('tgl-sites-row--alerts', on);
    if (on && badge) {
      badge.textContent = TEXTS.sitesMark();
    } else if (on && tr.cells[0]) {
      const a = document.createElement('span');
      a.className = 'tgl-sites-alert-mark';
      a.textContent = TEXTS.sitesMark();
      tr.cells[0].appendChild(a);
    } else if (!on && badge) {
      badge.remove();
    }
  }
}

// After the first check of the page: the banner names how many sites have
// alerts not yet seen. Every check marks All Sites' rows again, and counts
// itself on <html> (data-tgl-alert-checks: a driver's signal; nothing in
// the app reads it).
let checks = 0;

export function bindAlertNotices() {
  onLanguageChange(() => {
    const el = byId('tgl-alerts-banner');
    if (el && !el.hidden) byId('tgl-alerts-banner-text').textContent = TEXTS.banner(bannerCount);
  });
  onAlertsFound(() => {
    markSiteRows(byId('tgl-view-sites'));
    checks++;
    const count = sitesWithNewAlerts().length;
    if (checks === 1 && count && state.view !== 'alerts') showBanner(count);
    document.documentElement.dataset.tglAlertChecks = String(checks);
  });
}

// ---- The view -------------------------------------------------------------------

// What fills the "Keep checking in the background" slot of the settings
// (the desktop program's part): fn(slot) each time the settings are drawn.
const slotFillers = new Set();

export function onBackgroundSlot(fn) {
  slotFillers.add(fn);
  return () => slotFillers.delete(fn);
}

function settingsState() {
  return {
    notify: notificationsOn(),
    sites: state.sites.filter((s) => s && signedIn(s)).map((s) => ({ id: s.id, label: siteLabel(s), ...siteAlertPrefs(s.id) })),
  };
}

// The list as the last check left it; the items shown count as seen from now on.
function paintList(container) {
  const list = container.querySelector('#tgl-alerts-items');
  if (!list) return;
  const alerts = currentAlerts();
  const anyChecked = state.sites.some((s) => s && signedIn(s) && siteAlertPrefs(s.id).on);
  list.innerHTML = failuresHtml(checkFailures(), labelOf) + alertsListHtml(alerts, labelOf, { anyChecked, today: localToday() });
  markAlertsSeen(alerts.filter((a) => a.isNew).map((a) => a.id));
}

// The list after a check: a new one when `reason` asks (after the one under
// way), else the one under way or the page's last.
function checked(reason = '') {
  if (reason) return checkAlerts({ reason });
  const running = checkRunning();
  if (running) return running;
  return alertsChecked() ? Promise.resolve() : checkAlerts({ reason: 'view' });
}

function redrawAfter(ctx, change, reason) {
  return ctx.again(async (fresh) => {
    fresh.painted();
    await change();
    await checked(reason);
    if (fresh.current()) paintList(fresh.container);
  });
}

function onClick(ctx, ev) {
  const target = ev.target instanceof Element ? ev.target : null;
  const item = target && target.closest('.tgl-alert-item');
  if (target && target.closest('#tgl-alerts-check')) {
    redrawAfter(ctx, () => {}, 'asked');
    return;
  }
  if (!item) return;
  const id = item.dataset.alertId;
  if (target.closest('.tgl-alert-dismiss')) {
    ctx.again(async (fresh) => {
      fresh.painted();
      await dismissAlert(id);
      if (fresh.current()) paintList(fresh.container);
    });
  } else if (target.closest('.tgl-alert-ask')) {
    askAbout(id);
  } else if (target.closest('.tgl-alert-open')) {
    showAlert(id);
  }
}

function onChange(ctx, ev) {
  const target = ev.target instanceof Element ? ev.target : null;
  if (!target) return;
  if (target.id === 'tgl-alerts-notify') {
    setNotificationsOn(target.checked).catch(() => {});
    return;
  }
  const row = target.closest('tr[data-site-id]');
  if (!row) return;
  const siteId = row.dataset.siteId;
  if (target.matches('.tgl-alerts-site-on')) {
    redrawAfter(ctx, () => setSiteAlertPrefs(siteId, { on: target.checked }).catch(() => {}), 'settings');
  } else if (target.matches('.tgl-alerts-sensitivity')) {
    redrawAfter(ctx, () => setSiteAlertPrefs(siteId, { sensitivity: target.value }).catch(() => {}), 'settings');
  }
}

export async function renderAlerts(container, ctx) {
  mark = null;
  hideBanner();
  container.innerHTML = '<div class="tgl-alerts">' +
    '<div class="tgl-alerts-head"><p class="tgl-field-hint tgl-alerts-intro">' + esc(TEXTS.intro()) + '</p>' +
    '<button type="button" id="tgl-alerts-check" class="tgl-btn tgl-btn-ghost">' + esc(TEXTS.checkNow()) + '</button></div>' +
    '<div id="tgl-alerts-items" class="tgl-alerts-items"><p class="tgl-field-hint">' + esc(TEXTS.checking()) + '</p></div>' +
    settingsHtml(settingsState()) + '</div>';
  const slot = container.querySelector('#tgl-alerts-background-slot');
  for (const fn of slotFillers) {
    try {
      fn(slot);
    } catch (err) {
      console.error(err);
    }
  }
  container.onclick = (ev) => onClick(ctx, ev);
  container.onchange = (ev) => onChange(ctx, ev);
  ctx.painted();
  await checked();
  if (ctx.current()) paintList(container);
}
