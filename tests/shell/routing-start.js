// Runs in every page the shell's test twin loads, before the page's own
// scripts (through TG_TEST_START_SCRIPT). It notes the page and counts the
// page's requests and body reads still under way, so routing-checks.js can
// tell when the page's routing has run to its end instead of waiting for time.
(() => {
  // Every page this run of the program loaded, in order (the session lives
  // as long as the run).
  const before = sessionStorage.getItem('tg-pages');
  sessionStorage.setItem('tg-pages', (before ? before + ',' : '') + location.pathname);
  let pending = 0;
  let leaving = false;
  const waiters = [];
  const settle = () => {
    if (pending !== 0) return;
    // One task later: whatever the page does with its last answer runs in
    // the microtasks before it, including starting a next request or a move.
    setTimeout(() => {
      if (pending !== 0 || leaving) return;
      waiters.splice(0).forEach((resolve) => resolve());
    }, 0);
  };
  const track = (promise) => {
    pending++;
    const done = () => {
      pending--;
      settle();
    };
    promise.then(done, done);
    return promise;
  };
  const fetchPage = window.fetch;
  window.fetch = function (...args) {
    return track(Reflect.apply(fetchPage, this, args));
  };
  for (const name of ['text', 'json', 'arrayBuffer', 'blob']) {
    const read = Response.prototype[name];
    Response.prototype[name] = function (...args) {
      return track(Reflect.apply(read, this, args));
    };
  }
  window.addEventListener('beforeunload', () => {
    leaving = true;
  });
  Object.defineProperty(window, '__tgRoutingIdle', {
    value: () =>
      new Promise((resolve) => {
        waiters.push(resolve);
        settle();
      }),
  });
})();
