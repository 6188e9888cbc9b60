// How fresh the figures on screen are, in the top bar: the time their answer
// was fetched and whether it is a stored one, shown because the site or the
// network was down. A view notes its figures once painted; a view whose
// figures gave way to an error, or that has none, shows no age. The line is
// redrawn each minute on its own, never the view, and tells the connection
// banner whether what it covers is cached.
import { state } from '../state.js';
import { apiUrl, answerSource } from '../api.js';
import { whenFiguresLost } from '../read-errors.js';
import { byId } from '../dom.js';
import { setBannerCached } from '../screens.js';

const MINUTE = 60000;

// { view, site } and either the address of the answer on screen (its source
// is looked up at each paint, so an unchanged refresh counts as fresh) or a
// time and cached flag given outright.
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

// The age the line shows now: { ts, cached }, or null when it is hidden.
function shownAge() {
  if (!shown || shown.view !== state.view || shown.site !== state.activeId) return null;
  const source = shown.url ? answerSource(shown.url) : shown;
  return source && Number.isFinite(source.ts) ? { ts: source.ts, cached: Boolean(source.cached) } : null;
}

export function paintDataAge(now = Date.now()) {
  const age = shownAge();
  setBannerCached(Boolean(age && age.cached));
  const el = byId('tgl-data-age');
  if (!el) return;
  if (!age) {
    el.hidden = true;
    return;
  }
  el.textContent = ageText(now - age.ts, age.cached);
  el.dataset.cached = String(age.cached);
  el.hidden = false;
}

function note(record) {
  shown = { view: state.view, site: state.activeId, ...record };
  paintDataAge();
  if (!ticker) {
    ticker = setInterval(() => paintDataAge(), MINUTE);
    // A view without a noted answer hides the line as soon as it is opened.
    document.addEventListener('click', (ev) => {
      if (ev.target.closest && ev.target.closest('.tgl-nav-link')) paintDataAge();
    });
    whenFiguresLost(forgetDataAge);
  }
}

// Called by a view once its main answer is painted, with the endpoint and
// parameters it read (also after a refresh that changed nothing).
export function noteDataAge(endpoint, params) {
  note({ url: apiUrl(endpoint, params) });
}

// For figures read outside apiGet: the time they were fetched and whether
// they are a stored answer shown in place of a live one.
export function noteDataAgeAt(ts, cached) {
  note({ ts, cached: Boolean(cached) });
}

// The view's figures gave way to an error: no age.
export function forgetDataAge() {
  shown = null;
  paintDataAge();
}
