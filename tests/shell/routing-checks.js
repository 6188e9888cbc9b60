// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON. The demo
// site's address and credentials are filled in by routing.sh. Every wait is
// for a change of the page or for its requests to finish, never for time.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';
// 'plain': the passphrase is skipped; 'vault': one is set on the first start
// and typed on every later one.
const MODE = '__MODE__';
const PASSPHRASE = 'correct horse battery staple';

// First page of a clean profile: store the demo site as a plain list, as a
// user who added it yesterday would have, and start over on it.
if (seedOnce({ tgl_sites: [{ id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS }], tgl_active: 'demo' })) {
  return { step: 'seeded', href: location.href };
}

// A page that keeps moving never settles anywhere: after more pages than
// any start needs, say so at once instead of leaving the run to time out.
if ((sessionStorage.getItem('tg-pages') || '').split(',').length > 8) {
  return { step: 'runaway', href: location.href, pages: sessionStorage.getItem('tg-pages') };
}

// A plain list asks for a passphrase first and a sealed one for the unlock;
// either way the dashboard then reads the plugin's version and moves the page
// when a build fits. The questions asked are kept in the session, which
// lives as long as this run of the program, since a page that moves on
// returns no result.
await until(() => shown('tgl-set-pass') || shown('tgl-unlock') || shown('tgl-app'));
window.confirm = () => true;
const ask = (what) => {
  const before = sessionStorage.getItem('tg-asked');
  sessionStorage.setItem('tg-asked', before ? before + ',' + what : what);
};
const type = (id, text) => {
  const field = document.getElementById(id);
  field.value = text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
};
if (shown('tgl-set-pass')) {
  ask('set');
  if (MODE === 'vault') {
    type('tgl-set-pass-1', PASSPHRASE);
    type('tgl-set-pass-2', PASSPHRASE);
    document.getElementById('tgl-set-pass-btn').click();
  } else {
    document.getElementById('tgl-set-pass-skip-btn').click();
  }
} else if (shown('tgl-unlock')) {
  ask('unlock');
  type('tgl-unlock-pass', PASSPHRASE);
  document.getElementById('tgl-unlock-btn').click();
}
await until(() => shown('tgl-app'));
// The badge shows once the version is known; the routing starts right after
// it, and has run to its end when the page's requests are all answered.
await until(() => document.getElementById('tgl-plugin-version').textContent);
await window.__tgRoutingIdle();
return {
  step: 'started',
  href: location.href,
  asked: sessionStorage.getItem('tg-asked'),
  pages: sessionStorage.getItem('tg-pages'),
  app: shown('tgl-app'),
  badge: document.getElementById('tgl-plugin-version').textContent,
  banner: document.querySelector('#tgl-compat-banner .tgl-compat-message')?.textContent ?? null,
};
