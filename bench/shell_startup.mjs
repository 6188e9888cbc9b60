#!/usr/bin/env node
// Shell cold start and memory beside Chromium in app mode, on the same web
// build and the same Xvfb screen. Figures, not pass/fail.
//   node bench/shell_startup.mjs <build>/tallyglass [runs]
// Cold start: a fresh data folder (so the welcome screen shows) and a warm
// file cache. "Painted" is the first moment the root window's pixel (8, 100)
// shows the welcome gradient's light end (#4a90b8): that pixel alone is read
// over the X11 protocol every ~5 ms (GetImage of 1x1, ~0.1 ms), so the probe
// neither steals the CPU nor holds the X server the way a full-screen dump
// (xwd, ~100 ms each on this machine) did. xwd stays as the fallback when the
// display is not a local socket.
// Memory is read 2 s after painting, summed over the process and every
// descendant (the shell's WebKit web and network processes; Chromium's
// renderer, GPU and utility processes), both as RSS and as PSS (shared pages
// split between processes).
// Acceleration: the shell runs twice per round. "default" is WebKit's own
// policy, what users get; under Xvfb there is no GPU, so WebKit composites
// with GL on Mesa's software rasteriser (llvmpipe) and hands frames over as
// DMA-BUF buffers, which costs well over a second before the first frame
// reaches the screen. "software" sets WEBKIT_DISABLE_COMPOSITING_MODE=1 for
// the bench only, the counterpart of Chromium's --disable-gpu, which Chromium
// always runs with here; the start ratio compares that pair.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [binArg, runsArg] = process.argv.slice(2);
if (!binArg) {
  console.error('usage: node bench/shell_startup.mjs <path to tallyglass> [runs]');
  process.exit(2);
}
const bin = path.resolve(binArg);
const runs = Number(runsArg || 3);
const webDir = path.join(path.dirname(bin), 'web');
const chromium = '/usr/bin/chromium';

// Re-run under a private X server when there is none.
if (!process.env.DISPLAY) {
  const res = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  process.exit(res.status ?? 1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (kb) => (kb / 1024).toFixed(0);

// The pixel at (x, y) of the root window as [r, g, b], from an XWD dump.
function xwdRootPixel(x, y) {
  const res = spawnSync('xwd', ['-root', '-silent'], { maxBuffer: 64 << 20 });
  const b = res.stdout;
  if (!b || b.length < 100) return null;
  const u32 = (o) => b.readUInt32BE(o);
  const headerSize = u32(0);
  const lsb = u32(28) === 0;
  const bytesPerPixel = u32(44) / 8;
  const bytesPerLine = u32(48);
  const masks = [u32(56), u32(60), u32(64)];
  const ncolors = u32(76);
  if (bytesPerPixel !== 3 && bytesPerPixel !== 4) return null;
  const at = headerSize + ncolors * 12 + y * bytesPerLine + x * bytesPerPixel;
  const pixel = lsb ? b.readUIntLE(at, bytesPerPixel) : b.readUIntBE(at, bytesPerPixel);
  return masks.map((m) => {
    let shift = 0;
    while (m && !((m >>> shift) & 1)) shift++;
    return (pixel & m) >>> shift;
  });
}
// A minimal X11 client: one connection, GetImage of a single pixel of the
// root window, so polling costs microseconds instead of a full-screen dump.
function cookieFor(display) {
  const file = process.env.XAUTHORITY || `${os.homedir()}/.Xauthority`;
  let b;
  try { b = fs.readFileSync(file); } catch { return null; }
  let o = 0;
  const field = () => { const n = b.readUInt16BE(o); const v = b.subarray(o + 2, o + 2 + n); o += 2 + n; return v; };
  while (o < b.length) {
    o += 2; field();
    const number = field().toString(); const name = field().toString(); const data = field();
    if (name === 'MIT-MAGIC-COOKIE-1' && (number === display || number === '')) return { name, data };
  }
  return null;
}
const pad4 = (n) => (n + 3) & ~3;

async function openRootPixelReader() {
  const m = /^:(\d+)/.exec(process.env.DISPLAY || '');
  if (!m) throw new Error(`unsupported DISPLAY ${process.env.DISPLAY}`);
  const sock = net.createConnection(`/tmp/.X11-unix/X${m[1]}`);
  await new Promise((r, j) => { sock.once('connect', r); sock.once('error', j); });
  let buf = Buffer.alloc(0);
  let waiter = null;
  sock.on('data', (d) => { buf = Buffer.concat([buf, d]); waiter?.(); });
  const need = async (n) => { while (buf.length < n) await new Promise((r) => (waiter = r)); const v = buf.subarray(0, n); buf = buf.subarray(n); return v; };
  const auth = cookieFor(m[1]);
  const name = auth ? Buffer.from(auth.name) : Buffer.alloc(0);
  const data = auth ? auth.data : Buffer.alloc(0);
  const setup = Buffer.alloc(12 + pad4(name.length) + pad4(data.length));
  setup.write('l', 0); setup.writeUInt16LE(11, 2); setup.writeUInt16LE(0, 4);
  setup.writeUInt16LE(name.length, 6); setup.writeUInt16LE(data.length, 8);
  name.copy(setup, 12); data.copy(setup, 12 + pad4(name.length));
  sock.write(setup);
  const head = await need(8);
  const rest = await need(head.readUInt16LE(6) * 4);
  if (head[0] !== 1) throw new Error(`X server refused the connection: ${rest.subarray(0, head[1]).toString()}`);
  const vendorLength = rest.readUInt16LE(16);
  const formats = rest[21];
  const root = rest.readUInt32LE(32 + pad4(vendorLength) + 8 * formats);
  // Pixel at (x, y) as [r, g, b]; assumes a 24/32-bit TrueColor root (Xvfb -screen WxHx24).
  const read = async (x, y) => {
    const req = Buffer.alloc(20);
    req[0] = 73; req[1] = 2; req.writeUInt16LE(5, 2); req.writeUInt32LE(root, 4);
    req.writeInt16LE(x, 8); req.writeInt16LE(y, 10); req.writeUInt16LE(1, 12); req.writeUInt16LE(1, 14);
    req.writeUInt32LE(0xffffffff, 16);
    sock.write(req);
    for (;;) {
      const reply = await need(32);
      const extra = reply[0] === 1 ? reply.readUInt32LE(4) * 4 : 0;
      const body = await need(extra);
      if (reply[0] === 0) throw new Error(`X error ${reply[1]}`);
      if (reply[0] !== 1) continue; // an event; none are selected, but skip anyway
      const p = body.readUInt32LE(0);
      return [(p >> 16) & 255, (p >> 8) & 255, p & 255];
    }
  };
  return { read, close: () => sock.destroy() };
}

let reader = null;
try {
  reader = await openRootPixelReader();
} catch (e) {
  console.error(`reading pixels with xwd (${e.message})`);
}
const rootPixel = (x, y) => (reader ? reader.read(x, y) : Promise.resolve(xwdRootPixel(x, y)));
const isWelcome = (p) => p && Math.abs(p[0] - 0x4a) <= 12 && Math.abs(p[1] - 0x90) <= 12 && Math.abs(p[2] - 0xb8) <= 12;

function descendants(root) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
    } catch {
      // The process ended meanwhile.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parent) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

function memoryKb(root) {
  let rss = 0;
  let pss = 0;
  const pids = descendants(root);
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] || 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] || 0);
    } catch {
      // Gone, or not ours to read.
    }
  }
  return { rss, pss, processes: pids.length };
}

async function measure(command, args, env) {
  const started = process.hrtime.bigint();
  const deadline = Date.now() + 60000;
  const child = spawn(command, args, { env, stdio: 'ignore' });
  let paintedMs = null;
  while (paintedMs === null && Date.now() < deadline) {
    if (isWelcome(await rootPixel(8, 100))) paintedMs = Number(process.hrtime.bigint() - started) / 1e6;
    else await sleep(5);
    if (child.exitCode !== null) break;
  }
  await sleep(2000);
  const mem = memoryKb(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  // Let the screen go back to the empty root before the next run.
  for (let i = 0; i < 100 && isWelcome(await rootPixel(8, 100)); i++) await sleep(50);
  return { paintedMs, ...mem };
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png' };
function serveWeb() {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(webDir, rel === '/' ? 'index.html' : rel);
    if (!file.startsWith(webDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

const server = await serveWeb();
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const results = { shell: [], shellSoftware: [], chromium: [] };
for (let i = 0; i < runs; i++) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tg-bench-shell-'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config` };
  results.shell.push(await measure(bin, [], env));
  fs.rmSync(home, { recursive: true, force: true });

  const softHome = fs.mkdtempSync(path.join(os.tmpdir(), 'tg-bench-shell-'));
  results.shellSoftware.push(
    await measure(bin, [], {
      ...env, HOME: softHome, XDG_DATA_HOME: `${softHome}/data`, XDG_CACHE_HOME: `${softHome}/cache`,
      XDG_CONFIG_HOME: `${softHome}/config`, WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    }),
  );
  fs.rmSync(softHome, { recursive: true, force: true });

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tg-bench-chromium-'));
  results.chromium.push(
    await measure(
      chromium,
      [
        `--app=${url}`, `--user-data-dir=${profile}`, '--window-position=0,0', '--window-size=1200,800',
        '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--no-default-browser-check',
      ],
      { ...process.env, HOME: profile },
    ),
  );
  fs.rmSync(profile, { recursive: true, force: true });
}
server.close();
reader?.close();

const summary = (name, rows) => {
  const painted = rows.map((r) => r.paintedMs).filter((x) => x !== null);
  const s = {
    painted: painted.length ? median(painted) : null,
    rss: median(rows.map((r) => r.rss)),
    pss: median(rows.map((r) => r.pss)),
    processes: median(rows.map((r) => r.processes)),
  };
  console.log(
    `${name.padEnd(16)} painted ${s.painted === null ? 'never' : `${s.painted.toFixed(0)} ms`}` +
      `   RSS ${mb(s.rss)} MB   PSS ${mb(s.pss)} MB   over ${s.processes} processes` +
      `   (runs: ${rows.map((r) => (r.paintedMs === null ? '-' : r.paintedMs.toFixed(0))).join(', ')} ms)`,
  );
  return s;
};
console.log(`cold start to welcome screen, median of ${runs} runs (Xvfb 1280x900, load ${os.loadavg()[0].toFixed(1)})`);
const shell = summary('tallyglass', results.shell);
const soft = summary('tallyglass sw', results.shellSoftware);
const chrome = summary('chromium --app', results.chromium);
console.log('(tallyglass: WebKit default acceleration policy, GL on llvmpipe; tallyglass sw: WEBKIT_DISABLE_COMPOSITING_MODE=1;');
console.log(' chromium: --disable-gpu)');
for (const [label, s] of [['default', shell], ['sw', soft]]) {
  const start = s.painted && chrome.painted ? `start ${(s.painted / chrome.painted).toFixed(2)}   ` : '';
  console.log(`ratio shell ${label}/chromium: ${start}RSS ${(s.rss / chrome.rss).toFixed(2)}   PSS ${(s.pss / chrome.pss).toFixed(2)}`);
}

const size = fs.statSync(bin).size;
const stripped = path.join(os.tmpdir(), `tg-bench-stripped-${process.pid}`);
const strip = spawnSync('strip', ['-o', stripped, bin]);
const strippedSize = strip.status === 0 ? fs.statSync(stripped).size : null;
if (strippedSize !== null) fs.rmSync(stripped);
console.log(
  `binary size: ${(size / 1048576).toFixed(2)} MiB` +
    (strippedSize !== null ? `, stripped ${(strippedSize / 1048576).toFixed(2)} MiB` : ''),
);
