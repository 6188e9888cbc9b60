// The connect rule of the page's meta policy, rewritten from the stored site list.
import { KEYS, storeGet, isEncrypted } from '../state.js';

// Origin that the development and test pages admit besides their own.
const TEST_ORIGIN = 'https://test.tallyglass.app';

function storedSiteOrigins() {
  const raw = storeGet(KEYS.sites);
  if (isEncrypted(raw)) return null;
  let sites = [];
  if (raw != null) {
    try {
      sites = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  const origins = [];
  for (const site of Array.isArray(sites) ? sites : []) {
    try {
      const u = new URL(site.siteUrl);
      // Lists written before addresses were checked may hold other schemes.
      if (u.protocol === 'https:' || u.protocol === 'http:') origins.push(u.origin);
    } catch {
      // Skipped: not an absolute address.
    }
  }
  return origins;
}

// The policy text with the sources added to its connect-src directive, or
// null when it has none.
function withConnectSources(policy, origins) {
  const at = policy.indexOf('connect-src ');
  if (at < 0) return null;
  const end = policy.indexOf(';', at);
  const current = policy.slice(at + 'connect-src '.length, end < 0 ? undefined : end).trim().split(/\s+/).filter(Boolean);
  const sources = [...current];
  for (const o of origins) if (!sources.includes(o)) sources.push(o);
  return policy.slice(0, at) + 'connect-src ' + sources.join(' ') + (end < 0 ? '' : policy.slice(end));
}

// Engines differ on an edited meta policy (Chromium enforces the edited text
// as well), so the rewrite keeps every source the page already admits and
// only adds: a narrower rule would block sites not yet stored.
export function updateCSP() {
  const meta = document.querySelector('meta[http-equiv="Content-Security-Policy" i]');
  if (!meta) return;
  const siteOrigins = storedSiteOrigins();
  if (!siteOrigins) return;
  const origins = ["'self'"];
  // A development server on this machine, never the desktop program's own
  // origin (tallyglass://localhost).
  const { protocol, hostname: host } = window.location;
  if ((protocol === 'http:' || protocol === 'https:') && (host === 'localhost' || host === '127.0.0.1')) {
    origins.push('http://localhost', 'http://127.0.0.1', TEST_ORIGIN);
  }
  origins.push(...siteOrigins);
  const rewritten = withConnectSources(meta.getAttribute('content') || '', origins);
  if (rewritten !== null) meta.setAttribute('content', rewritten);
}
