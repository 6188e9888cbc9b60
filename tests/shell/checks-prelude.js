// The helpers every page check of the shell's end-to-end scripts uses, put
// in front of it by page_checks in lib.sh. Every wait is for a change of the
// page, never for time.
/* exported shown, until, viewSettled, seedOnce, skipToDashboard */
const shown = (id) => {
  const el = document.getElementById(id);
  return Boolean(el) && !el.hidden;
};
// Resolves once `test` holds, checking again on every change of the document.
const until = (test) =>
  new Promise((resolve) => {
    if (test()) return resolve();
    const watch = new MutationObserver(() => {
      if (test()) {
        watch.disconnect();
        resolve();
      }
    });
    watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
// Resolves once a drawing of the view newer than `after` (the container's
// data-tgl-drawing before the step that draws it) has settled: everything it
// read is painted, the tiles' changes against the previous period included.
const viewSettled = (view, after = 0) =>
  until(() => {
    const el = document.getElementById('tgl-view-' + view);
    return Boolean(el) && el.getAttribute('aria-busy') === 'false' && (Number(el.dataset.tglDrawing) || 0) > after;
  });
// On the first page of a clean profile: stores the given items (texts as
// they are, anything else as JSON) and starts over on them; answers whether
// it did (the check then returns at once).
const seedOnce = (items) => {
  if (localStorage.getItem('tgl_sites')) return false;
  for (const [key, value] of Object.entries(items)) {
    localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  }
  setTimeout(() => location.reload(), 0);
  return true;
};
// Past the passphrase offer (skipped, its warning confirmed) to the dashboard.
const skipToDashboard = async () => {
  window.confirm = () => true;
  await until(() => shown('tgl-set-pass') || shown('tgl-app'));
  if (shown('tgl-set-pass')) document.getElementById('tgl-set-pass-skip-btn').click();
  await until(() => shown('tgl-app'));
};
