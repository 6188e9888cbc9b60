#!/usr/bin/env node
// Stand-in for an OpenAI-compatible chat-completions provider, for the demo
// and the tests. Node only, no dependencies, loopback by default.
//
//   import { startAiProvider } from './tools/ai-provider/server.mjs';
//   const ai = await startAiProvider({ port: 0 });
//   ai.url                      base address, e.g. http://127.0.0.1:41234
//   ai.endpoint                 ai.url + '/v1/chat/completions'
//   ai.requests                 every request seen: { method, path, headers, body }
//                               (body parsed as JSON when it is JSON, else the raw text)
//   ai.setSwitches({ ... })     test switches, merged into the current ones:
//       unauthorized: true      chat answers 401 { error: { message: UNAUTHORIZED_MESSAGE } }
//       empty: true             chat answers 200 with empty content
//       notJson: true           chat answers 200 with an HTML body
//       delayMs: n              every answer waits n ms first
//       reply: 'text'           chat answers with exactly this content
//       hold: true              chat answers wait until ai.release(), for answers
//                               that must arrive late or out of order
//   ai.release(i)               answers held chat request i (by arrival), or all without i
//   await ai.whenHeld(n)        resolves once n chat requests are held
//   await ai.close()
//
// Endpoints: GET /v1/models (OpenAI form), GET /api/tags (Ollama form),
// POST /v1/chat/completions. The chat answer is written from the digest the
// page sends in its system message, so its figures are the site's own.
//
// CLI: node tools/ai-provider/server.mjs [--port N] [--host H]
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const MODELS = ['tally-mini', 'tally-large'];
export const OLLAMA_MODELS = ['llama3.2:latest', 'qwen2.5:7b'];
export const UNAUTHORIZED_MESSAGE = 'Incorrect API key provided.';

const DEFAULT_SWITCHES = { unauthorized: false, empty: false, notJson: false, delayMs: 0, reply: null, hold: false };

function corsHeaders(req) {
  return {
    'Access-Control-Allow-Origin': req.headers.origin || '*',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    'Access-Control-Allow-Private-Network': 'true',
    Vary: 'Origin',
  };
}

function sendJson(req, res, status, body) {
  res.writeHead(status, { ...corsHeaders(req), 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

// The digest is the JSON after "Data:" in the system message.
export function digestFrom(messages) {
  const system = (messages || []).find((m) => m && m.role === 'system');
  const content = system && typeof system.content === 'string' ? system.content : '';
  const at = content.indexOf('\nData:\n');
  if (at < 0) return null;
  try {
    return JSON.parse(content.slice(at + '\nData:\n'.length));
  } catch {
    return null;
  }
}

function chartBlock(type, labels, label, data) {
  return '```chart\n' + JSON.stringify({ type, labels, datasets: [{ label, data }] }) + '\n```';
}

const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

// A daily series inside the overview, whatever the member is called: the
// first array of rows that carry a date and a pageview count.
function dailySeries(overview) {
  if (!overview || typeof overview !== 'object') return null;
  for (const value of Object.values(overview)) {
    if (!Array.isArray(value) || !value.length) continue;
    const row = value[0];
    if (row && typeof row === 'object' && ('date' in row || 'day' in row) && ('pageviews' in row || 'views' in row)) {
      return {
        labels: value.map((r) => String(r.date ?? r.day)),
        data: value.map((r) => num(r.pageviews ?? r.views)),
      };
    }
  }
  return null;
}

function topPagesAnswer(pages) {
  if (!Array.isArray(pages) || !pages.length) return 'There are no page views in this period.';
  const rows = pages.slice(0, 5);
  return '**Top pages**\n\n'
    + rows.map((r, i) => `${i + 1}. \`${r.page}\` \u2014 **${num(r.views)}** views`).join('\n')
    + '\n\n' + chartBlock('bar', rows.map((r) => String(r.page)), 'Views', rows.map((r) => num(r.views)));
}

function browsersAnswer(audience) {
  const list = audience && Array.isArray(audience.browser_labels) ? audience.browser_labels.slice(0, 5) : [];
  if (!list.length) return 'No browser data for this period.';
  return '**Browsers** used by your visitors:\n\n'
    + list.map((b) => `- ${b.label}: **${num(b.count)}**`).join('\n')
    + '\n\n' + chartBlock('doughnut', list.map((b) => String(b.label)), 'Visitors', list.map((b) => num(b.count)));
}

function referrersAnswer(referrers) {
  if (!Array.isArray(referrers) || !referrers.length) return 'No referrers in this period.';
  const rows = referrers.slice(0, 5);
  const count = (r) => num(r.visits ?? r.pageviews ?? r.sessions ?? r.count ?? r.views);
  return 'Your traffic comes mostly from:\n\n'
    + rows.map((r) => `- *${r.domain || '(direct)'}*: **${count(r)}** pageviews`).join('\n');
}

function overviewAnswer(overview, pages) {
  if (!overview) return 'I have no overview data for this period.';
  let text = `In this period your site had **${num(overview.pageviews)}** pageviews and **${num(overview.sessions)}** sessions`
    + ` with a bounce rate of **${overview.bounce_rate}%**.`;
  if (Array.isArray(pages) && pages.length) {
    text += `\n\nYour top page is \`${pages[0].page}\` with **${num(pages[0].views)}** views.`;
  }
  return text;
}

function pageviewsChartAnswer(overview, pages) {
  const series = dailySeries(overview);
  if (series) {
    return `**Daily pageviews** (${num(overview.pageviews)} in total):\n\n`
      + chartBlock('line', series.labels, 'Pageviews', series.data);
  }
  return overviewAnswer(overview, pages) + '\n\n' + topPagesAnswer(pages);
}

// Answers from the digest alone, chosen by the words of the question.
export function composeAnswer(question, digest) {
  if (!digest || typeof digest !== 'object') return 'I did not receive any data to answer from.';
  const q = String(question || '').toLowerCase();
  if (q.includes('chart') && q.includes('pageview')) return pageviewsChartAnswer(digest.overview, digest.pages);
  if (q.includes('page')) return topPagesAnswer(digest.pages);
  if (q.includes('browser')) return browsersAnswer(digest.audience);
  if (q.includes('coming from') || q.includes('referr')) return referrersAnswer(digest.referrers);
  if (q.includes('bounce')) {
    const rate = digest.overview ? digest.overview.bounce_rate : undefined;
    return rate === undefined ? 'No bounce rate for this period.' : `Your bounce rate is **${rate}%** for this period.`;
  }
  return overviewAnswer(digest.overview, digest.pages) + '\n\n' + topPagesAnswer(digest.pages);
}

function completion(model, content) {
  return {
    id: 'chatcmpl-standin',
    object: 'chat.completion',
    created: Math.floor(Date.now() / 1000),
    model,
    choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
  };
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', () => resolve(''));
  });
}

export function startAiProvider({ port = 0, host = '127.0.0.1' } = {}) {
  const requests = [];
  let switches = { ...DEFAULT_SWITCHES };
  let held = [];
  let heldWaiters = [];
  const wakeHeldWaiters = () => {
    heldWaiters = heldWaiters.filter((w) => (held.length >= w.n ? (w.resolve(), false) : true));
  };

  const server = http.createServer(async (req, res) => {
    const raw = await readBody(req);
    let body = raw;
    try {
      body = raw ? JSON.parse(raw) : null;
    } catch {
      // Kept as text.
    }
    const urlPath = new URL(req.url, 'http://x').pathname;
    requests.push({ method: req.method, path: urlPath, headers: { ...req.headers }, body });

    if (req.method === 'OPTIONS') {
      res.writeHead(204, corsHeaders(req));
      res.end();
      return;
    }
    if (switches.delayMs > 0) await new Promise((r) => setTimeout(r, switches.delayMs));

    if (req.method === 'GET' && urlPath === '/v1/models') {
      sendJson(req, res, 200, { object: 'list', data: MODELS.map((id) => ({ id, object: 'model', owned_by: 'tallyglass' })) });
    } else if (req.method === 'GET' && urlPath === '/api/tags') {
      sendJson(req, res, 200, { models: OLLAMA_MODELS.map((name) => ({ name, model: name, size: 0 })) });
    } else if (req.method === 'POST' && urlPath === '/v1/chat/completions') {
      if (switches.hold) {
        await new Promise((r) => {
          held.push(r);
          wakeHeldWaiters();
        });
      }
      const model = body && typeof body === 'object' && body.model ? body.model : MODELS[0];
      if (switches.unauthorized) {
        sendJson(req, res, 401, { error: { message: UNAUTHORIZED_MESSAGE, type: 'invalid_request_error', code: 'invalid_api_key' } });
      } else if (switches.notJson) {
        res.writeHead(200, { ...corsHeaders(req), 'Content-Type': 'text/html' });
        res.end('<html><body>502 Bad Gateway</body></html>');
      } else if (switches.empty) {
        sendJson(req, res, 200, completion(model, ''));
      } else if (typeof switches.reply === 'string') {
        sendJson(req, res, 200, completion(model, switches.reply));
      } else {
        const messages = body && Array.isArray(body.messages) ? body.messages : [];
        const user = messages.find((m) => m && m.role === 'user');
        sendJson(req, res, 200, completion(model, composeAnswer(user && user.content, digestFrom(messages))));
      }
    } else {
      sendJson(req, res, 404, { error: { message: 'Not found: ' + urlPath } });
    }
  });

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const url = `http://${host}:${server.address().port}`;
      resolve({
        url,
        endpoint: url + '/v1/chat/completions',
        requests,
        setSwitches(next) { switches = { ...switches, ...next }; },
        resetSwitches() { switches = { ...DEFAULT_SWITCHES }; },
        heldCount: () => held.length,
        whenHeld: (n) => new Promise((resolve) => {
          heldWaiters.push({ n, resolve });
          wakeHeldWaiters();
        }),
        release(index) {
          if (index === undefined) {
            const waiting = held;
            held = [];
            waiting.forEach((r) => r());
          } else if (held[index]) {
            held.splice(index, 1)[0]();
          }
        },
        close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 && args[at + 1] ? args[at + 1] : fallback;
  };
  startAiProvider({ port: Number(opt('--port', 0)), host: opt('--host', '127.0.0.1') }).then((ai) => {
    console.log(`AI provider at ${ai.endpoint} (models: ${ai.url}/v1/models)`);
  }, (err) => {
    console.error(err.message || err);
    process.exit(1);
  });
}
