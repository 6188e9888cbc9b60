// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// language.sh. On a German desktop: the languages the web view was told, the
// page's language and its welcome screen, then a question the program asks
// with its own dialog (language.sh answers it with Escape).
await until(() => document.documentElement.dataset.tglStarted === '1');
const page = {
  languages: [...navigator.languages],
  lang: document.documentElement.lang,
  button: document.getElementById('tgl-get-started-btn').textContent,
  select: document.getElementById('tgl-language-select').value,
};
// The page's German frame is on screen before the dialog holds the page (for the screenshot).
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const answer = window.confirm('Diese Website entfernen?');
// A notification while the program keeps running in the background: both its
// actions (Show, Quit) are the program's own words. Its title and body are the page's.
await window.__DESKTOP_BRIDGE__.invoke('tgl_keep_running', { on: true });
const notified = await window.__DESKTOP_BRIDGE__.invoke('tgl_notify', {
  id: 'demo:stopped:pageviews:2025-03-14', title: 'Demo: Tracking ausgefallen?', body: 'Seitenaufrufe 0 am Fr. 14. März',
}).then(() => 'shown', (e) => 'refused ' + e);
await window.__DESKTOP_BRIDGE__.invoke('tgl_keep_running', { on: false });
return { step: 'done', page, answer, notified };
