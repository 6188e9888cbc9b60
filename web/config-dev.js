// Environment hook for the development page. When the page is served from a WordPress
// plugin folder, the site that serves it is the one to connect to.
(function () {
  var cfg = window.TGL_CONFIG || (window.TGL_CONFIG = {});
  cfg.env = 'development';
  var script = document.currentScript;
  var src = script && script.src ? script.src : '';
  var at = src.indexOf('/wp-content/');
  if (at !== -1) cfg.autoSiteUrl = src.slice(0, at);
})();
