// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// report.sh. The demo site's address and credentials are filled in there.
// It makes three saves at once, then presses the Report button twice on the
// overview and reads the notice after each press. Every wait is for a change of the page, never for time.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';

// First page of a clean profile: the demo site as a plain list, then start over on it.
// The desktop is German (for GTK's printer names); the app is told English,
// as a user who chose it, so the report's texts and figures are today's.
if (seedOnce({
  tgl_sites: [{ id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS }], tgl_active: 'demo', tgl_language: 'en',
})) {
  return { step: 'seeded' };
}
await skipToDashboard();
// The root build moves to the build of the site's plugin version; the report
// is made there, once, where the page stays.
if (!location.pathname.startsWith('/v/')) return { step: 'moving', href: location.href };
// The overview drawn with its tiles' changes, as a user would see it before pressing.
await viewSettled('overview');

// Three saves at once: one prints, the two that overlap it are told "busy"
// (report.sh holds the first job until both are refused).
const save = (period) => window.__DESKTOP_BRIDGE__.invoke('tgl_save_report', { site: 'Demo', period })
  .then((v) => 'saved ' + v.name, (e) => 'refused ' + e);
const overlap = (await Promise.all([save('7d'), save('7d'), save('7d')])).sort();

const noticeText = () => document.querySelector('#tgl-saved-notice .tgl-saved-notice-text')?.textContent ?? '';
async function press() {
  const box = document.getElementById('tgl-saved-notice');
  if (box) box.hidden = true;
  document.getElementById('tgl-report-btn').click();
  await until(() => shown('tgl-saved-notice') && /report/.test(noticeText()));
  return {
    notice: noticeText(),
    openFolder: !document.querySelector('#tgl-saved-notice .tgl-saved-notice-open').hidden,
    reportCleared: document.getElementById('tgl-report').hidden && document.getElementById('tgl-report').innerHTML === '',
  };
}
const first = await press();
const second = await press();
const bad = await window.__DESKTOP_BRIDGE__.invoke('tgl_save_report', { site: 'Demo', period: '../../x' })
  .then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
return { step: 'done', overlap, first, second, bad, tiles: [...document.querySelectorAll('#tgl-view-overview .tgl-kpi-value')].map((e) => e.textContent) };
