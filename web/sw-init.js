// Registers the offline cache worker. A page that was already controlled is
// being updated and reloads when the new worker takes over; an uncontrolled
// page reloads once after the first installation.
(function () {
  if (!('serviceWorker' in navigator)) return;
  var container = navigator.serviceWorker;
  var _tglHadSWController = Boolean(container.controller);
  try {
    container.register('sw.js').catch(function () {});
  } catch (err) {
    // Origins where workers are not allowed: the app runs without offline copies.
  }
  container.addEventListener('controllerchange', function () {
    if (_tglHadSWController) window.location.reload();
    else _tglHadSWController = true;
  });
  container.addEventListener('message', function (event) {
    if (event.data && event.data.type === 'SW_ACTIVATED' && _tglHadSWController) window.location.reload();
  });
})();
