// Runs in every page of notify.sh (through TG_TEST_SCRIPT) as the body of an
// async function; what it returns is printed as JSON. The demo site's
// address and credentials and the phase are filled in there.
// alert: the demo site with "keep checking in the background" on; the page
// is told of each notification's click (tgl-alert-open) and opens the alert's
// overview with its day marked; then, once notify-session.sh has closed the
// window and clicked the notification again, the window shows the alert again.
// quit: the same profile at its next start, ready once the shell was told.
// Every wait is for a change of the page or one of its events, never for time.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';
const PHASE = '__PHASE__';

if (seedOnce({
  tgl_sites: [{ id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS }],
  tgl_active: 'demo',
  tgl_alerts_background: { on: true },
})) {
  return { step: 'seeded' };
}
const nthOpen = (n) => window.__tgNthOpen(n);
const visibility = [];
document.addEventListener('visibilitychange', () => visibility.push(document.visibilityState));
const nowVisible = () => new Promise((resolve) => {
  if (document.visibilityState === 'visible') return resolve();
  document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && resolve());
});

await skipToDashboard();
// The root build moves to the build of the site's plugin version; the checks
// run there, where the page stays.
if (!location.pathname.startsWith('/v/')) return { step: 'moving', href: location.href };
// The page has told the shell the stored setting, and the shell answered.
await until(() => document.documentElement.dataset.tglKeepRunning === 'on');
console.log('TG-STEP listening');
if (PHASE === 'quit') {
  // The program's own page may use the Notification API too: the shell allows it.
  const permission = await Notification.requestPermission();
  console.log('TG-STEP ready');
  return { step: 'done', permission };
}

const marked = () => {
  const mark = document.querySelector('#tgl-view-overview .tgl-alert-mark');
  return {
    view: document.querySelector('.tgl-nav-link.tgl-active')?.dataset.view ?? '',
    period: document.getElementById('tgl-period-select')?.value ?? '',
    day: mark?.dataset.alertDate ?? '',
    text: mark?.querySelector('.tgl-alert-mark-text')?.textContent ?? '',
  };
};
// A drawing of the overview newer than `after` has settled with the alert's
// day marked (only an opened alert marks one).
const alertShown = async (after) => {
  await viewSettled('overview', after);
  await until(() => document.querySelector('#tgl-view-overview .tgl-alert-mark') &&
    overview().getAttribute('aria-busy') === 'false');
};
const overview = () => document.getElementById('tgl-view-overview');
const first = await nthOpen(1);
await alertShown(first.drawing);
const firstShown = marked();
// Away from the alert before the window closes, so the second click has to bring it back.
const pagesBefore = Number(document.getElementById('tgl-view-pages')?.dataset.tglDrawing) || 0;
document.querySelector('[data-view="pages"]').click();
await viewSettled('pages', pagesBefore);
console.log('TG-STEP opened');
const second = await nthOpen(2);
await alertShown(second.drawing);
await nowVisible();
return { step: 'done', first: { id: first.id, ...firstShown }, second: { id: second.id, visibility: second.visibility, ...marked() }, visibility };
