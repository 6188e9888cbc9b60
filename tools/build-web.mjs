#!/usr/bin/env node
// Assembles the web builds the shell embeds and the web server serves:
//   <out>/            the root build (newest web app)
//   <out>/v/<ver>/<channel>/  one build per released version and channel
//   <out>/versions.json, <out>/versions-beta.json
// Every versioned build is made from today's sources, so whichever build the
// version routing lands on reads today's storage format.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  DOWNLOAD_BASE, ENVIRONMENT_DOWNLOADS, APT_INSTALL, downloadLinks, aptCommandsWelcome,
} from '../web/src/install-commands.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const web = path.join(root, 'web');
const out = path.resolve(process.argv[2] || path.join(root, 'build', 'web'));

// release.json: the app's version, the released versions the builds are kept for, and
// those that shipped without the development and test pages.
export const RELEASE = JSON.parse(fs.readFileSync(path.join(root, 'release.json'), 'utf8'));
export const CHANNELS = ['stable', 'beta'];
const LACKS_DEV_PAGES = new Set(RELEASE.withoutDevPages);
const DEV_FILES = ['index-dev.html', 'index-test.html', 'config-dev.js', 'config-test.js'];

const STATIC_FILES = [
  'config.js', 'config-dev.js', 'config-test.js',
  'sw-init.js', 'manifest.json',
  'icons/icon-64.png', 'icons/icon-192.png', 'icons/icon-512.png',
  // Loaded when the language is chosen; English is bundled into app.js.
  ...['de', 'fr', 'es', 'pt-BR', 'it', 'ja'].map((lang) => `locales/${lang}.json`),
];

// The three pages share web/page.template.html; these are the values that set them apart.
// The production page alone carries the welcome install block, the assistant and the
// vault overlays; the others mark their environment with a stripe and a label.
const PAGES = {
  'index.html': {
    production: true, env: '', config: 'config.js', installLabel: 'Install PWA', installLabelKey: 'nav.installPwa',
    connectSrc: "'self' https: http://localhost:* http://127.0.0.1:*",
    stripe: ['', ''], downloads: { base: DOWNLOAD_BASE, edition: '' },
  },
  'index-dev.html': {
    production: false, env: 'DEV', config: 'config-dev.js', installLabel: 'Install App', installLabelKey: 'nav.installApp',
    connectSrc: '*', stripe: ['#f59e0b', '#ef4444'], downloads: ENVIRONMENT_DOWNLOADS.development,
  },
  'index-test.html': {
    production: false, env: 'TEST', config: 'config-test.js', installLabel: 'Install App', installLabelKey: 'nav.installApp',
    connectSrc: '*', stripe: ['#8b5cf6', '#ec4899'], downloads: ENVIRONMENT_DOWNLOADS.test,
  },
};
const BUILD_FILES = [...Object.keys(PAGES), ...STATIC_FILES, 'sw.js', 'app.js', 'app.css', 'chart.min.js'];

const escapeText = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// A small subset of mustache: {{name}} inserts a value as text, {{#name}}...{{/name}}
// keeps its content when the value is truthy, {{^name}}...{{/name}} when it is not,
// {{! ...}} is a comment. A tag alone on its line takes the line with it. Names the
// values lack are errors, so a misspelt name cannot silently drop part of a page.
export function renderTemplate(template, values) {
  const source = template
    .replace(/^[ \t]*\{\{![\s\S]*?\}\}[ \t]*\n/gm, '')
    .replace(/^[ \t]*(\{\{[#^/]\w+\}\})[ \t]*\n/gm, '$1');
  const TAG = /\{\{([#^/]?)(\w+)\}\}/g;
  if (/\{\{|\}\}/.test(source.replace(TAG, ''))) throw new Error('page template: malformed tag');
  const open = [];
  const showing = () => open.every((section) => section.show);
  let html = '';
  let at = 0;
  for (const tag of source.matchAll(TAG)) {
    const [text, kind, name] = tag;
    if (showing()) html += source.slice(at, tag.index);
    at = tag.index + text.length;
    if (!(name in values)) throw new Error(`page template: no value for ${text}`);
    if (kind === '#' || kind === '^') {
      open.push({ name, show: Boolean(values[name]) === (kind === '#') });
    } else if (kind === '/') {
      if (open.pop()?.name !== name) throw new Error(`page template: ${text} closes no open section`);
    } else if (showing()) {
      html += escapeText(values[name]);
    }
  }
  if (open.length) throw new Error(`page template: {{#${open.at(-1).name}}} is never closed`);
  return html + source.slice(at);
}

// The worker's root copy names its cache after the release ("tgl-2-4-27" for 2.4.27),
// so each release starts a new cache. Every copy is the same file.
export function workerScript(version) {
  const source = fs.readFileSync(path.join(web, 'sw.js'), 'utf8');
  const marker = "'__TGL_ROOT_CACHE__'";
  if (source.split(marker).length !== 2) throw new Error(`build-web: web/sw.js must hold ${marker} once`);
  if (!/^\d+\.\d+\.\d+$/.test(version)) throw new Error(`build-web: ${version} is not a release version`);
  return source.replace(marker, "'tgl-" + version.replace(/\./g, '-') + "'");
}

export function pageHtml(name) {
  const page = PAGES[name];
  const links = downloadLinks(page.downloads.base, page.downloads.edition);
  return renderTemplate(fs.readFileSync(path.join(web, 'page.template.html'), 'utf8'), {
    ...page,
    stripeFrom: page.stripe[0],
    stripeTo: page.stripe[1],
    ...links,
    aptCommands: aptCommandsWelcome(page.downloads.base),
    aptInstall: APT_INSTALL,
  });
}

function writeFile(rel, data) {
  const file = path.join(out, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
}

// Chart.js comes to the page as its own script (chart.min.js, global
// `Chart`), loaded by the page scripts when first wanted; a chart plugin
// bundled into app.js that imports "chart.js" or "chart.js/helpers" is handed
// that global (or its helpers) instead of a second copy of the library. The
// plugin is imported only once the library has loaded (web/src/charts.js), and
// esbuild evaluates such an import's modules only then.
const chartGlobal = {
  name: 'chart-global',
  setup(b) {
    b.onResolve({ filter: /^chart\.js(\/helpers)?$/ }, (args) => ({ path: args.path, namespace: 'chart-global' }));
    b.onLoad({ filter: /.*/, namespace: 'chart-global' }, (args) => ({
      contents: args.path === 'chart.js/helpers' ? 'module.exports = globalThis.Chart.helpers;' : 'module.exports = globalThis.Chart;',
      loader: 'js',
    }));
  },
};

async function bundleScripts() {
  const result = await build({
    entryPoints: [path.join(web, 'src', 'main.js')],
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    write: false,
    // Minified: the page parses less before its first screen. esbuild's
    // output depends only on its input and version, so builds stay
    // byte-identical and the policy's script digests stay those of the file.
    minify: true,
    legalComments: 'none',
    logLevel: 'warning',
    plugins: [chartGlobal],
    // The report names the release that made it.
    define: { __TGL_APP_VERSION__: JSON.stringify(RELEASE.version) },
  });
  return Buffer.from(result.outputFiles[0].contents);
}

function styleSheet() {
  const dir = path.join(web, 'styles');
  const parts = fs.existsSync(dir)
    ? fs.readdirSync(dir).filter((f) => f.endsWith('.css')).sort()
    : [];
  return parts.map((f) => `/* ${f} */\n` + fs.readFileSync(path.join(dir, f), 'utf8')).join('\n');
}

async function main() {
  if (RELEASE.versions.at(-1) !== RELEASE.version) {
    throw new Error(`build-web: release.json: the newest listed version must be the release ${RELEASE.version}`);
  }
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });

  const files = new Map();
  for (const rel of STATIC_FILES) {
    const src = path.join(web, rel);
    if (!fs.existsSync(src)) throw new Error(`build-web: missing web/${rel}`);
    files.set(rel, fs.readFileSync(src));
  }
  for (const name of Object.keys(PAGES)) files.set(name, Buffer.from(pageHtml(name)));
  files.set('sw.js', Buffer.from(workerScript(RELEASE.version)));
  files.set('app.js', await bundleScripts());
  files.set('app.css', Buffer.from(styleSheet()));
  const chart = fs.readFileSync(path.join(root, 'node_modules', 'chart.js', 'dist', 'chart.umd.js'));
  files.set('chart.min.js', chart);

  for (const [rel, data] of files) writeFile(rel, data);
  writeFile('chart.sri', 'sha384-' + createHash('sha384').update(chart).digest('base64') + '\n');
  const list = '[' + RELEASE.versions.map((v) => JSON.stringify(v)).join(', ') + ']';
  writeFile('versions.json', list);
  writeFile('versions-beta.json', list);

  for (const version of RELEASE.versions) {
    for (const channel of CHANNELS) {
      for (const rel of BUILD_FILES) {
        if (LACKS_DEV_PAGES.has(version) && DEV_FILES.includes(rel)) continue;
        writeFile(`v/${version}/${channel}/${rel}`, files.get(rel));
      }
    }
  }
  writeFile('.stamp', new Date().toISOString() + '\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message || err);
    process.exit(1);
  });
}
