// Registers the offline cache worker. A page that was already controlled is
// being updated and reloads when the new worker takes over; an uncontrolled
// page reloads once after the first installation unless the user has typed
// something meanwhile.
(function () {
  if (!('serviceWorker' in navigator)) return;
  const container = navigator.serviceWorker;
  let _tglHadSWController = Boolean(container.controller);
  // Controlled from the start: a new release is taking over, not a first visit.
  const updating = _tglHadSWController;
  try {
    container.register('sw.js').catch(function () {});
  } catch (err) {
    // Origins where workers are not allowed: the app runs without offline copies.
  }
  container.addEventListener('controllerchange', function () {
    if (_tglHadSWController) window.location.reload();
    else _tglHadSWController = true;
  });
  // Text the user typed before the first installation finished (the add-site
  // overlay, a form): the page is already controlled after the worker claims
  // it, so it is kept instead of reloaded away.
  function somethingTyped() {
    const fields = document.querySelectorAll('input, textarea');
    for (let i = 0; i < fields.length; i++) {
      const f = fields[i];
      if (f.type === 'checkbox' || f.type === 'radio') {
        if (f.checked !== f.defaultChecked) return true;
      } else if (f.type !== 'hidden' && f.value !== f.defaultValue) {
        return true;
      }
    }
    return false;
  }
  container.addEventListener('message', function (event) {
    if (!event.data || event.data.type !== 'SW_ACTIVATED' || !_tglHadSWController) return;
    if (!updating && somethingTyped()) return;
    window.location.reload();
  });
})();
