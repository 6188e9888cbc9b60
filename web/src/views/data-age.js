// How fresh the figures on screen are, in the top bar: the time their answer
// was fetched (kept with it in the storage cache) and whether it came from
// that cache because the site or the network was down. The line is redrawn
// each minute on its own, never the view.
import { state, storeGet, KEYS } from '../state.js';
import { apiUrl } from '../api.js';
import { byId } from '../dom.js';

const MINUTE = 60000;

let shown = null;
let ticker = null;

export function ageText(ageMs, cached) {
  const min = Math.floor(Math.max(0, ageMs) / MINUTE);
  const verb = cached ? 'Cached' : 'Updated';
  if (min < 1) return verb + ' just now';
  if (min < 60) return verb + ' ' + min + ' min ago';
  const hours = Math.floor(min / 60);
  if (hours < 24) return verb + ' ' + hours + ' h ago';
  return verb + ' ' + Math.floor(hours / 24) + ' d ago';
}

// When the storage cache received the answer at this address; now when it
// holds none (a write that did not fit).
export function fetchedAt(url, now = Date.now()) {
  try {
    const rec = JSON.parse(storeGet(KEYS.dataCache + url));
    return rec && Number.isFinite(rec.ts) ? rec.ts : now;
  } catch {
    return now;
  }
}

export function paintDataAge(now = Date.now()) {
  const el = byId('tgl-data-age');
  if (!el) return;
  if (!shown || shown.view !== state.view || shown.site !== state.activeId) {
    el.hidden = true;
    return;
  }
  el.textContent = ageText(now - shown.ts, shown.cached);
  el.dataset.cached = String(shown.cached);
  el.hidden = false;
}

// Called by a view once its main answer is painted.
export function noteDataAge(endpoint, params) {
  shown = {
    view: state.view,
    site: state.activeId,
    ts: fetchedAt(apiUrl(endpoint, params)),
    cached: state.connState === 'offline' || state.connState === 'site-down',
  };
  paintDataAge();
  if (!ticker) {
    ticker = setInterval(() => paintDataAge(), MINUTE);
    // A view without a noted answer hides the line as soon as it is opened.
    document.addEventListener('click', (ev) => {
      if (ev.target.closest && ev.target.closest('.tgl-nav-link')) paintDataAge();
    });
  }
}
