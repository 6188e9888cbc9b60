// What features ask of the router, which sits above them: show another view,
// or render one again. main.js connects the router's answers; until then a
// request does nothing.
let answers = { show: () => {}, redraw: () => {}, drawn: () => false };

export function answerViewRequests({ show, redraw, drawn = () => false }) {
  answers = { show, redraw, drawn };
}

// Whether the dashboard has drawn a view for a site since the page loaded.
export function dashboardDrawn() {
  return answers.drawn();
}

// Switches to the view, as a nav click does.
export function requestView(view) {
  answers.show(view);
}

// Renders the view again in place, as a period change does.
export function requestRedraw(view) {
  answers.redraw(view);
}

// A rendering that can bring its figures up to date without rebuilding its
// form (filters, sort, selections) registers how, for its container; the
// refresh timer then calls that instead of the renderer. The function
// returns a promise that settles when the figures are in place. A new
// rendering of the container drops the old registration first.
const refreshers = new WeakMap();

export function refreshInPlace(container, refresh) {
  if (container) refreshers.set(container, refresh);
}

export function refresherOf(container) {
  return (container && refreshers.get(container)) || null;
}

export function dropRefresher(container) {
  if (container) refreshers.delete(container);
}

// Every drawing of a view's figures (the router's, the refresh timer's, a
// view's own Filter or sort) marks its container aria-busy="true"; once
// everything it read is painted, or gave way to an error text, the returned
// function marks it aria-busy="false" with a higher data-tgl-drawing. Only
// the newest drawing marks its end: one a later drawing superseded ends
// unmarked.
let drawingSeq = 0;

export function drawingStarted(container) {
  const mine = ++drawingSeq;
  container.setAttribute('aria-busy', 'true');
  return () => {
    if (mine !== drawingSeq) return;
    container.dataset.tglDrawing = String((Number(container.dataset.tglDrawing) || 0) + 1);
    container.setAttribute('aria-busy', 'false');
  };
}
