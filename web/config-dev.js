// Environment hook for the development page. When the page is served from a WordPress
// plugin folder, the site that serves it is the one to connect to.
(function () {
  const cfg = window.TGL_CONFIG || (window.TGL_CONFIG = {});
  cfg.env = 'development';
  const script = document.currentScript;
  const src = script && script.src ? script.src : '';
  const at = src.indexOf('/wp-content/');
  if (at !== -1) cfg.autoSiteUrl = src.slice(0, at);
})();
