// Runs inside the shell's first page (test builds only, through TG_TEST_SCRIPT)
// as the body of an async function; what it returns is printed as JSON for
// run.sh to judge. It drives the product's own bridge exactly as page scripts do.
// Every wait here waits for an event; nothing waits for time.
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, type: typeof error, error: typeof error === 'string' ? error : String(error && error.message) }),
  );
// The next event of a type on the window.
const next = (type) => new Promise((resolve) => window.addEventListener(type, (e) => resolve(e.detail), { once: true }));

// The start-up flow decides which screen shows; wait for the welcome screen,
// then for two frames so it is painted before run.sh takes its screenshot.
const welcome = () => {
  const el = document.getElementById('tgl-login');
  return Boolean(el) && !el.hidden && el.getBoundingClientRect().height > 0;
};
await until(welcome);
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

const out = { href: location.href, welcome: welcome() };
const bridge = window.__DESKTOP_BRIDGE__;
out.bridge = typeof bridge;
out.bridgeFrozen = Object.isFrozen(bridge);
out.bridgeWritable = Object.getOwnPropertyDescriptor(window, '__DESKTOP_BRIDGE__').writable;

out.unknown = await settle(bridge.invoke('no_such_command'));
out.hostOperation = await settle(bridge.invoke('plugin:window|close', {}));

// The shell's message channel is not reachable from page scripts, nor from a
// frame of the page.
const channelOf = (win) => typeof (win.webkit && win.webkit.messageHandlers && win.webkit.messageHandlers.tallyglass);
out.channelInPage = channelOf(window);
const frame = document.createElement('iframe');
document.body.appendChild(frame);
out.channelInFrame = channelOf(frame.contentWindow);
out.bridgeInFrame = typeof frame.contentWindow.__DESKTOP_BRIDGE__;
frame.remove();

// A page that hooks serialisation sees only what it passed in itself.
const seen = [];
const hook = (name, proto) => {
  const had = Object.getOwnPropertyDescriptor(proto, 'toJSON');
  Object.defineProperty(proto, 'toJSON', {
    configurable: true,
    value() {
      seen.push(Object.keys(this).concat(Object.values(this).filter((v) => typeof v === 'string')).join(' '));
      return this;
    },
  });
  return () => (had ? Object.defineProperty(proto, 'toJSON', had) : delete proto.toJSON);
};
const unhook = [hook('object', Object.prototype), hook('array', Array.prototype)];
out.hookedCall = await settle(bridge.invoke('list_ollama_models', { note: 'mine' }));
unhook.forEach((undo) => undo());
out.hookSaw = seen;

out.checkBefore = await settle(bridge.invoke('check_ollama'));
out.start = await settle(bridge.invoke('start_ollama'));
out.checkAfter = await settle(bridge.invoke('check_ollama', { ignored: true }));
out.list = await settle(bridge.invoke('list_ollama_models'));
out.pullMissing = await settle(bridge.invoke('pull_ollama_model', { model: 'missing' }));
out.pullWithoutModel = await settle(bridge.invoke('pull_ollama_model'));
out.pullOption = await settle(bridge.invoke('pull_ollama_model', { model: '--insecure' }));
out.pull = await settle(bridge.invoke('pull_ollama_model', { model: 'qwen2.5:7b' }));
// A hand-built message nested far too deep is refused; the shell stays up.
out.deep = await settle(bridge.invoke('check_ollama', JSON.parse('['.repeat(5000) + ']'.repeat(5000))));
out.afterDeep = await settle(bridge.invoke('list_ollama_models'));

// Export-style downloads: a Blob address and a download link, twice with
// the same name; each waits until the shell reports the file saved.
out.downloads = [];
for (let i = 0; i < 2; i++) {
  const url = URL.createObjectURL(new Blob([`day,views\n2024-05-01,${i + 1}\n`], { type: 'text/csv' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'tgl-pages-30d.csv';
  document.body.appendChild(a);
  const saved = next('tg-test-download');
  a.click();
  a.remove();
  out.downloads.push(decodeURIComponent(String(await saved).replace(/^.*\//, '')));
  URL.revokeObjectURL(url);
}

// The shell reports each saved file to the page, which names it; "Open
// folder" shows the Downloads folder in the desktop's file manager (run.sh
// reads what the stand-in file manager was asked to open).
out.savedNotice = document.querySelector('#tgl-saved-notice .tgl-saved-notice-text')?.textContent ?? null;
const openFolder = document.querySelector('#tgl-saved-notice .tgl-saved-notice-open');
out.openFolderShown = Boolean(openFolder) && !openFolder.hidden;
if (openFolder) openFolder.click();

// A link to another origin: the shell hands it to the desktop and reports
// that after its decision; the window must still be where it was. (A
// script's click on a target=_blank link is no user gesture, so the popup
// blocker drops it before the shell sees it; new windows are left to the
// unit-tested policy.)
const link = document.createElement('a');
link.href = 'http://127.0.0.1:45678/outside-link';
document.body.appendChild(link);
const sent = next('tg-test-sent-outside');
link.click();
link.remove();
out.sentOutside = await sent;
out.hrefAfterLinks = location.href;

// The page's questions as the program's own dialogs: session.sh answers the
// first with Escape, the second with Return and the alert with Return.
out.confirmAfterEscape = confirm('Remove the site "Demo"?');
out.confirmAfterReturn = confirm('Remove the site "Demo"?');
alert('The site was removed.');
out.alertAnswered = true;
return out;
