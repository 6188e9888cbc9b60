// Runs in the page of shots.sh (through TG_TEST_SCRIPT) as the body of an
// async function, after tests/shell/checks-prelude.js. Each "TG-STEP shot-…"
// line asks shots.sh for a screenshot; it answers with F8 once taken. The
// texts of the question and the notification are the German catalogue's.
const step = (name) => new Promise((resolve) => {
  const done = (e) => {
    if (e.key !== 'F8') return;
    window.removeEventListener('keydown', done, true);
    resolve();
  };
  window.addEventListener('keydown', done, true);
  console.log('TG-STEP ' + name);
});
const drawn = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

await until(() => document.documentElement.dataset.tglStarted === '1');
await drawn();
await step('shot-welcome');
const de = await fetch('locales/de.json').then((r) => r.json());
// The question the sites menu asks before removing a site.
const answer = window.confirm(de['sites.menu.removeQuestion']);
// An alert of the demo site as the page words it (its day and figures those of the demo's stop).
const on = new Intl.DateTimeFormat('de-DE', { weekday: 'short', day: 'numeric', month: 'short', timeZone: 'UTC' })
  .format(new Date('2025-03-14T12:00:00Z'));
const fill = (text, params) => text.replace(/\{\{(\w+)\}\}/g, (_, k) => params[k]);
await window.__DESKTOP_BRIDGE__.invoke('tgl_keep_running', { on: true });
const notified = await window.__DESKTOP_BRIDGE__.invoke('tgl_notify', {
  id: 'demo:stopped:pageviews:2025-03-14',
  title: fill(de['alerts.notify.title.stopped'], { site: 'Demo' }),
  body: fill(de['alerts.text.stoppedDay'], { views: '0', on, about: '65' }),
}).then(() => 'shown', (e) => 'refused ' + e);
await step('shot-notified');
await window.__DESKTOP_BRIDGE__.invoke('tgl_keep_running', { on: false });
return { step: 'done', lang: document.documentElement.lang, answer, notified };
