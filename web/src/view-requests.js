// What features ask of the router, which sits above them: show another view,
// or render one again. main.js connects the router's answers; until then a
// request does nothing.
let answers = { show: () => {}, redraw: () => {}, drawn: () => false, noteForm: () => {} };

export function answerViewRequests({ show, redraw, drawn = () => false, noteForm = () => {} }) {
  answers = { show, redraw, drawn, noteForm };
}

// Opens the overview's note form (the palette's "Add note").
export function requestNoteForm() {
  answers.noteForm();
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

// A drawing that can bring its figures up to date without rebuilding its
// form (filters, sort, selections) registers how, for its container
// (through its context's refreshWith); the refresh timer then calls that
// with a fresh drawing context instead of the renderer. The function
// returns a promise that settles when the figures are in place. A new
// drawing of the container drops the old registration first.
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
