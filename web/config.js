// Environment hook for the production page. A deployment may replace this file
// with one that presets fields of window.TGL_CONFIG; the dashboard never replaces it.
(function () {
  const DEV_HOSTS = ['dev.tallyglass.app', 'localhost', '127.0.0.1'];
  const TEST_HOSTS = ['test.tallyglass.app'];
  const cfg = window.TGL_CONFIG || (window.TGL_CONFIG = {});
  if (!cfg.env) {
    const host = window.location.hostname;
    if (DEV_HOSTS.indexOf(host) !== -1) cfg.env = 'development';
    else if (TEST_HOSTS.indexOf(host) !== -1) cfg.env = 'test';
    else cfg.env = 'production';
  }
})();
