// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON. The demo
// site's address and credentials are filled in by routing.sh.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shown = (id) => {
  const el = document.getElementById(id);
  return Boolean(el) && !el.hidden;
};

// First page of a clean profile: store the demo site as a plain list, as a
// user who added it yesterday would have, and start over on it.
if (!localStorage.getItem('tgl_sites')) {
  localStorage.setItem('tgl_sites', JSON.stringify([
    { id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS },
  ]));
  localStorage.setItem('tgl_active', 'demo');
  setTimeout(() => location.reload(), 0);
  return { step: 'seeded', href: location.href };
}

// A plain list asks for a passphrase first; skipping it opens the dashboard,
// which reads the plugin's version and moves the page when a build fits.
for (let i = 0; i < 200 && !shown('tgl-set-pass') && !shown('tgl-app'); i++) await sleep(50);
window.confirm = () => true;
if (shown('tgl-set-pass')) document.getElementById('tgl-set-pass-skip-btn').click();
for (let i = 0; i < 100 && !shown('tgl-app'); i++) await sleep(50);
// Give the version check time to answer before reporting where the page is.
for (let i = 0; i < 60 && !document.getElementById('tgl-plugin-version').textContent; i++) await sleep(50);
await sleep(500);
return {
  step: 'started',
  href: location.href,
  app: shown('tgl-app'),
  badge: document.getElementById('tgl-plugin-version').textContent,
};
