#!/usr/bin/env node
// A real WordPress (Debian's `wordpress` package) with the stand-in plugin,
// on loopback, in a temporary folder: its own MariaDB (socket only, no
// network) and PHP's built-in server. Nothing outside the folder changes;
// close() ends both servers by their process ids and removes the folder.
//
//   import { startWordPress } from './tests/wordpress/site.mjs';
//   const wp = await startWordPress();
//   wp.url, wp.user, wp.appPassword, await wp.appCode()
//   await wp.tool('permalinks', 'plain')  (see wp-tool.php for the commands)
//   await wp.close()
//
// Program: node tests/wordpress/site.mjs [--port N]   prints the address, user,
// application password and an app code, and runs until interrupted.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import os from 'node:os';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '../..');
const WORDPRESS = '/usr/share/wordpress';
const PLUGIN = path.join(REPO, 'tools/wp-plugin/tallyglass-standin');
const RELEASE = JSON.parse(fs.readFileSync(path.join(REPO, 'release.json'), 'utf8')).version;
export const SITE_TITLE = 'Tallyglass Test Site';
export const WP_USER = 'tester';
// Readiness checks, 100 ms apart: a cold MariaDB takes a few seconds on a busy machine.
const READY_TRIES = 600;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function until(what, check, log) {
  for (let i = 0; i < READY_TRIES; i++) {
    if (await check().catch(() => false)) return;
    await pause(100);
  }
  throw new Error(`${what} did not start${log ? ':\n' + readTail(log) : ''}`);
}

// Resolves once no process of the group is left (SIGTERM, then SIGKILL
// after 10 s for one that does not end).
async function groupEnded(pgid) {
  const alive = () => {
    try {
      process.kill(-pgid, 0);
      return true;
    } catch {
      return false;
    }
  };
  for (let i = 0; alive(); i++) {
    try {
      process.kill(-pgid, i < 100 ? 'SIGTERM' : 'SIGKILL');
    } catch {
      // Gone meanwhile.
    }
    await pause(100);
  }
}

function readTail(file) {
  try {
    return fs.readFileSync(file, 'utf8').slice(-2000);
  } catch {
    return '';
  }
}

function wpConfig({ socket, url }) {
  const salt = () => Array.from({ length: 48 }, () => 'abcdefghijklmnopqrstuvwxyz0123456789'[Math.floor(Math.random() * 36)]).join('');
  const keys = ['AUTH_KEY', 'SECURE_AUTH_KEY', 'LOGGED_IN_KEY', 'NONCE_KEY', 'AUTH_SALT', 'SECURE_AUTH_SALT', 'LOGGED_IN_SALT', 'NONCE_SALT'];
  return `<?php
define('DB_NAME', 'wordpress');
define('DB_USER', 'root');
define('DB_PASSWORD', '');
define('DB_HOST', 'localhost:${socket}');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
${keys.map((k) => `define('${k}', '${salt()}');`).join('\n')}
define('WP_HOME', '${url}');
define('WP_SITEURL', '${url}');
// Application passwords over plain http are offered on a local site only.
define('WP_ENVIRONMENT_TYPE', 'local');
define('DISABLE_WP_CRON', true);
define('AUTOMATIC_UPDATER_DISABLED', true);
define('WP_HTTP_BLOCK_EXTERNAL', true);
$table_prefix = 'wp_';
if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');
require_once ABSPATH . 'wp-settings.php';
`;
}

// A theme that is only a 404 page and a front page, so "Plain" permalinks
// answer /wp-json/ with WordPress's own 404 (no CORS headers, not JSON).
const THEME = {
  'style.css': '/*\nTheme Name: Tallyglass Plain\n*/\n',
  'index.php': "<?php status_header( is_404() ? 404 : 200 ); ?><!DOCTYPE html><title><?php bloginfo( 'name' ); ?></title><h1><?php echo is_404() ? 'Page not found' : esc_html( get_bloginfo( 'name' ) ); ?></h1>\n",
};

export async function startWordPress({ port = 0 } = {}) {
  for (const need of [WORDPRESS, '/usr/sbin/mariadbd', '/usr/bin/mariadb-install-db', '/usr/bin/php']) {
    if (!fs.existsSync(need)) throw new Error(`${need} is missing: run tools/install-deps.sh`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tgl-wp-'));
  const children = [];
  const socket = path.join(dir, 'db.sock');
  const dbLog = path.join(dir, 'db.log');
  const phpLog = path.join(dir, 'php.log');
  const close = async () => {
    for (const child of children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        process.kill(child.group ? -child.pid : child.pid, 'SIGTERM');
        await ended;
      }
      // PHP's server forks its workers, which outlive their parent unless
      // their whole process group is ended.
      if (child.group) await groupEnded(child.pid);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const user = os.userInfo().username;
    await run('mariadb-install-db', ['--no-defaults', `--datadir=${dir}/db`, `--user=${user}`,
      '--auth-root-authentication-method=normal', '--skip-test-db']);
    const db = spawn('/usr/sbin/mariadbd', ['--no-defaults', `--datadir=${dir}/db`, `--socket=${socket}`,
      '--skip-networking', `--pid-file=${dir}/db.pid`, `--log-error=${dbLog}`, `--tmpdir=${dir}`, `--user=${user}`,
      '--innodb-buffer-pool-size=32M'], { stdio: 'ignore' });
    children.push(db);
    const sql = (q) => run('mariadb', ['--no-defaults', `--socket=${socket}`, '-uroot', '-e', q]);
    await until('MariaDB', async () => { await sql('SELECT 1'); return true; }, dbLog);
    await sql('CREATE DATABASE wordpress CHARACTER SET utf8mb4');

    const root = path.join(dir, 'wp');
    fs.cpSync(WORDPRESS, root, { recursive: true, verbatimSymlinks: true });
    fs.rmSync(path.join(root, 'wp-content'), { recursive: true, force: true });
    fs.mkdirSync(path.join(root, 'wp-content/themes/tgl-plain'), { recursive: true });
    for (const [name, text] of Object.entries(THEME)) fs.writeFileSync(path.join(root, 'wp-content/themes/tgl-plain', name), text);
    fs.cpSync(PLUGIN, path.join(root, 'wp-content/plugins/tallyglass-standin'), { recursive: true });
    const serverPort = port || await freePort();
    const url = `http://127.0.0.1:${serverPort}`;
    fs.writeFileSync(path.join(root, 'wp-config.php'), wpConfig({ socket, url }));

    const tool = async (...args) => {
      const { stdout } = await run('php', [path.join(HERE, 'wp-tool.php'), root, ...args], { env: { ...process.env, TGL_WP_URL: url } });
      return JSON.parse(stdout.trim().split('\n').pop());
    };
    const password = 'tgl-' + Math.random().toString(36).slice(2);
    const installed = await tool('install', SITE_TITLE, WP_USER, password, RELEASE);

    const logFd = fs.openSync(phpLog, 'a');
    // A process group of its own, which close() ends with the workers in it.
    const php = spawn('php', ['-S', `127.0.0.1:${serverPort}`, '-t', root, path.join(HERE, 'router.php')], {
      stdio: ['ignore', logFd, logFd], env: { ...process.env, PHP_CLI_SERVER_WORKERS: '4' }, detached: true,
    });
    php.group = true;
    fs.closeSync(logFd);
    children.push(php);
    await until('PHP', async () => (await fetch(url + '/?rest_route=/')).ok, phpLog);

    return {
      url,
      user: installed.user,
      appPassword: installed.appPassword,
      loginPassword: password,
      dir,
      tool,
      appCode: async () => (await tool('app-code')).appCode,
      close,
    };
  } catch (err) {
    await close();
    throw err;
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const i = process.argv.indexOf('--port');
  const wp = await startWordPress({ port: i > 0 ? Number(process.argv[i + 1]) : 0 });
  const code = await wp.appCode();
  process.stdout.write([
    `WordPress (${SITE_TITLE}) with the Tallyglass stand-in plugin is running.`,
    `  Site address:          ${wp.url}`,
    `  App code:              ${code}   (a new one: Users → Profile → Tallyglass App, log in as below)`,
    `  Username:              ${wp.user}`,
    `  Login password:        ${wp.loginPassword}`,
    `  Application password:  ${wp.appPassword}`,
    `WORDPRESS_JSON ${JSON.stringify({ url: wp.url, user: wp.user, appPassword: wp.appPassword, appCode: code })}`,
    '',
  ].join('\n'));
  const stop = () => wp.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
