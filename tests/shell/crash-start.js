// Runs in every page of crash.sh before the page's own scripts: notes the
// address the page was opened with (the app takes its flags out of it) and
// counts the requests to the site's interface.
/* global window, location */
window.__tgOpenedAs = location.href;
window.__tgSiteReads = 0;
const pageFetch = window.fetch;
window.fetch = function (input, init) {
  if (String((input && input.url) || input).includes('/wp-json/')) window.__tgSiteReads += 1;
  return pageFetch.call(this, input, init);
};
