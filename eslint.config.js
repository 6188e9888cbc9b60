// Lint for the page scripts, their tests, the tools and the benchmarks:
// ESLint's recommended rules, plus the few this code relies on.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    ignores: [
      'node_modules/**', 'build/**', 'build-*/**',
      // Stand-in bundles the packer's tests read as bytes.
      'tests/cpp/fixtures/**',
      // Bodies of async functions the shell's test hook builds around them
      // (top-level return and await): no parser takes them as a file.
      'tests/shell/*-checks.js', 'tests/shell/routing-start.js', 'tools/desktop-shots/*-checks.js',
    ],
  },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2025, sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // Names starting with "_" are kept on purpose (a callback's unused argument).
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
  // Page scripts: the browser, Chart.js as a global.
  {
    files: ['web/**/*.js'],
    languageOptions: { globals: { ...globals.browser, Chart: 'readonly' } },
  },
  // The offline worker: its functions live in the worker's own scope.
  {
    files: ['web/sw.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker } },
  },
  // The shell bridge's page scripts: classic scripts the shell puts into
  // every page (bridge.js in the page's world, bridge_world.js in its own),
  // each one closed function (the shell writes the launch token into the second).
  {
    files: ['shell/bridge.js', 'shell/bridge_world.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
    rules: { 'no-implicit-globals': 'error' },
  },
  // Long functions are worth a second look, not a failed build. The look is
  // the style sheet's: no element's style from a script (dom.js's setCssVar
  // hands a value computed at run time to a rule) and no style attribute in
  // the markup a script writes.
  {
    files: ['web/src/**/*.js'],
    rules: {
      'max-lines-per-function': ['warn', { max: 80, skipBlankLines: true, skipComments: true }],
      'no-restricted-syntax': ['error',
        { selector: "MemberExpression[property.name='style']", message: 'style belongs in the style sheet (a class, an attribute, or setCssVar in dom.js)' },
        { selector: 'Literal[value=/style=/]', message: 'no style attribute in markup: a class or a data- attribute the style sheet matches' },
        { selector: 'TemplateElement[value.raw=/style=/]', message: 'no style attribute in markup: a class or a data- attribute the style sheet matches' },
      ],
    },
  },
  {
    files: ['web/src/dom.js'],
    rules: { 'no-restricted-syntax': 'off' },
  },
  // The helpers put in front of the shell tests' page checks.
  {
    files: ['tests/shell/checks-prelude.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },
  // Classic scripts of the page: nothing may leak into the page's globals.
  {
    files: ['web/config*.js', 'web/sw-init.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
    rules: { 'no-implicit-globals': 'error' },
  },
  // Node: tools, unit tests, browser tests and benchmarks (whose page
  // callbacks run in the browser, so its globals are known there too).
  {
    files: ['**/*.mjs', 'tools/**/*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser, Chart: 'readonly' } },
  },
  // What the benchmarks put into their pages.
  {
    files: ['bench/**/*.mjs'],
    languageOptions: { globals: { __bench: 'readonly', __benchHotspots: 'readonly', __benchMany: 'readonly' } },
  },
];
