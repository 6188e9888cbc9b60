// Runs inside the shell's pages (test builds only, through TG_TEST_SCRIPT) as
// the body of an async function, while keyboard.sh types real keys with
// xdotool. Each "TG-STEP name" line on the console tells keyboard.sh which keys
// to type next; what the script saw is returned as JSON. Waits are for
// changes of the document or of focus, never for time.
const $ = (id) => document.getElementById(id);
const shown = (id) => Boolean($(id)) && !$(id).hidden;
const until = (test) =>
  new Promise((resolve) => {
    if (test()) return resolve();
    const check = () => {
      if (!test()) return;
      watch.disconnect();
      document.removeEventListener('focusin', check, true);
      resolve();
    };
    const watch = new MutationObserver(check);
    watch.observe(document, { subtree: true, childList: true, attributes: true });
    document.addEventListener('focusin', check, true);
  });
const step = (name) => console.log('TG-STEP ' + name);
const focusedId = () => (document.activeElement && document.activeElement.id) || null;
const seen = {};

if (sessionStorage.getItem('tg-keyboard') !== 'second') {
  // First page: the welcome screen and the add-site overlay.
  await until(() => shown('tgl-login') && $('tgl-login').getBoundingClientRect().height > 0);
  const block = $('tgl-welcome-install');
  seen.welcomeInstallHidden = block ? block.hidden : 'missing';
  $('tgl-get-started-btn').focus();
  step('welcome'); // Return
  await until(() => shown('tgl-add-site'));
  seen.openedFocus = focusedId();
  // Four Tabs: through the step's fields and buttons and round to the first.
  const order = [];
  const onFocus = () => order.push(focusedId());
  document.addEventListener('focusin', onFocus, true);
  step('add-site'); // Tab Tab Tab Tab
  await until(() => order.length >= 4);
  document.removeEventListener('focusin', onFocus, true);
  seen.tabOrder = order.join(' ');
  step('wrapped'); // Escape
  await until(() => !shown('tgl-add-site'));
  seen.closedFocus = focusedId();
  seen.welcomeShown = shown('tgl-login');
  // A stored site for the second page, which then asks for a passphrase first.
  localStorage.setItem('tgl_sites', JSON.stringify([{
    id: 'kbd-1', label: 'Keyboard Site', siteUrl: 'https://kbd.invalid', credentials: btoa('u:p'),
  }]));
  localStorage.setItem('tgl_active', 'kbd-1');
  sessionStorage.setItem('tg-keyboard', 'second');
  setTimeout(() => location.reload(), 0);
  return { page: 'first', ...seen };
}

// Second page: set the passphrase, then the command palette.
await until(() => shown('tgl-set-pass'));
seen.setPassFocus = focusedId();
step('set-pass'); // type, Tab, type, Return
await until(() => shown('tgl-app'));
step('app'); // Ctrl+K
await until(() => shown('tgl-palette'));
seen.paletteFocus = focusedId();
seen.paletteRole = $('tgl-palette').getAttribute('role');
step('palette'); // type "dark", Return
await until(() => !shown('tgl-palette'));
seen.theme = document.documentElement.dataset.theme;
seen.storedTheme = localStorage.getItem('tgl_theme');
sessionStorage.removeItem('tg-keyboard');
return { page: 'second', ...seen };
