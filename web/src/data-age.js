// How fresh the figures on screen are, in the top bar: the time their answer
// was fetched and whether it is a stored one, shown because the site or the
// network was down. A view notes its figures once painted; a view whose
// figures gave way to an error, or that has none, shows no age. The line is
// redrawn each minute on its own, never the view, and tells the connection
// banner whether what it covers is cached.
import { state } from './state.js';
import { answerSource } from './api.js';
import { byId } from './dom.js';
import { setBannerCached } from './screens.js';
import { ageText } from './format.js';

const MINUTE = 60000;

// { view, site } and either the address of the answer on screen (its source
// is looked up at each paint, so an unchanged refresh counts as fresh) or a
// time and cached flag given outright.
let shown = null;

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

let bound = false;

// A view without a noted answer hides the line as soon as it is opened.
function bindAgeLine() {
  if (bound) return;
  bound = true;
  setInterval(() => paintDataAge(), MINUTE);
  document.addEventListener('click', (ev) => {
    if (ev.target.closest && ev.target.closest('.tgl-nav-link')) paintDataAge();
  });
}

// Called by a drawing once its figures are painted (also after a refresh
// that changed nothing): { view, site } (the site's id) and either `url`,
// the address of the answer on screen, or `ts` and `cached` given outright
// (figures read from several answers).
export function noteDataAge(record) {
  shown = record.url ? { view: record.view, site: record.site, url: record.url }
    : { view: record.view, site: record.site, ts: record.ts, cached: Boolean(record.cached) };
  paintDataAge();
  bindAgeLine();
}

// The view's figures gave way to an error: no age.
export function forgetDataAge() {
  shown = null;
  paintDataAge();
}
