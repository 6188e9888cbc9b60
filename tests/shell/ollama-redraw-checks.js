// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// ollama-redraw.sh. The AI settings view, with a local Ollama saved as the
// provider, may start the server when the user opens the view or asks for
// models, never when the view is only drawn again.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bridge = window.__DESKTOP_BRIDGE__;
const running = async () => Boolean((await bridge.invoke('check_ollama')).running);
const modelStatus = () => document.getElementById('tgl-ai-model-status')?.textContent ?? null;

// First page of a clean profile: a site (never reached, so no version routing
// moves the page) and a saved local Ollama provider, then start over on them.
if (seedOnce({
  tgl_sites: [{ id: 's1', label: 'Shop', siteUrl: 'http://127.0.0.1:9', credentials: btoa('user:pass') }],
  tgl_active: 's1',
  tgl_ai_provider: { endpoint: 'http://localhost:11434/v1/chat/completions', apiKey: '', model: 'llama3.2' },
})) {
  return { step: 'seeded' };
}
await skipToDashboard();

const out = { step: 'done', runningAtStart: await running() };

// Opening the view finds the models, starting the server.
document.querySelector('.tgl-nav-link[data-view="ai-settings"]').click();
await until(() => /found|No models/.test(modelStatus() || ''));
out.openedStatus = modelStatus();
out.runningAfterOpen = await running();

// The user stops the server (run.sh kills it on this line).
console.log('TG-STEP stop-ollama');
for (let i = 0; i < 300 && (await running()); i++) await sleep(50);
out.runningAfterStop = await running();

// Redraws that are not an opening: a period change and coming back online.
for (const redraw of ['period', 'online']) {
  const old = document.querySelector('#tgl-view-ai-settings .tgl-ai-settings');
  if (redraw === 'period') {
    const select = document.getElementById('tgl-period-select');
    select.value = select.value === '7d' ? '30d' : '7d';
    select.dispatchEvent(new Event('change'));
  } else {
    window.dispatchEvent(new Event('online'));
  }
  await until(() => {
    const now = document.querySelector('#tgl-view-ai-settings .tgl-ai-settings');
    return Boolean(now) && now !== old;
  });
  // The drawing queues its model discovery as the next task; this runs after it.
  await sleep(0);
  await until(() => modelStatus() !== 'Fetching models\u2026');
  out[redraw + 'Redrawn'] = document.querySelector('#tgl-view-ai-settings .tgl-ai-settings') !== old;
  out[redraw + 'Status'] = modelStatus();
  out[redraw + 'Running'] = await running();
}

// Asking for the models starts it again.
document.getElementById('tgl-ai-refresh-models').click();
await sleep(0);
await until(() => /found|No models/.test(modelStatus() || ''));
out.askedStatus = modelStatus();
out.runningAfterAsk = await running();
return out;
