// Runs inside the shell's first page (test builds only, through TG_TEST_SCRIPT)
// as the body of an async function; what it returns is printed as JSON for
// run.sh to judge. It drives the product's own bridge exactly as page scripts do.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, type: typeof error, error: typeof error === 'string' ? error : String(error && error.message) }),
  );

// The start-up flow decides which screen shows; wait for the welcome screen.
const welcome = () => {
  const el = document.getElementById('tgl-login');
  return el && !el.hidden && el.getBoundingClientRect().height > 0;
};
for (let i = 0; i < 300 && !welcome(); i++) await sleep(100);
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

const out = { href: location.href, welcome: welcome() };
const bridge = window.__DESKTOP_BRIDGE__;
out.bridge = typeof bridge;
out.bridgeFrozen = Object.isFrozen(bridge);
out.bridgeWritable = Object.getOwnPropertyDescriptor(window, '__DESKTOP_BRIDGE__').writable;

out.unknown = await settle(bridge.invoke('no_such_command'));
out.hostOperation = await settle(bridge.invoke('plugin:window|close', {}));
// A caller that reaches the message channel without the bridge's token.
out.forged = await settle(
  window.webkit.messageHandlers.tallyglass.postMessage(JSON.stringify({ token: 'guess', name: 'start_ollama', args: {} })),
);

out.checkBefore = await settle(bridge.invoke('check_ollama'));
out.start = await settle(bridge.invoke('start_ollama'));
out.checkAfter = await settle(bridge.invoke('check_ollama', { ignored: true }));
out.list = await settle(bridge.invoke('list_ollama_models'));
out.pullMissing = await settle(bridge.invoke('pull_ollama_model', { model: 'missing' }));
out.pullWithoutModel = await settle(bridge.invoke('pull_ollama_model'));
out.pull = await settle(bridge.invoke('pull_ollama_model', { model: 'qwen2.5:7b' }));

// Export-style downloads: a Blob address and a download link, twice with
// the same name.
for (let i = 0; i < 2; i++) {
  const url = URL.createObjectURL(new Blob([`day,views\n2024-05-01,${i + 1}\n`], { type: 'text/csv' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'tgl-pages-30d.csv';
  document.body.appendChild(a);
  a.click();
  a.remove();
  await sleep(1500);
  URL.revokeObjectURL(url);
}

// A link to another origin: the window must stay. (A script's click on a
// target=_blank link is no user gesture, so the popup blocker drops it before
// the shell sees it; new windows are left to the unit-tested policy.)
const link = document.createElement('a');
link.href = 'http://127.0.0.1:45678/outside-link';
document.body.appendChild(link);
link.click();
link.remove();
await sleep(1500);
out.hrefAfterLinks = location.href;
return out;
