// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// crash.sh, which ends the web process (SIGUSR2) at each "ready" result.
// Every wait is for a change of the page, never for time.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';

// The plain page the shell shows once the web process has ended: read it,
// then follow its Reload link as a user would.
const stopped = document.getElementById('tgl-stopped');
if (stopped) {
  const reload = document.getElementById('tgl-stopped-reload');
  const seen = {
    step: 'stopped',
    heading: stopped.querySelector('h1').textContent,
    next: document.getElementById('tgl-stopped-next').textContent,
    reload: reload.getAttribute('href'),
    scripts: document.scripts.length,
  };
  setTimeout(() => reload.click(), 0);
  return seen;
}

if (seedOnce({ tgl_sites: [{ id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS }], tgl_active: 'demo' })) {
  return { step: 'seeded' };
}
await skipToDashboard();
if (window.__tgOpenedAs.includes('tgl-safe-start')) {
  // The start after two ends in a row: the dashboard and its site menu,
  // and not one request to the site.
  await until(() => document.documentElement.dataset.tglSafeStart === '1');
  return {
    step: 'done',
    href: location.href,
    siteReads: window.__tgSiteReads,
    active: document.getElementById('tgl-active-label').textContent,
    dashboard: shown('tgl-app'),
    overview: document.getElementById('tgl-view-overview').innerHTML,
    overviewShown: shown('tgl-view-overview'),
  };
}
if (!location.pathname.startsWith('/v/')) return { step: 'moving' };
// The app back as before: the overview's figures drawn from the site.
await until(() => document.querySelectorAll('#tgl-view-overview .tgl-kpi-value').length === 4);
return {
  step: 'ready',
  href: location.href,
  tiles: [...document.querySelectorAll('#tgl-view-overview .tgl-kpi-value')].map((e) => e.textContent),
};
