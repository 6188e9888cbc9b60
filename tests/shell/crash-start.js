// Runs in every page of crash.sh before the page's own scripts: notes the
// address the page was opened with (the app takes its flags out of it) and
// counts the requests that leave the app's own origin: the site's, in
// whatever form its address takes (/wp-json/, ?rest_route=, the info check).
/* global window, location, URL */
window.__tgOpenedAs = location.href;
window.__tgSiteReads = 0;
const pageFetch = window.fetch;
window.fetch = function (input, init) {
  try {
    if (new URL(String((input && input.url) || input), location.href).origin !== location.origin) {
      window.__tgSiteReads += 1;
    }
  } catch {
    // Not an address: the page's own fetch refuses it.
  }
  return pageFetch.call(this, input, init);
};
