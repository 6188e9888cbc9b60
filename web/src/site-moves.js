// Where a site lives now when its address redirects elsewhere (http:// to
// https://, example.com to www.example.com). A browser drops the
// Authorization header on a redirect to another origin and refuses to
// redirect a request that needs a preflight (every request with credentials
// or a JSON body), and a redirect without CORS headers hides its target from
// the page. So the site is asked for its own address: `info` is public and a
// simple request, which a browser follows through a redirect that carries
// CORS headers; where it cannot, the usual forms of the same address are
// asked instead. An address counts only where the plugin, asked there,
// names that very address as the site's.

// The longest address a site record takes (as the add-site step checks).
const ADDRESS_MAX_CHARS = 2048;
// The query form answers under every permalink setting.
const INFO_PATH = '/?rest_route=/tgl/v1/info';
// An info answer is a few hundred bytes; more is no info answer.
const INFO_MAX_CHARS = 16384;
const PROBE_TIMEOUT_MS = 10000;

// The site's base address: origin and path, without a trailing "/", or ''
// for anything that is no absolute http(s) address of a sane length.
export function baseAddress(text) {
  if (typeof text !== 'string' || text.length > ADDRESS_MAX_CHARS) return '';
  try {
    const u = new URL(text);
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return '';
    if (u.username || u.password) return '';
    return (u.origin + u.pathname).replace(/\/+$/, '');
  } catch {
    return '';
  }
}

// The base an answer came from, when a request for `requested` (an address
// under `siteUrl`) ended at `final`: the part before the same path and query.
// '' when the redirect went somewhere else (a login page, the front page).
export function redirectedBase(siteUrl, requested, final) {
  if (typeof requested !== 'string' || typeof final !== 'string' || !requested.startsWith(siteUrl)) return '';
  const tail = requested.slice(siteUrl.length);
  if (!final.endsWith(tail)) return '';
  const base = baseAddress(final.slice(0, final.length - tail.length));
  return base && base !== siteUrl ? base : '';
}

// The forms a site's address usually moves to: https:// for http://, and
// the host with "www." added or taken off, in either scheme.
export function usualForms(siteUrl) {
  let u;
  try {
    u = new URL(siteUrl);
  } catch {
    return [];
  }
  const host = u.hostname;
  const other = host.startsWith('www.') ? host.slice(4) : /^[\d.]+$|^\[|^localhost$|^[^.]+$/.test(host) ? '' : 'www.' + host;
  const forms = [];
  const add = (scheme, name) => {
    const v = new URL(siteUrl);
    v.protocol = scheme;
    v.hostname = name;
    const base = baseAddress(v.href);
    if (base && base !== siteUrl && !forms.includes(base)) forms.push(base);
  };
  add('https:', host);
  if (other) {
    add(u.protocol, other);
    add('https:', other);
  }
  return forms;
}

// The body's text, refused past `max` characters.
async function smallText(res, max) {
  if (Number(res.headers.get('Content-Length')) > max) throw new Error('too large');
  if (!res.body || typeof res.body.getReader !== 'function') {
    const text = await res.text();
    if (text.length > max) throw new Error('too large');
    return text;
  }
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
    if (text.length > max) {
      reader.cancel().catch(() => {});
      throw new Error('too large');
    }
  }
}

// The address the plugin at `base` gives for its site, and where the
// request ended; null when nothing readable answered.
async function askInfo(base) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
  try {
    const res = await fetch(base + INFO_PATH, {
      headers: { Accept: 'application/json' }, cache: 'no-store', signal: abort.signal,
    });
    if (res.status !== 200) return null;
    const body = JSON.parse(await smallText(res, INFO_MAX_CHARS));
    const data = body && typeof body === 'object' && body.ok === true ? body.data : null;
    if (!data || typeof data !== 'object') return null;
    return { named: baseAddress(data.site_url), final: typeof res.url === 'string' ? res.url : '' };
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// Where the site at `siteUrl` answers now, or '' when it cannot be told.
// `seen`: a base a redirect was seen to lead to, asked first. The first
// address in order whose plugin names it as the site's own wins.
export async function settledAddress(siteUrl, seen = '') {
  const asked = [];
  const ask = (base) => {
    if (!base || base === siteUrl || asked.some((a) => a.base === base)) return;
    asked.push({ base, answer: askInfo(base) });
  };
  ask(seen);
  const here = askInfo(siteUrl);
  for (const form of usualForms(siteUrl)) ask(form);
  const reached = await here;
  // Answering where it is: whatever failed, the site has not moved.
  if (reached && reached.final === siteUrl + INFO_PATH) return '';
  if (reached && reached.named && reached.named !== siteUrl) {
    const landed = redirectedBase(siteUrl, siteUrl + INFO_PATH, reached.final);
    if (landed && landed === reached.named) return landed;
  }
  for (const { base, answer } of asked) {
    const got = await answer;
    if (got && got.named === base && !redirectedBase(base, base + INFO_PATH, got.final)) return base;
  }
  return '';
}
