// The helpers every page check of the shell's end-to-end scripts uses, put
// in front of it by page_checks in lib.sh. Every wait is for a change of the
// page, never for time.
/* exported shown, until */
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
