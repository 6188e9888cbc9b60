// What features ask of the router, which sits above them: show another view,
// or render one again. main.js connects the router's answers; until then a
// request does nothing.
let answers = { show: () => {}, redraw: () => {} };

export function answerViewRequests({ show, redraw }) {
  answers = { show, redraw };
}

// Switches to the view, as a nav click does.
export function requestView(view) {
  answers.show(view);
}

// Renders the view again in place, as a period change does.
export function requestRedraw(view) {
  answers.redraw(view);
}
