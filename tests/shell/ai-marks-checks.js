// Runs in every page the shell's test twin loads (through TG_TEST_SCRIPT) as
// the body of an async function; what it returns is printed as JSON for
// ai-marks.sh: the computed styles of the AI settings' endpoint field in the
// dark theme, and of the mark around an invented figure in a chat answer.
const ENDPOINT = '__AI_ENDPOINT__';

if (seedOnce({
  tgl_sites: [{ id: 'demo', label: 'Demo', siteUrl: '__SITE__', credentials: '__CREDENTIALS__' }],
  tgl_active: 'demo',
  tgl_theme: 'dark',
  tgl_ai_provider: {
    endpoint: ENDPOINT, apiKey: '', model: 'tally-mini',
    voiceInput: false, voiceOutput: false, voiceLang: 'en-US', voiceSpeed: 1, autoSpeak: false,
  },
})) {
  return { step: 'seeded' };
}
await skipToDashboard();
const out = { step: 'done', theme: document.documentElement.dataset.theme };
const styleOf = (id) => getComputedStyle(document.getElementById(id));

// The stored endpoint is a custom one, so the field is editable.
document.querySelector('.tgl-nav-link[data-view="ai-settings"]').click();
await until(() => shown('tgl-view-ai-settings') && document.getElementById('tgl-ai-endpoint'));
out.editable = {
  readonly: document.getElementById('tgl-ai-endpoint').readOnly,
  endpoint: styleOf('tgl-ai-endpoint').backgroundColor,
  key: styleOf('tgl-ai-key').backgroundColor,
};
// A preset makes it read-only.
const provider = document.getElementById('tgl-ai-provider');
provider.value = 'openai';
provider.dispatchEvent(new Event('change', { bubbles: true }));
out.readOnly = {
  readonly: document.getElementById('tgl-ai-endpoint').readOnly,
  endpoint: styleOf('tgl-ai-endpoint').backgroundColor,
};

document.querySelector('.tgl-nav-link[data-view="ai-chat"]').click();
await until(() => shown('tgl-view-ai-chat') && document.getElementById('tgl-ai-input'));
document.getElementById('tgl-ai-input').value = 'How many items did I sell?';
document.getElementById('tgl-ai-send').click();
await until(() => document.querySelector('#tgl-ai-messages details.tgl-ai-sources'));
const marks = [...document.querySelectorAll('#tgl-ai-messages .tgl-ai-msg-text span.tgl-ai-unverified')];
out.marked = marks.map((el) => el.textContent);
if (marks.length) {
  const s = getComputedStyle(marks[0]);
  out.mark = { borderBottomStyle: s.borderBottomStyle, borderBottomWidth: s.borderBottomWidth, borderBottomColor: s.borderBottomColor };
}
return out;
