// One drawing of a view, as a value the router hands to the view's renderer:
// what it draws (the site, the period's range, the view, all frozen) and
// what every drawing owes, done here once: reads that report the connection
// and are dropped once a newer drawing took over, the loading overlay, the
// data age, the error text or the welcome screen after a failed read, and
// the container's busy and settled marks.
import { readReported } from './api.js';
import { siteAddress, isAuthError } from './site-client.js';
import { rangeParams } from './period.js';
import { setLoading } from './screens.js';
import { failureHtml, showLoginRefused } from './read-errors.js';
import { noteDataAge, forgetDataAge } from './data-age.js';
import { refreshInPlace } from './view-requests.js';
import { chartLibrary } from './charts.js';

// The newest drawing's number: only one view shows at a time, so a drawing
// is current until any later one starts.
let newest = 0;
let shown = null;

// The drawing on screen (its site, range and view), or null before the first.
export function shownDrawing() {
  return shown;
}

// A drawing of `view` in `container`: site {id, siteUrl, credentials},
// range {period, from, to, compare}; opened when the user asked for the view (a nav
// click) rather than for a redraw. Marks the container busy.
export function openContext({ container, view, site, range, opened = false }) {
  const mine = ++newest;
  container.setAttribute('aria-busy', 'true');
  const current = () => mine === newest;
  const ctx = Object.freeze({
    container,
    view,
    opened,
    site: Object.freeze({ id: site.id || '', siteUrl: site.siteUrl || '', credentials: site.credentials || '' }),
    range: Object.freeze({ period: range.period, from: range.from || '', to: range.to || '', compare: range.compare || 'previous' }),
    current,
    // The query params of this drawing's range with the view's own keys.
    params: (extra = {}) => rangeParams(ctx.range, extra),
    // Rejects, reading nothing, once a newer drawing took over. Resolves
    // once the charts library is loaded too (it loads beside the read), so
    // what the answer is drawn into can be drawn at once.
    read(endpoint, extra = {}) {
      if (!current()) return Promise.reject(new Error('the drawing was replaced'));
      return Promise.all([readReported(ctx.site, endpoint, ctx.params(extra), current), chartLibrary()])
        .then(([answer]) => answer);
    },
    // The figures are on screen: the overlay goes, and the age of the answer
    // read at (endpoint, extra) shows. Without an endpoint only the overlay
    // goes (a form, or figures still to come).
    painted(endpoint, extra = {}) {
      if (!current()) return;
      setLoading(false);
      if (endpoint !== undefined) noteDataAge({ view, site: ctx.site.id, url: siteAddress(ctx.site, endpoint, ctx.params(extra)) });
    },
    // For figures taken from several answers: the time of the oldest and
    // whether any is a stored one; null ts for no figures.
    paintedAt(ts, cached) {
      if (!current()) return;
      setLoading(false);
      if (Number.isFinite(ts)) noteDataAge({ view, site: ctx.site.id, ts, cached });
      else forgetDataAge();
    },
    // A failed read: a refused login shows the welcome screen; anything else
    // becomes the error text in `into` (the container unless given; `html`
    // instead of the standard text), unless the picture is kept (a refresh
    // that failed). A drawing no longer current shows nothing.
    failed(err, { keepPicture = false, into = container, html = null } = {}) {
      if (!current()) return;
      setLoading(false);
      if (isAuthError(err)) {
        showLoginRefused();
        return;
      }
      if (keepPicture || !into) return;
      into.innerHTML = html === null ? failureHtml(err) : html;
      forgetDataAge();
    },
    // The refresh timer calls fn(fresh) instead of the renderer, with a fresh
    // drawing of the same view: the figures come up to date, the form stays.
    refreshWith(fn) {
      refreshInPlace(container, fn);
    },
    // A drawing of the view's own (Filter, a sort, another page): a fresh
    // context of the same site, range and view, which work(fresh) draws.
    again(work) {
      return runDrawing(openContext({ container, view, site: ctx.site, range: ctx.range }), work);
    },
  });
  shown = ctx;
  return ctx;
}

// Runs work(ctx) and marks the container settled once its promise settles,
// if no later drawing started meanwhile: aria-busy="false" and a
// data-tgl-drawing one higher. A programming error in the work never
// leaves the loading overlay up.
export function runDrawing(ctx, work) {
  let done;
  try {
    done = Promise.resolve(work(ctx));
  } catch (err) {
    done = Promise.reject(err);
  }
  return done.catch(() => {}).then(() => {
    if (!ctx.current()) return;
    setLoading(false);
    const box = ctx.container;
    box.dataset.tglDrawing = String((Number(box.dataset.tglDrawing) || 0) + 1);
    box.setAttribute('aria-busy', 'false');
  });
}
