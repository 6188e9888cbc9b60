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

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const web = path.join(root, 'web');
const out = path.resolve(process.argv[2] || path.join(root, 'build', 'web'));

export const VERSIONS = [
  '2.4.9', '2.4.10', '2.4.11', '2.4.12', '2.4.13', '2.4.14', '2.4.15', '2.4.16', '2.4.17',
  '2.4.18', '2.4.19', '2.4.21', '2.4.22', '2.4.23', '2.4.24', '2.4.25', '2.4.26', '2.4.27',
];
export const CHANNELS = ['stable', 'beta'];
// Version 2.4.24 shipped without the development and test pages.
const LACKS_DEV_PAGES = new Set(['2.4.24']);
const DEV_FILES = ['index-dev.html', 'index-test.html', 'config-dev.js', 'config-test.js'];

const STATIC_FILES = [
  'index.html', 'index-dev.html', 'index-test.html',
  'config.js', 'config-dev.js', 'config-test.js',
  'sw.js', 'sw-init.js', 'manifest.json',
  'icons/icon-64.png', 'icons/icon-192.png', 'icons/icon-512.png',
];
const BUILD_FILES = [...STATIC_FILES, 'app.js', 'app.css', 'chart.min.js'];

function writeFile(rel, data) {
  const file = path.join(out, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
}

async function bundleScripts() {
  const result = await build({
    entryPoints: [path.join(web, 'src', 'main.js')],
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    write: false,
    legalComments: 'none',
    logLevel: 'warning',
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
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });

  const files = new Map();
  for (const rel of STATIC_FILES) {
    const src = path.join(web, rel);
    if (!fs.existsSync(src)) throw new Error(`build-web: missing web/${rel}`);
    files.set(rel, fs.readFileSync(src));
  }
  files.set('app.js', await bundleScripts());
  files.set('app.css', Buffer.from(styleSheet()));
  const chart = fs.readFileSync(path.join(root, 'node_modules', 'chart.js', 'dist', 'chart.umd.js'));
  files.set('chart.min.js', chart);

  for (const [rel, data] of files) writeFile(rel, data);
  writeFile('chart.sri', 'sha384-' + createHash('sha384').update(chart).digest('base64') + '\n');
  const list = '[' + VERSIONS.map((v) => JSON.stringify(v)).join(', ') + ']';
  writeFile('versions.json', list);
  writeFile('versions-beta.json', list);

  for (const version of VERSIONS) {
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
