#!/usr/bin/env node
// Demo site: a stand-in for a WordPress site running the Tallyglass analytics
// plugin, for demos and tests. Node 20, no dependencies.
//
//   import { startDemoSite } from './tools/demo-site/server.mjs';
//   const site = await startDemoSite({ seed: 42, now: new Date('2025-03-15T12:00:00Z') });
//   site.url, site.appCode, site.user, site.appPassword, site.siteLabel
//   const [a, b, c] = await startDemoSites({ sites: 3, fail: 2 })  several, the 2nd answering 500
//   site.requests            every /wp-json request: {method, path, query, headers, body?,
//                            seq, startedAt, endSeq?, endedAt?} (below)
//   site.setSwitches({...})  test switches (below); site.resetSwitches()
//   site.expected(endpoint, params)  the `data` the server would answer right now
//   await site.close()
//
// Program: node tools/demo-site/server.mjs [--port N] [--host H] [--seed N] [--now YYYY-MM-DD] [--code NNNNNN]
//          [--sites N [--fail K]] [--slow MS]   N sites (up to 200) on ports counting up from --port;
//          the K-th answers 500; every answer of every site delayed by MS
//          [--same-log]   every site with the log of --seed (starts quickly)
//          [--alert-demo]   the first site's series with a spike, a drop, a shift and a stop, and a page
//                           and a referrer far above their share in the last 7 days (anomalies.mjs)
//          [--label TEXT]   the site's name (one site)
// prints the address, app code, user name and application password, then one line
// "DEMO_SITE_JSON {...}" with the same for scripts.
//
// REST: /wp-json/tgl/v1/<endpoint>, answers {ok: true, data}. `info` and
// `verify-otp` are public; everything else needs HTTP Basic with the
// application password (with or without its spaces). CORS for any origin.
//
// Switches (setSwitches, or POST /__demo/switches with a JSON body from loopback):
//   slow: ms           delay every answer
//   down: true         drop the connection without answering
//   status500: true    answer 500 (WordPress error JSON)
//   nonJson: true      answer 200 with an HTML error page
//   missingData: true  answer {ok: true} without data
//   refused: true      answer 401 on every route that needs the application password
//   hostile: true      markup, quotes, very long paths and non-Latin text in every text value
//   evil: true        harsher still, in every text field of every endpoint: payloads that would
//                      set window.__tglEvil or add an element id "tgl-evil-…" if they ever ran,
//                      javascript: links, right-to-left text, emoji, 10 kB strings
//   malformed: 'daily-string' | 'empty-object' | 'null-items' | 'null-data'
//                      statistics answers with the wrong containers: every list (or daily) as
//                      text, {} as the whole answer, lists of null, or {ok: true, data: null}
//   rows: N            every list of objects in a statistics answer holds N rows, whatever the limit
//   hang: true         accept the request and never answer (ends when the server closes)
//   absurd: true       the figures of statistics answers in turn 1e308, "12", null and -30
//   only: 'overview' | [...]   limit the switches above to these endpoints
//   anomalies: [{kind: 'spike'|'drop'|'shift'|'stop', day: 'YYYY-MM-DD' | days back (1 = yesterday),
//               days?, factor?}]   the overview's daily pageviews (and total) changed on those days
//                      (anomalies.mjs: ×3, ×0.1, ×0.4 for 7 days, 0), for the app's alerts; a stopped
//                      day (factor 0) is empty in every endpoint
//   movers: [{metric: 'page'|'referrer', subject, share?, days?}]   the log changed so that the
//                      page (path) or referrer (domain) takes `share` (0.3 unless told) of the
//                      pageviews or visits of the last `days` complete days (7): every endpoint
//                      answers from that log, the site's totals unchanged
//   version, channel, min, max, env, appUrl   what `info` reports
//   flipVersions: [..] `info` reports these versions in turn, one per read (from the first,
//                      again each time the switch is set), as sites behind a rolling upgrade do
//   wooInactive: true  `woocommerce` reports WooCommerce as not active
//   otpExpired: true   `verify-otp` treats the right code as expired
//   otpMessage: text   the message `verify-otp` gives on a refused code
//   otpSiteUrl: text   the site_url `verify-otp` names instead of the site's own
// Request log timing: `seq` and `endSeq` come from one counter shared by every site in
// the process, taken when a request arrives and just before its answer is sent, so
// reads in flight at once can be counted across sites without ties; `startedAt` and
// `endedAt` are the same moments in milliseconds (performance.timeOrigin based).
// A request dropped or left hanging has no end.
// POST /__demo/reset resets switches, the stored site list and the request log;
// GET /__demo/requests and GET /__demo/expected?endpoint=...&... serve the same
// as the functions above to other processes.
import http from 'node:http';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { generateLog, hostileLog, hostileText, evilText, SITE_LABEL } from './log.mjs';
import {
  AI_TOOLS, EXPORT_COLUMNS, EXPORT_TYPES, STAT_ENDPOINTS, aiTool, computeStat, exportRows,
  periodRange, sessionsIn, toCsv,
} from './aggregate.mjs';
import { ALERT_DEMO, ALERT_DEMO_MOVERS, withAnomalies, withMovers, withoutStoppedDays } from './anomalies.mjs';

const PREFIX = '/wp-json/tgl/v1/';
const PROTECTED = new Set([...STAT_ENDPOINTS, 'user-settings', 'export', 'ai/tool']);
const MAX_BODY = 1 << 20;
const MAX_SITES = 200;
// How many sites one program or startDemoSites call serves.
const MAX_DEMO_SITES = 200;

let clock = 0;
const nowMs = () => performance.timeOrigin + performance.now();

// Generated logs by seed and moment: sites started with the same ones share a
// log (nothing changes a log once made), so two hundred of them start quickly.
const LOGS_KEPT = 8;
const logs = new Map();
function sharedLog(seed, now) {
  const key = seed + '|' + now.toISOString();
  let log = logs.get(key);
  if (!log) {
    log = generateLog({ seed, now });
    logs.set(key, log);
    if (logs.size > LOGS_KEPT) logs.delete(logs.keys().next().value);
  }
  return log;
}

export const DEFAULT_APP_PASSWORD = 'Tg1a Dm2b Xc3d Ve4f Wg5h Ki6j';
// Unless told otherwise the plugin reports the app's own release (release.json).
export const RELEASE_VERSION = JSON.parse(fs.readFileSync(new URL('../../release.json', import.meta.url), 'utf8')).version;

class HttpError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

function wpError(status, code, message) {
  return { code, message, data: { status } };
}

function isLoopback(addr) {
  return /^(127\.|::1$|::ffff:127\.)/.test(addr || '');
}

function digest(s) {
  return crypto.createHash('sha256').update(s).digest();
}

function sameSecret(a, b) {
  return crypto.timingSafeEqual(digest(a), digest(b));
}

function newAppCode() {
  return String(crypto.randomInt(0, 1000000)).padStart(6, '0');
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, 'rest_request_too_large', 'Request body too large.'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function parseJsonBody(text) {
  if (!text.trim()) return {};
  try {
    const v = JSON.parse(text);
    if (v && typeof v === 'object' && !Array.isArray(v)) return v;
  } catch { /* answered below */ }
  throw new HttpError(400, 'rest_invalid_json', 'Invalid JSON body passed.');
}

// Keeps only the fields of the shared site list; anything else (credentials
// above all) is dropped before storing.
function cleanSites(list) {
  if (!Array.isArray(list)) throw new HttpError(400, 'rest_invalid_param', 'Invalid parameter(s): sites');
  return list.slice(0, MAX_SITES).filter((r) => r && typeof r === 'object').map((r) => ({
    id: String(r.id ?? '').slice(0, 200),
    label: String(r.label ?? '').slice(0, 500),
    siteUrl: String(r.siteUrl ?? '').slice(0, 2048),
    appUrl: String(r.appUrl ?? '').slice(0, 2048),
  }));
}

const EVIL_SITE = {
  id: evilText('evil-id'),
  label: evilText('Evil Shop'),
  siteUrl: 'https://evil.example/' + evilText('site'),
  appUrl: 'javascript:window.__tglEvil=8',
};

const HOSTILE_SITE = {
  id: '"><img src=x onerror=alert(1)>',
  label: hostileText('Evil Café'),
  siteUrl: 'https://evil.example/<img src=x onerror=alert(1)>',
  appUrl: 'javascript:alert(1)',
};

export async function startDemoSite(opts = {}) {
  const {
    port = 0, host = '127.0.0.1', seed = 42, user = 'demo', appPassword = DEFAULT_APP_PASSWORD,
    appCode = newAppCode(), version = RELEASE_VERSION, channel = 'stable', minApp, maxApp,
    env = 'production', appUrl, siteLabel = SITE_LABEL,
  } = opts;
  if (!/^\d{6}$/.test(appCode)) throw new Error('appCode must be six digits');
  const now = opts.now ? new Date(opts.now) : new Date();
  if (Number.isNaN(now.getTime())) throw new Error('now must be a valid date');
  if (!Number.isInteger(seed)) throw new Error('seed must be an integer');
  const baseLog = sharedLog(seed, now);
  let evilLog = null;
  let harshLog = null;
  const defaults = { version, channel, min: minApp, max: maxApp, env, appUrl };
  let switches = {};
  let infoReads = 0;
  let storedSites = [];
  const requests = [];
  let siteUrl = '';

  const sw = () => ({ ...defaults, ...switches });
  const applies = (name, endpoint) => {
    const s = switches;
    if (!s[name]) return false;
    if (s.only == null || s.only === '') return true;
    return [].concat(s.only).includes(endpoint);
  };
  // The log as the anomalies' stops and the movers switch leave it, made once per setting.
  let movedLog = null;
  const plainLog = () => {
    if (!switches.movers && !switches.anomalies) return baseLog;
    return (movedLog ||= withMovers(withoutStoppedDays(baseLog, switches.anomalies, now), switches.movers, now));
  };
  const logFor = (endpoint) => {
    if (applies('evil', endpoint)) return (harshLog ||= hostileLog(baseLog, { evil: true }));
    return applies('hostile', endpoint) ? (evilLog ||= hostileLog(baseLog)) : plainLog();
  };
  const labelFor = (endpoint) => {
    if (applies('evil', endpoint)) return evilText;
    return applies('hostile', endpoint) ? hostileText : (s) => s;
  };

  function info(endpoint) {
    const s = sw();
    const flip = Array.isArray(s.flipVersions) && s.flipVersions.length ? s.flipVersions : null;
    const data = { version: flip ? String(flip[infoReads++ % flip.length]) : s.version, channel: s.channel };
    if (s.min) data.min_app_version = s.min;
    if (s.max) data.max_app_version = s.max;
    if (s.appUrl) data.app_url = s.appUrl;
    const T = labelFor(endpoint);
    data.env = T(s.env);
    data.site_url = siteUrl;
    data.site_label = T(siteLabel);
    data.woocommerce_active = !s.wooInactive;
    return data;
  }

  // The `data` of an endpoint, or an HttpError. `params` holds text values as
  // they arrive in a query string (ai/tool: the JSON body).
  function answer(endpoint, params = {}) {
    if (endpoint === 'info') return info(endpoint);
    if (endpoint === 'user-settings') {
      if (applies('evil', endpoint)) return { sites: [...storedSites, EVIL_SITE] };
      return { sites: applies('hostile', endpoint) ? [...storedSites, HOSTILE_SITE] : storedSites };
    }
    if (endpoint === 'woocommerce' && switches.wooInactive) return { woocommerce_active: false };
    if (STAT_ENDPOINTS.includes(endpoint)) {
      const data = computeStat(endpoint, params, logFor(endpoint), now, labelFor(endpoint));
      return endpoint === 'overview' && switches.anomalies ? withAnomalies(data, switches.anomalies, now) : data;
    }
    if (endpoint === 'ai/tool') {
      const tool = String(params.tool ?? '');
      if (!AI_TOOLS.includes(tool)) throw new HttpError(400, 'tgl_unknown_tool', 'Unknown tool.');
      const p = params.params && typeof params.params === 'object' ? params.params : {};
      const range = periodRange(p, now);
      const S = sessionsIn(logFor(endpoint), range);
      return { tool, data: aiTool(tool, S, range, p, labelFor(endpoint)) };
    }
    if (endpoint === 'export') {
      const format = String(params.format ?? 'csv');
      const type = String(params.data_type ?? 'pageviews');
      if (format !== 'csv' && format !== 'json') throw new HttpError(400, 'rest_invalid_param', 'Invalid parameter(s): format');
      if (!EXPORT_TYPES.includes(type)) throw new HttpError(400, 'rest_invalid_param', 'Invalid parameter(s): data_type');
      const rows = exportRows(sessionsIn(logFor(endpoint), periodRange(params, now)), type);
      return format === 'csv' ? toCsv(EXPORT_COLUMNS[type], rows) : rows;
    }
    throw new HttpError(404, 'rest_no_route', 'No route was found matching the URL and request method.');
  }

  function expected(endpoint, params = {}) {
    if (endpoint === 'ai/tool' && !('params' in params)) {
      const { tool, ...rest } = params;
      return answer(endpoint, { tool, params: rest });
    }
    return answer(endpoint, params);
  }

  function checkAuth(req) {
    const h = req.headers.authorization || '';
    const m = /^Basic\s+([A-Za-z0-9+/=]+)\s*$/i.exec(h);
    if (!h) return null;
    if (!m) return wpError(401, 'rest_not_logged_in', 'You are not currently logged in.');
    const decoded = Buffer.from(m[1], 'base64').toString('latin1');
    const colon = decoded.indexOf(':');
    const name = colon < 0 ? decoded : decoded.slice(0, colon);
    const pass = colon < 0 ? '' : decoded.slice(colon + 1);
    if (name !== user) {
      return wpError(401, 'invalid_username', 'Unknown username. Check again or try your email address.');
    }
    // WordPress accepts application passwords with or without their spaces.
    if (!sameSecret(pass.replace(/ /g, ''), appPassword.replace(/ /g, ''))) {
      return wpError(401, 'incorrect_password', 'The provided password is an invalid application password.');
    }
    return 'ok';
  }

  function send(res, status, body, type = 'application/json; charset=UTF-8', extra = {}) {
    const payload = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(payload), ...extra });
    res.end(payload);
  }

  function cors(req, res) {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin || '*');
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
    res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, Accept');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Disposition');
    res.setHeader('Access-Control-Max-Age', '600');
  }

  // route: the REST path asked for, from the address's path or, as WordPress
  // reads it under every permalink setting, from ?rest_route= (logged with the path "/").
  async function handleRest(req, res, url, route = url.pathname) {
    const rel = route.startsWith(PREFIX) ? route.slice(PREFIX.length).replace(/\/+$/, '') : null;
    const endpoint = rel ?? '';
    const entry = {
      method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: { ...req.headers },
      seq: ++clock, startedAt: nowMs(),
    };
    requests.push(entry);
    const end = res.end.bind(res);
    res.end = (...args) => {
      entry.endSeq = ++clock;
      entry.endedAt = nowMs();
      return end(...args);
    };
    cors(req, res);
    if (applies('down', endpoint)) { req.socket.destroy(); return; }
    if (req.method === 'OPTIONS') { res.writeHead(204, { 'Content-Length': '0' }); res.end(); return; }
    if (applies('hang', endpoint) && req.method !== 'OPTIONS') return;
    if (applies('slow', endpoint)) {
      // Timers keep a coarser clock than the log's: wait until the log's own
      // clock has passed the delay, so every slow answer is at least that late.
      const until = entry.startedAt + (Number(switches.slow) || 0);
      while (nowMs() < until) await new Promise((r) => setTimeout(r, Math.ceil(until - nowMs())));
    }

    if (rel === null) {
      if (route.replace(/\/+$/, '') === '/wp-json') {
        return send(res, 200, { name: siteLabel, url: siteUrl, namespaces: ['wp/v2', 'tgl/v1'] });
      }
      return send(res, 404, wpError(404, 'rest_no_route', 'No route was found matching the URL and request method.'));
    }
    const method = req.method === 'HEAD' ? 'GET' : req.method;
    const post = new Set(['verify-otp', 'user-settings', 'ai/tool']);
    const get = new Set([...STAT_ENDPOINTS, 'info', 'user-settings', 'export']);
    if (!(method === 'GET' && get.has(endpoint)) && !(method === 'POST' && post.has(endpoint))) {
      return send(res, 404, wpError(404, 'rest_no_route', 'No route was found matching the URL and request method.'));
    }

    try {
      // A wrong Authorization header is refused on every route, as WordPress does.
      const auth = checkAuth(req);
      if (auth && auth !== 'ok') return send(res, 401, auth);
      if (PROTECTED.has(endpoint) && applies('refused', endpoint)) {
        return send(res, 401, wpError(401, 'incorrect_password', 'The provided password is an invalid application password.'));
      }
      if (PROTECTED.has(endpoint) && auth !== 'ok') {
        return send(res, 401, wpError(401, 'rest_forbidden', 'Sorry, you are not allowed to do that.'));
      }
      let body = {};
      if (method === 'POST') {
        body = parseJsonBody(await readBody(req));
        entry.body = body;
      }
      if (applies('status500', endpoint)) {
        return send(res, 500, wpError(500, 'internal_server_error', 'There has been a critical error on this website.'));
      }
      if (applies('nonJson', endpoint)) {
        return send(res, 200, '<!DOCTYPE html><html><body><p>There has been a critical error on this website.</p></body></html>',
          'text/html; charset=UTF-8');
      }
      if (applies('missingData', endpoint)) return send(res, 200, { ok: true });

      if (endpoint === 'verify-otp') return verifyOtp(res, body, url);
      if (endpoint === 'user-settings' && method === 'POST') {
        storedSites = cleanSites(body.sites);
        return send(res, 200, { ok: true, data: { sites: storedSites } });
      }
      const params = method === 'POST' ? body : Object.fromEntries(url.searchParams);
      let data = answer(endpoint, params);
      if (STAT_ENDPOINTS.includes(endpoint)) {
        if (applies('rows', endpoint)) data = manyRows(data, Number(switches.rows) || 0);
        if (applies('absurd', endpoint)) data = absurdFigures(data);
        if (applies('malformed', endpoint)) data = malformed(data, switches.malformed);
      }
      if (endpoint === 'export') {
        const format = params.format === 'json' ? 'json' : 'csv';
        const name = `tgl-${params.data_type || 'pageviews'}-${params.period || '30d'}.${format}`;
        const disposition = { 'Content-Disposition': `attachment; filename="${name.replace(/[^\w.-]/g, '_')}"` };
        if (format === 'csv') return send(res, 200, data, 'text/csv; charset=UTF-8', disposition);
        return send(res, 200, { ok: true, data }, 'application/json; charset=UTF-8', disposition);
      }
      return send(res, 200, { ok: true, data });
    } catch (err) {
      if (err instanceof HttpError) return send(res, err.status, wpError(err.status, err.code, err.message));
      return send(res, 500, wpError(500, 'internal_server_error', String(err && err.message)));
    }
  }

  function verifyOtp(res, body, url) {
    const otp = String(body.otp ?? url.searchParams.get('otp') ?? '').trim();
    const s = sw();
    if (otp === appCode && !s.otpExpired) {
      return send(res, 200, {
        ok: true,
        data: {
          verified: true, site_url: 'otpSiteUrl' in s ? s.otpSiteUrl : siteUrl, username: user,
          site_label: labelFor('verify-otp')(siteLabel),
        },
      });
    }
    const message = s.otpMessage || (otp === appCode
      ? 'This app code has expired. Generate a new one under Profile → Tallyglass App.'
      : 'Invalid app code. Check the six digits under Profile → Tallyglass App.');
    return send(res, 403, wpError(403, otp === appCode ? 'tgl_otp_expired' : 'tgl_invalid_otp', message));
  }

  async function handleControl(req, res, url) {
    if (!isLoopback(req.socket.remoteAddress)) return send(res, 403, { error: 'loopback only' });
    if (req.method === 'GET' && url.pathname === '/__demo/requests') return send(res, 200, requests);
    if (req.method === 'GET' && url.pathname === '/__demo/expected') {
      const params = Object.fromEntries(url.searchParams);
      const { endpoint, ...rest } = params;
      try {
        return send(res, 200, { data: expected(endpoint, rest) });
      } catch (err) {
        return send(res, err.status || 500, { error: err.message });
      }
    }
    if (req.method !== 'POST') return send(res, 404, { error: 'not found' });
    // A JSON content type keeps pages in a browser from posting here without a preflight.
    if (!/^application\/json/i.test(req.headers['content-type'] || '')) {
      return send(res, 415, { error: 'Content-Type must be application/json' });
    }
    let body;
    try {
      body = parseJsonBody(await readBody(req));
    } catch (err) {
      return send(res, err.status || 400, { error: err.message });
    }
    if (url.pathname === '/__demo/switches') { setSwitches(body); return send(res, 200, { switches }); }
    if (url.pathname === '/__demo/reset') {
      resetSwitches();
      storedSites = [];
      requests.length = 0;
      return send(res, 200, { switches });
    }
    return send(res, 404, { error: 'not found' });
  }

  function setSwitches(obj) {
    switches = { ...switches, ...obj };
    if ('flipVersions' in obj) infoReads = 0;
    if ('movers' in obj || 'anomalies' in obj) movedLog = null;
    for (const k of Object.keys(switches)) if (switches[k] === undefined) delete switches[k];
  }
  function resetSwitches() { switches = {}; movedLog = null; }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    let work;
    if (url.pathname.startsWith('/__demo/')) work = handleControl(req, res, url);
    else if (url.pathname === '/wp-json' || url.pathname.startsWith('/wp-json/')) work = handleRest(req, res, url);
    else if (url.pathname === '/' && url.searchParams.has('rest_route')) {
      work = handleRest(req, res, url, '/wp-json' + url.searchParams.get('rest_route'));
    }
    else if (url.pathname === '/') {
      work = Promise.resolve(send(res, 200, `<!DOCTYPE html><title>${siteLabel}</title><h1>${siteLabel}</h1>`
        + '<p>Demo WordPress site with the Tallyglass plugin.</p>', 'text/html; charset=UTF-8'));
    } else work = Promise.resolve(send(res, 404, 'Not found', 'text/plain; charset=UTF-8'));
    work.catch(() => { if (!res.headersSent) send(res, 500, { error: 'internal' }); else res.destroy(); });
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const addr = server.address();
  const shownHost = host === '0.0.0.0' || host === '::' ? '127.0.0.1' : host.includes(':') ? `[${host}]` : host;
  siteUrl = opts.siteUrl || `http://${shownHost}:${addr.port}`;

  return {
    url: siteUrl,
    port: addr.port,
    appCode,
    user,
    appPassword,
    siteLabel,
    now,
    requests,
    setSwitches,
    resetSwitches,
    expected,
    get switches() { return { ...switches }; },
    get storedSites() { return storedSites; },
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

// ---- hostile answers (switches rows, absurd, malformed) ----

// Every list of records holds n rows, made from its first one.
function manyRows(data, n) {
  if (Array.isArray(data)) {
    if (!data.length || !data[0] || typeof data[0] !== 'object') return data.map((v) => manyRows(v, n));
    const first = data[0];
    return Array.from({ length: n }, (_, i) => Object.fromEntries(Object.entries(first).map(([k, v]) => [
      k, typeof v === 'string' ? `${v}-${i}` : typeof v === 'number' ? n - i : v,
    ])));
  }
  if (data && typeof data === 'object') {
    return Object.fromEntries(Object.entries(data).map(([k, v]) => [k, manyRows(v, n)]));
  }
  return data;
}

const ABSURD = [1e308, '12', null, -30];

function absurdFigures(data) {
  let k = 0;
  const walk = (v) => {
    if (typeof v === 'number') return ABSURD[k++ % ABSURD.length];
    if (Array.isArray(v)) return v.map(walk);
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([key, x]) => [key, walk(x)]));
    return v;
  };
  return walk(data);
}

function malformed(data, kind) {
  if (kind === 'empty-object') return {};
  if (kind === 'null-data') return null;
  const swap = (v) => {
    if (Array.isArray(v)) return kind === 'daily-string' ? 'oops' : v.length ? v.map(() => null) : [null];
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([key, x]) => [key, swap(x)]));
    return v;
  };
  return swap(data);
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const [k, v] = argv[i].includes('=') ? argv[i].split(/=(.*)/s) : [argv[i], argv[i + 1]];
    const take = () => { if (!argv[i].includes('=')) i++; return v; };
    if (k === '--port') out.port = Number(take());
    else if (k === '--host') out.host = take();
    else if (k === '--seed') out.seed = Number(take());
    else if (k === '--now') out.now = new Date(take());
    else if (k === '--code') out.appCode = take();
    else if (k === '--sites') out.sites = Number(take());
    else if (k === '--fail') out.fail = Number(take());
    else if (k === '--slow') out.slow = Number(take());
    else if (k === '--same-log') out.sameLog = true;
    else if (k === '--alert-demo') out.alertDemo = true;
    else if (k === '--label') out.siteLabel = take();
    else throw new Error(`unknown option ${k}`);
  }
  return out;
}

// Several demo sites from one program, each with its own log (seeds counting
// up from --seed) and name; --fail K makes the K-th answer 500 on every read,
// for trying out how the app shows one broken site among working ones; --slow MS
// delays every answer of every site (the `slow` switch), as far-away sites do;
// --same-log gives every site the log of --seed (quicker to start, same figures).
export async function startDemoSites({ sites = 1, fail, slow, sameLog = false, alertDemo = false, port = 0, ...opts } = {}) {
  if (!Number.isInteger(sites) || sites < 1 || sites > MAX_DEMO_SITES) {
    throw new Error('sites must be 1 to ' + MAX_DEMO_SITES);
  }
  if (slow !== undefined && (!Number.isFinite(slow) || slow < 0)) throw new Error('slow must be a delay in ms');
  if (fail !== undefined && (!Number.isInteger(fail) || fail < 1 || fail > sites)) {
    throw new Error('fail must name one of the sites (1 to ' + sites + ')');
  }
  const started = [];
  const seed = opts.seed ?? 42;
  try {
    for (let i = 0; i < sites; i++) {
      const one = sites === 1 ? opts
        : { ...opts, seed: sameLog ? seed : seed + i, siteLabel: `${SITE_LABEL} ${i + 1}`, port: port ? port + i : 0 };
      if (sites === 1) one.port = port;
      const site = await startDemoSite(one);
      if (fail === i + 1) site.setSwitches({ status500: true });
      if (slow) site.setSwitches({ slow });
      if (alertDemo && i === 0) site.setSwitches({ anomalies: ALERT_DEMO, movers: ALERT_DEMO_MOVERS });
      started.push(site);
    }
  } catch (err) {
    await Promise.all(started.map((s) => s.close()));
    throw err;
  }
  return started;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const USAGE = 'usage: server.mjs [--port N] [--host H] [--seed N] [--now YYYY-MM-DD] [--code NNNNNN] [--sites N [--fail K]] [--slow MS] [--same-log] [--alert-demo] [--label TEXT]';
  let sites;
  try {
    sites = await startDemoSites(parseArgs(process.argv.slice(2)));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  for (const site of sites) {
    const info = { url: site.url, appCode: site.appCode, user: site.user, appPassword: site.appPassword };
    const failing = site.switches.status500 ? ' It answers HTTP 500 to every read (--fail).' : '';
    const alerts = site.switches.anomalies
      ? ' Its daily pageviews spike, drop, shift and stop on chosen days, and a page and a referrer take a large share of the last 7 days (--alert-demo).'
      : '';
    process.stdout.write([
      `Demo site (${site.siteLabel || SITE_LABEL}) is running.${failing}${alerts}`,
      `  Site address:          ${site.url}`,
      `  App code:              ${site.appCode}`,
      `  Username:              ${site.user}`,
      `  Application password:  ${site.appPassword}`,
      'Add it in the app with the address and the app code, then the application password.',
      `DEMO_SITE_JSON ${JSON.stringify(info)}`,
      '',
    ].join('\n'));
  }
  const stop = () => Promise.all(sites.map((s) => s.close())).then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
