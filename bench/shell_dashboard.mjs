#!/usr/bin/env node
// Dashboard start: the shell beside Chromium in app mode with a stored site and
// cached answers, on the same web build, the same demo site (loopback) and the
// same Xvfb screen. Figures, not pass/fail.
//   node bench/shell_dashboard.mjs <build>/tallyglass [runs]
// Storage is seeded once per program through the page itself: the site record
// is written, the page reloads, a passphrase is set on the offer that follows
// (so the site is stored as vault text, as a careful user keeps it) and the
// overview loads, which fills the answer cache; then the program closes
// normally so its storage reaches the disk. The shell is seeded by its test
// twin (<build>/test-shell/tallyglass, whose hook runs a script in the page);
// Chromium through playwright-core. Every measured run starts from a copy of
// that seeded profile.
// A measured run: launch; wait until the unlock prompt is painted (its grey
// backdrop and its primary button inside its white card); type the passphrase,
// Tab and Return through XTEST, as a user would; wait until the overview is
// painted: its four KPI tiles (a row of white tiles) and the visits chart's
// line above its filled area. Both times count from the launch, so the
// dashboard time includes the key derivation of the unlock. Memory (RSS, PSS
// summed over the process tree) is read 2 s after the dashboard is painted.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
  CHROMIUM, CHROMIUM_FLAGS, buttonInCard, freshHome, isWhite, mb, measure, median, near, needsXvfb,
  openScreen, serveWeb, sleep,
} from './screen.mjs';
import { startDemoSite } from '../tools/demo-site/server.mjs';

const [binArg, runsArg] = process.argv.slice(2);
if (!binArg) {
  console.error('usage: node bench/shell_dashboard.mjs <path to tallyglass> [runs]');
  process.exit(2);
}
const xvfb = needsXvfb();
if (xvfb !== null) process.exit(xvfb);

const bin = path.resolve(binArg);
const twin = path.join(path.dirname(bin), 'test-shell', 'tallyglass');
const runs = Number(runsArg || 5);
const webDir = path.join(path.dirname(bin), 'web');

const site = await startDemoSite({ seed: 42 });
const record = {
  id: 'bench-site', label: 'Bench site', siteUrl: site.url, appUrl: '',
  credentials: Buffer.from(`${site.user}:${site.appPassword}`).toString('base64'),
};
// The account already lists the site, so the start-up sync asks nothing.
await fetch(`${site.url}/wp-json/tgl/v1/user-settings`, {
  method: 'POST',
  headers: { Authorization: `Basic ${record.credentials}`, 'Content-Type': 'application/json' },
  body: JSON.stringify({ sites: [{ id: record.id, label: record.label, siteUrl: record.siteUrl }] }),
});

// Lower-case letters only: typed as X keycodes of the evdev keymap Xvfb uses.
const PASSPHRASE = 'glasstally';
const KEYCODES = { a: 38, g: 42, l: 46, s: 39, t: 28, y: 29 };
const KEY_TAB = 23;
const KEY_CONTROL = 37;
const KEY_RETURN = 36;
// Writes the site record into the page's storage.
const WRITE = `
const record = ${JSON.stringify(record)};
localStorage.setItem('tgl_sites', JSON.stringify([record]));
localStorage.setItem('tgl_active', record.id);
`;
// On a page with the stored site: set the passphrase on the offer (or give it
// to the unlock prompt), wait for the overview and its first cached answer.
const OPEN = `
const until = async (f) => {
  for (let i = 0; i < 600 && !f(); i++) await new Promise((r) => setTimeout(r, 50));
  return f();
};
const shown = (id) => document.getElementById(id) && !document.getElementById(id).hidden;
const field = (id) => { document.getElementById(id).value = ${JSON.stringify(PASSPHRASE)}; };
// After a navigation the passphrase is already set: then the page asks for it.
await until(() => shown('tgl-set-pass') || shown('tgl-unlock'));
if (shown('tgl-set-pass')) {
  field('tgl-set-pass-1');
  field('tgl-set-pass-2');
  document.getElementById('tgl-set-pass-btn').click();
} else {
  field('tgl-unlock-pass');
  document.getElementById('tgl-unlock-btn').click();
}
const cached = () => Object.keys(localStorage).filter((k) => k.startsWith('tgl_dc_')).length;
const ok = await until(() => document.querySelector('#tgl-view-overview canvas') && cached() > 0);
const sealed = !localStorage.getItem('tgl_sites').trimStart().startsWith('[');
return ok && sealed ? 'ready' : 'not ready: ' + document.body.innerText.slice(0, 200);
`;
// The twin runs its script on every load. Seeding ends on the build the page
// settles on (the shell remembers it and a returning user starts there), not
// on the root page it leaves once the site's plugin version is known.
const SEED = `if (!localStorage.getItem('tgl_sites')) { ${WRITE}; setTimeout(() => location.reload(), 0); return 'seeded'; }
const answer = await (async () => { ${OPEN} })();
return answer === 'ready' && !location.pathname.startsWith('/v/') ? 'on the root build' : answer;`;

async function seedShell(profile) {
  const script = path.join(profile.home, 'seed.js');
  fs.writeFileSync(script, SEED);
  const child = spawn(twin, [], { env: { ...process.env, ...profile.env, TG_TEST_SCRIPT: script }, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      if (/TG-TEST-RESULT "ready"/.test(out)) resolve();
      else if (/TG-TEST-(ERROR|RESULT "not ready)/.test(out)) reject(new Error(`seeding the shell failed: ${out}`));
    });
    child.once('exit', () => reject(new Error(`the test twin ended while seeding: ${out}`)));
  });
  // A normal close, so the web process writes its storage out.
  child.kill('SIGUSR1');
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  fs.rmSync(script);
}

async function seedChromium(dir, url) {
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM, headless: false, args: CHROMIUM_FLAGS, viewport: null,
  });
  const page = context.pages()[0] || (await context.newPage());
  await page.goto(url);
  await page.evaluate(WRITE);
  await page.reload();
  // The page may move itself (to the build its site's plugin calls for) while
  // the script runs; then it runs again on the page it lands on.
  let answer = '';
  for (let i = 0; i < 5 && answer !== 'ready'; i++) {
    try {
      answer = await page.evaluate(`(async () => { ${OPEN} })()`);
    } catch (err) {
      answer = String(err.message);
      await page.waitForLoadState('load');
    }
  }
  if (answer !== 'ready') throw new Error(`seeding Chromium failed: ${answer}`);
  await context.close();
}

const server = await serveWeb(webDir);
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const shellSeed = freshHome('tg-bench-dash-shell-');
await seedShell(shellSeed);
const chromeSeed = freshHome('tg-bench-dash-chromium-');
await seedChromium(path.join(chromeSeed.home, 'profile'), url);

const screen = await openScreen();
// The buttons' and focused fields' accent, and the charts' first colour.
const ACCENT = [0x3f, 0x7d, 0xa0];
const CHART_BLUE = [0x4a, 0x90, 0xb8];
// The visits chart's area under its line: a translucent blue over the plot,
// whatever shade the plot's own background gives it.
const isFill = (p) => p[2] - p[0] >= 15 && p[2] < 250;

// The unlock prompt: its grey backdrop at (100, 400) (the welcome screen,
// painted first, has a blue one) and its "Unlock" button inside the white card
// in the column x = 420.
const BACKDROP = [0x7c, 0x7d, 0x7e];
let unlockY = null;
const unlockShown = async (s) => {
  if (!near((await s.column(100, 400, 1))[0], BACKDROP, 8)) return false;
  const button = buttonInCard(await s.column(420, 0, 900), ACCENT, 30, 6);
  if (button) unlockY = Math.round((button[0] + button[1]) / 2);
  return button !== null;
};
// The prompt focuses its passphrase field once its page is ready for keys:
// typing starts when the field shows its focus ring (the accent colour at its
// left edge, x = 405, above the button) and goes at a fast typist's pace, 20 ms
// a key. The field has no Return action, so Tab moves on to "Unlock" and Return
// presses it: keys stay in order, where a click could overtake them.
const focusRing = async (s) => {
  const col = await s.column(405, 0, unlockY);
  for (let y = unlockY - 30; y > 0 && y > unlockY - 120; y--) if (near(col[y], ACCENT, 12)) return true;
  return false;
};
// Without a window manager the keyboard goes where the pointer is; GTK takes
// the focus when the pointer enters its window.
const pointerIn = (s) => s.move(600, 150);
const unlock = async (s) => {
  await s.key(KEYCODES.a, KEY_CONTROL); // a retry types over what is there
  for (const code of [...PASSPHRASE].map((c) => KEYCODES[c]).concat([KEY_TAB, KEY_RETURN])) {
    await s.key(code);
    await sleep(20);
  }
};
// The overview: four white KPI tiles in one row (read 6 px under the top edge
// of a white run of 40+ px in the column x = 440, which crosses the first
// tile right of its text), and the visits chart's line above its fill.
const tilesInRow = async (s, y) => {
  const row = await s.row(0, y, 1200);
  let tiles = 0;
  for (let x = 0, run = 0; x <= row.length; x++) {
    if (x < row.length && isWhite(row[x])) { run++; continue; }
    if (run >= 100 && run < 400) tiles++;
    run = 0;
  }
  return tiles >= 4;
};
const dashboardShown = async (s) => {
  const col = await s.column(440, 0, 900);
  for (let y = 0, run = 0; y < col.length; y++) {
    run = isWhite(col[y]) ? run + 1 : 0;
    if (run !== 40 || !(await tilesInRow(s, y - 34))) continue;
    const chart = await s.column(600, y, 900 - y);
    for (let i = 0; i + 12 < chart.length; i++) {
      if (near(chart[i], CHART_BLUE, 10) && chart.slice(i + 3, i + 13).every(isFill)) return true;
    }
    return false;
  }
  return false;
};
const cleared = async (s) => (await s.column(100, 400, 1))[0].every((c) => c < 10);

// The shell moves its page to the bundled build of the site's plugin version
// once the dashboard opens, and the new page asks for the passphrase again.
// Each prompt that shows is answered; one still there 1.5 s after its answer
// (a key that went astray) is answered again, as a user would.
const typedPrompts = [];
const unlockedDashboard = () => {
  let answeredAt = 0;
  return async (s) => {
    if (await dashboardShown(s)) return true;
    if (!(await unlockShown(s))) {
      answeredAt = 0;
    } else if (Date.now() - answeredAt > 1500 && (await focusRing(s))) {
      await unlock(s);
      typedPrompts[typedPrompts.length - 1]++;
      answeredAt = Date.now();
    }
    return false;
  };
};
const steps = () => [{ until: unlockShown }, { act: pointerIn }, { until: unlockedDashboard() }];
// The floor opens a copy of the shell's seeded profile: the same storage
// folders and the same remembered build, without the shell around the view.
const floorBin = path.join(path.dirname(bin), 'bench', 'tg_webkit_floor');
const targets = [
  { name: 'tallyglass', seed: shellSeed, run: (env) => [bin, [], env] },
  ...(fs.existsSync(floorBin) ? [{ name: 'webkit floor', seed: shellSeed, run: (env) => [floorBin, ['--profile'], env] }] : []),
  {
    name: 'chromium --app', seed: chromeSeed,
    run: (env, home) => [CHROMIUM, [`--app=${url}`, `--user-data-dir=${home}/profile`, ...CHROMIUM_FLAGS], env],
  },
];
const results = Object.fromEntries(targets.map((t) => [t.name, []]));
for (let i = 0; i < runs; i++) {
  for (const t of targets) {
    const user = freshHome('tg-bench-dash-', t.seed.home);
    const [cmd, args, env] = t.run({ ...process.env, ...user.env }, user.home);
    // The pointer starts outside the window-to-be (see unlock).
    await screen.move(1250, 880);
    typedPrompts.push(0);
    const r = await measure(screen, cmd, args, env, steps(), { cleared });
    r.prompts = typedPrompts.at(-1);
    results[t.name].push(r);
    user.remove();
  }
}
screen.close();
server.close();
await site.close();
shellSeed.remove();
chromeSeed.remove();

const summary = (name, rows) => {
  const done = rows.filter((r) => r.times);
  const at = (k) => (done.length ? median(done.map((r) => r.times[k])) : null);
  const s = { prompt: at(0), dashboard: at(1), prompts: median(rows.map((r) => r.prompts)), rss: median(rows.map((r) => r.rss)), pss: median(rows.map((r) => r.pss)), processes: median(rows.map((r) => r.processes)) };
  const ms = (v) => (v === null ? 'never' : `${v.toFixed(0)} ms`);
  console.log(
    `${name.padEnd(16)} unlock prompt ${ms(s.prompt)}   dashboard ${ms(s.dashboard)} (passphrase typed ${s.prompts}x)   RSS ${mb(s.rss)} MB   PSS ${mb(s.pss)} MB` +
      `   over ${s.processes} processes   (dashboard runs: ${rows.map((r) => (r.times ? r.times[1].toFixed(0) : `- (step ${r.failedAt})`)).join(', ')} ms)`,
  );
  return s;
};
console.log(`dashboard start from a stored site and cached answers, median of ${runs} runs (Xvfb 1280x900, load ${os.loadavg()[0].toFixed(1)})`);
console.log('(from launch; the passphrase is typed into each unlock prompt as soon as it shows, as a user does)');
const s = Object.fromEntries(targets.map((t) => [t.name, summary(t.name, results[t.name])]));
const ratio = (key, top = 'tallyglass', bottom = 'chromium --app') => {
  const a = s[top]?.[key];
  const b = s[bottom]?.[key];
  return a && b ? (a / b).toFixed(2) : 'n/a';
};
console.log(`  ratio dashboard shell/chromium: ${ratio('dashboard')}`);
console.log(`  ratio dashboard PSS shell/chromium: ${ratio('pss')}`);
console.log(`  ratio unlock prompt shell/chromium: ${ratio('prompt')}`);
console.log(`  ratio dashboard shell/floor: ${ratio('dashboard', 'tallyglass', 'webkit floor')}`);
console.log(`  ratio dashboard floor/chromium: ${ratio('dashboard', 'webkit floor')}`);
