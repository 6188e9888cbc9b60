// Runs in every page of notify.sh before the page's own scripts: the page's
// clock stands at the demo site's moment (12:00 UTC on 15 Mar 2025, and
// runs on from there), so the alerts it finds, and their days, are fixed;
// and every click the shell passes on (tgl-alert-open) is recorded from the
// first moment, with how far the overview had drawn, for notify-checks.js.
/* global performance, window, document */
(() => {
  const opens = [];
  const waiting = [];
  window.addEventListener('tgl-alert-open', (e) => {
    const overview = document.getElementById('tgl-view-overview');
    opens.push({ id: e.detail.id, drawing: Number(overview && overview.dataset.tglDrawing) || 0, visibility: document.visibilityState });
    waiting.splice(0).forEach((resolve) => resolve());
  });
  // Resolves with the n-th click once it came.
  window.__tgNthOpen = async (n) => {
    while (opens.length < n) await new Promise((resolve) => waiting.push(resolve));
    return opens[n - 1];
  };
  const FIXED = Date.parse('2025-03-15T12:00:00Z');
  const Real = Date;
  const started = performance.now();
  const now = () => FIXED + Math.floor(performance.now() - started);
  function FixedDate(...args) {
    if (!new.target) return new Real(now()).toString();
    return args.length ? new Real(...args) : new Real(now());
  }
  FixedDate.prototype = Real.prototype;
  FixedDate.now = now;
  FixedDate.parse = Real.parse;
  FixedDate.UTC = Real.UTC;
  globalThis.Date = FixedDate;
})();
