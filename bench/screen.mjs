// What the start-up benchmarks share: a private X server when there is none, a
// tiny X11 client that reads a column of screen pixels and clicks through XTEST
// (microseconds per probe, so polling neither steals the CPU nor holds the X
// server the way a full-screen dump would), summed memory of a process tree,
// fresh homes, and one launch measured to a screen condition.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const CHROMIUM = '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--window-position=0,0', '--window-size=1200,800', '--no-sandbox', '--disable-gpu',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--no-default-browser-check',
];

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const mb = (kb) => (kb / 1024).toFixed(0);

// Re-runs this script under a private X server when there is no display; the
// caller exits with the returned status.
export function needsXvfb() {
  if (process.env.DISPLAY) return null;
  const res = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  return res.status ?? 1;
}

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

// One connection to the local X server. Assumes a 24/32-bit TrueColor root
// (Xvfb -screen WxHx24).
export async function openScreen() {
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

  // The next reply (events are skipped; none are selected).
  const reply = async () => {
    for (;;) {
      const r = await need(32);
      if (r[0] === 0) throw new Error(`X error ${r[1]}`);
      const extra = r[0] === 1 ? r.readUInt32LE(4) * 4 : 0;
      const body = await need(extra);
      if (r[0] === 1) return { r, body };
    }
  };

  // Pixels of the column x, rows y..y+height-1, as [r, g, b] each.
  const column = async (x, y, height) => {
    const req = Buffer.alloc(20);
    req[0] = 73; req[1] = 2; req.writeUInt16LE(5, 2); req.writeUInt32LE(root, 4);
    req.writeInt16LE(x, 8); req.writeInt16LE(y, 10); req.writeUInt16LE(1, 12); req.writeUInt16LE(height, 14);
    req.writeUInt32LE(0xffffffff, 16);
    sock.write(req);
    const { body } = await reply();
    const out = [];
    for (let i = 0; i < height; i++) {
      const p = body.readUInt32LE(i * 4);
      out.push([(p >> 16) & 255, (p >> 8) & 255, p & 255]);
    }
    return out;
  };

  // Pixels of the row y, columns x..x+width-1.
  const row = async (x, y, width) => {
    const req = Buffer.alloc(20);
    req[0] = 73; req[1] = 2; req.writeUInt16LE(5, 2); req.writeUInt32LE(root, 4);
    req.writeInt16LE(x, 8); req.writeInt16LE(y, 10); req.writeUInt16LE(width, 12); req.writeUInt16LE(1, 14);
    req.writeUInt32LE(0xffffffff, 16);
    sock.write(req);
    const { body } = await reply();
    const out = [];
    for (let i = 0; i < width; i++) {
      const p = body.readUInt32LE(i * 4);
      out.push([(p >> 16) & 255, (p >> 8) & 255, p & 255]);
    }
    return out;
  };

  let xtest = null;
  const ensureXtest = async () => {
    if (xtest === null) {
      const ext = Buffer.from('XTEST');
      const q = Buffer.alloc(8 + pad4(ext.length));
      q[0] = 98; q.writeUInt16LE(q.length / 4, 2); q.writeUInt16LE(ext.length, 4); ext.copy(q, 8);
      sock.write(q);
      const { r } = await reply();
      if (!r[8]) throw new Error('the X server has no XTEST');
      xtest = r[9];
    }
  };
  const click = async (x, y) => {
    await ensureXtest();
    const fake = (type, detail) => {
      const req = Buffer.alloc(36);
      req[0] = xtest; req[1] = 2; req.writeUInt16LE(9, 2); req[4] = type; req[5] = detail;
      req.writeUInt32LE(root, 12); req.writeInt16LE(x, 24); req.writeInt16LE(y, 26);
      sock.write(req);
    };
    fake(6, 0); // motion to (x, y)
    fake(4, 1); // button 1 down
    fake(5, 1); // and up
    // A round trip so the events are with the server before this returns.
    await column(0, 0, 1);
  };
  // Moves the pointer; without a window manager the keyboard follows it.
  const move = async (x, y) => {
    await ensureXtest();
    const req = Buffer.alloc(36);
    req[0] = xtest; req[1] = 2; req.writeUInt16LE(9, 2); req[4] = 6;
    req.writeUInt32LE(root, 12); req.writeInt16LE(x, 24); req.writeInt16LE(y, 26);
    sock.write(req);
    await column(0, 0, 1);
  };
  // Presses and releases one key (an X keycode: 36 is Return on Xvfb's
  // keymap), holding `modifier` (another keycode: 37 is Control) if given.
  const key = async (keycode, modifier) => {
    await ensureXtest();
    const fake = (type, code) => {
      const req = Buffer.alloc(36);
      req[0] = xtest; req[1] = 2; req.writeUInt16LE(9, 2); req[4] = type; req[5] = code;
      sock.write(req);
    };
    if (modifier) fake(2, modifier);
    fake(2, keycode);
    fake(3, keycode);
    if (modifier) fake(3, modifier);
    await column(0, 0, 1);
  };
  return { column, row, click, move, key, close: () => sock.destroy() };
}

export const near = (p, [r, g, b], tol) =>
  Math.abs(p[0] - r) <= tol && Math.abs(p[1] - g) <= tol && Math.abs(p[2] - b) <= tol;
export const isWhite = (p) => p[0] >= 248 && p[1] >= 248 && p[2] >= 248;

// True when the column holds a run of at least `minRun` pixels of `colour`
// with `margin` white pixels right above and right below it: a button of that
// colour drawn inside a white card (a gradient or a half-painted page has no
// such run). Answers the run's first and last row, or null.
export function buttonInCard(col, colour, minRun = 30, margin = 8) {
  for (let i = 0; i < col.length;) {
    if (!near(col[i], colour, 6)) { i++; continue; }
    let j = i;
    while (j < col.length && near(col[j], colour, 6)) j++;
    if (j - i >= minRun && i >= margin && j + margin <= col.length &&
        col.slice(i - margin, i).every(isWhite) && col.slice(j, j + margin).every(isWhite)) return [i, j - 1];
    i = j;
  }
  return null;
}

// Still running: not gone and not a zombie waiting for its parent.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

export function descendants(root) {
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

// RSS and PSS (shared pages split between processes) summed over the tree.
export function memoryKb(root) {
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

// A fresh user: home, data, cache and config folders; `seed` (a folder) is
// copied in as the home when given, without the sockets a seeding run may
// leave behind (the accessibility bus's, under the cache folder).
export function freshHome(prefix, seed) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  if (seed) fs.cpSync(seed, home, { recursive: true, filter: (from) => !fs.lstatSync(from).isSocket() });
  return {
    home,
    env: { HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config` },
    // Chromium's helpers may still write their last files just after it ends.
    remove: () => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// Launches `command` and runs `steps` in order: each is an async predicate
// polled every ~5 ms until true (its time since launch is recorded), or an
// action run once; `failedAt` names the step that never came true. Memory is read `settleMs` after the last step; then the
// process is stopped and the screen left empty for the next launch.
export async function measure(screen, command, args, env, steps, { settleMs = 2000, timeoutMs = 60000, cleared } = {}) {
  const started = process.hrtime.bigint();
  const deadline = Date.now() + timeoutMs;
  const child = spawn(command, args, { env, stdio: 'ignore' });
  const times = [];
  let failedAt = null;
  for (const [index, step] of steps.entries()) {
    if (step.act) { await step.act(screen); continue; }
    let hit = false;
    while (!hit && Date.now() < deadline && child.exitCode === null) {
      hit = await step.until(screen);
      if (!hit) await sleep(5);
    }
    if (!hit) { failedAt = index; break; }
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  await sleep(settleMs);
  const mem = memoryKb(child.pid);
  const tree = descendants(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
  // Helpers may still be writing into the profile; the next run's clean-up
  // must not meet their last files.
  for (let i = 0; i < 200 && tree.some(running); i++) await sleep(25);
  for (let i = 0; cleared && i < 100 && !(await cleared(screen)); i++) await sleep(50);
  return { times: failedAt === null ? times : null, failedAt, ...mem };
}

// A static server for a web build folder on a loopback port, for Chromium.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png' };
export function serveWeb(dir) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, rel === '/' ? 'index.html' : rel);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}
