// Import rules of the page scripts (web/src), checked by `tools/dev.sh test`:
// no circles, and imports only point down the layers
//   app (main, language-start, startup, view-table) → router (router, view-context) → features
//   → site client → ground.
// A module in no layer fails the check until it is given one here. Within the
// features layer, views/ is a leaf: a view's module is imported only by other
// views and the app's wiring, so what several screens share lives outside it.
const GROUND = '^web/src/(state|store-events|i18n|period|projection|format|dom|platform|shell-failures|screens|charts|view-requests|a11y|theme)\\.js$';
const CLIENT = '^web/src/(answers|list-cut|site-client|site-moves|api)\\.js$';
const FEATURES = '^web/src/((versioning|install|install-commands|palette|read-errors|notes|report|report-model|figures|compare-model|sites-model|tables-model|data-age|saved-notice)\\.js$|(vault|sites|views|ai|alerts)/)';
const ROUTER = '^web/src/(router|view-context)\\.js$';
const APP = '^web/src/(main|language-start|startup|view-table)\\.js$';
const ANY_LAYER = [GROUND, CLIENT, FEATURES, ROUTER, APP].map((re) => '(' + re + ')').join('|');

const layer = (name, from, allowed) => ({
  name,
  severity: 'error',
  comment: `${name}: may import only ${allowed.join(', ')}`,
  from: { path: from },
  to: { path: '^web/src/', pathNot: allowed.map((re) => '(' + re + ')').join('|') },
});

module.exports = {
  forbidden: [
    { name: 'no-circular', severity: 'error', from: {}, to: { circular: true } },
    layer('ground', GROUND, [GROUND]),
    layer('site-client', CLIENT, [GROUND, CLIENT]),
    layer('features', FEATURES, [GROUND, CLIENT, FEATURES]),
    layer('router', ROUTER, [GROUND, CLIENT, FEATURES, ROUTER]),
    {
      name: 'shared-imports-no-view',
      severity: 'error',
      comment: 'a module outside views/ (but the app wiring) imports no view: what several screens share lives outside views/',
      from: { path: '^web/src/', pathNot: '(^web/src/views/)|(' + APP + ')' },
      to: { path: '^web/src/views/' },
    },
    {
      name: 'client-draws-nothing',
      severity: 'error',
      comment: 'the site client draws nothing: it reports states and errors, read-errors.js shows them',
      from: { path: CLIENT },
      to: { path: '^web/src/((screens|charts|dom|theme|a11y)\\.js$|(views|ai|sites)/)' },
    },
    {
      name: 'entry-imported',
      severity: 'error',
      comment: 'main.js is the entry: nothing imports it',
      from: {},
      to: { path: '^web/src/main\\.js$' },
    },
    {
      name: 'no-layer',
      severity: 'error',
      comment: 'every page script belongs to a layer (see the top of this file)',
      from: { path: '^web/src/', pathNot: ANY_LAYER },
      to: {},
    },
    {
      name: 'to-no-layer',
      severity: 'error',
      comment: 'every page script belongs to a layer (see the top of this file)',
      from: {},
      to: { path: '^web/src/', pathNot: ANY_LAYER },
    },
    { name: 'not-to-unresolvable', severity: 'error', from: {}, to: { couldNotResolve: true } },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    moduleSystems: ['es6'],
  },
};
