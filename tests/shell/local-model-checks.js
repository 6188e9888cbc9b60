// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// local-model.sh. It takes the chat's "Use a local model" path against the
// stand-in ollama, then asks one question. The demo site's address and
// credentials are filled in by local-model.sh.
const SITE = '__SITE__';
const CREDENTIALS = '__CREDENTIALS__';
const QUESTION = 'What is my traffic overview?';

// Resolves once the condition holds, re-checked on every change of the page;
// the limit only turns a hang into a failure.
const waitFor = (condition, what, limitMs = 90000) => new Promise((resolve, reject) => {
  if (condition()) { resolve(); return; }
  const observer = new MutationObserver(() => {
    if (!condition()) return;
    observer.disconnect();
    clearTimeout(timer);
    resolve();
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const timer = setTimeout(() => { observer.disconnect(); reject(new Error('no ' + what)); }, limitMs);
});
const shown = (id) => {
  const el = document.getElementById(id);
  return Boolean(el) && !el.hidden && !el.closest('[hidden]');
};
const text = (selector) => [...document.querySelectorAll(selector)].map((el) => el.textContent);

// First page of a clean profile: the demo site as a stored plain list.
if (!localStorage.getItem('tgl_sites')) {
  localStorage.setItem('tgl_sites', JSON.stringify([{ id: 'demo', label: 'Demo', siteUrl: SITE, credentials: CREDENTIALS }]));
  localStorage.setItem('tgl_active', 'demo');
  setTimeout(() => location.reload(), 0);
  return { step: 'seeded' };
}

window.confirm = () => true;
await waitFor(() => shown('tgl-set-pass') || shown('tgl-app'), 'dashboard or passphrase overlay');
if (shown('tgl-set-pass')) document.getElementById('tgl-set-pass-skip-btn').click();
await waitFor(() => shown('tgl-app'), 'dashboard');

document.querySelector('.tgl-nav-link[data-view="ai-chat"]').click();
await waitFor(() => shown('tgl-ai-use-local'), '"Use a local model" button');
const out = { step: 'done', offered: document.getElementById('tgl-ai-use-local').textContent };
document.getElementById('tgl-ai-use-local').click();

// Without an installed model the chat offers a small one; its download shows progress.
await waitFor(() => shown('tgl-ai-where') || shown('tgl-ai-pull-small'), 'badge or download offer');
if (shown('tgl-ai-pull-small')) {
  out.downloadOffer = document.getElementById('tgl-ai-pull-small').textContent;
  // Every value the bar took, from the old values its changes record (several
  // changes may reach the observer at once) and the value it ends on.
  out.progress = [];
  const keep = (v) => { if (v !== null && out.progress.at(-1) !== v) out.progress.push(v); };
  const watch = new MutationObserver((records) => {
    const changes = records.filter((r) => r.target.id === 'tgl-ai-pull-progress');
    if (!changes.length) return;
    // Each change's old value in order, then the value after the last.
    for (const r of changes.slice(1)) keep(r.oldValue);
    keep(changes.at(-1).target.getAttribute('value'));
  });
  watch.observe(document, { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['value'] });
  document.getElementById('tgl-ai-pull-small').click();
  await waitFor(() => shown('tgl-ai-where'), 'badge after the download');
  watch.disconnect();
}

out.badge = document.getElementById('tgl-ai-where').textContent;
out.provider = JSON.parse(localStorage.getItem('tgl_ai_provider'));

document.getElementById('tgl-ai-input').value = QUESTION;
document.getElementById('tgl-ai-send').click();
await waitFor(() => document.querySelector('#tgl-ai-messages details.tgl-ai-sources'), 'checked answer');
out.answer = text('#tgl-ai-messages .tgl-ai-msg:last-child .tgl-ai-msg-text')[0];
out.marked = text('#tgl-ai-messages .tgl-ai-msg-text span.tgl-ai-unverified');
out.count = text('#tgl-ai-messages .tgl-ai-unverified-count');
out.sentTo = text('#tgl-ai-messages .tgl-ai-sources-to');
return out;
