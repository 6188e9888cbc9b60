// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// wordpress.sh, which fills in the real WordPress's address, a fresh app code,
// the user and an application password. The site is added through the
// overlay as a user would; the page may then move to its plugin version's
// build, where the overview is read. Every wait is for a change of the page.
const SITE = '__SITE__';
const APP_CODE = '__APP_CODE__';
const APP_PASSWORD = '__APP_PASSWORD__';

// The seeded figures hold still over 7 days; set before the first start.
if (!localStorage.getItem('tgl_period')) {
  localStorage.setItem('tgl_period', '7d');
  setTimeout(() => location.reload(), 0);
  return { step: 'seeded' };
}
await until(() => document.documentElement.dataset.tglStarted === '1');
const type = (id, text) => {
  const field = document.getElementById(id);
  field.value = text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
};
const textOf = (id) => document.getElementById(id).textContent;
if (!localStorage.getItem('tgl_sites')) {
  await until(() => shown('tgl-login'));
  document.getElementById('tgl-get-started-btn').click();
  await until(() => shown('tgl-add-site'));
  type('tgl-add-site-url', SITE);
  type('tgl-add-otp', APP_CODE);
  document.getElementById('tgl-add-verify-btn').click();
  await until(() => shown('tgl-add-step-2') || textOf('tgl-add-otp-error') !== '');
  if (textOf('tgl-add-otp-error')) return { step: 'done', failed: 'verify: ' + textOf('tgl-add-otp-error') };
  const named = { site: document.getElementById('tgl-add-site-label').value, user: document.getElementById('tgl-add-username').value };
  sessionStorage.setItem('tg-named', JSON.stringify(named));
  type('tgl-add-app-pass', APP_PASSWORD);
  document.getElementById('tgl-add-confirm-btn').click();
  await until(() => !shown('tgl-add-site') || textOf('tgl-add-error') !== '');
  if (textOf('tgl-add-error')) return { step: 'done', failed: 'connect: ' + textOf('tgl-add-error'), named };
}
await skipToDashboard();
// The first drawing of the overview with the site just added (a later start
// would move to the build of the site's plugin version first).
await viewSettled('overview');
const sites = JSON.parse(localStorage.getItem('tgl_sites'));
return {
  step: 'done',
  named: JSON.parse(sessionStorage.getItem('tg-named') || 'null'),
  label: textOf('tgl-active-label'),
  stored: sites.map((s) => ({ siteUrl: s.siteUrl, label: s.label, credentials: Boolean(s.credentials) })),
  tiles: [...document.querySelectorAll('#tgl-view-overview .tgl-kpi-card')].map((c) =>
    [c.querySelector('.tgl-kpi-label').textContent, c.querySelector('.tgl-kpi-value').textContent]),
  error: document.querySelector('#tgl-view-overview .tgl-empty')?.textContent ?? '',
};
