import { test } from 'node:test';
import assert from 'node:assert/strict';
import { trappedTabTarget } from '../src/a11y.js';

// Just enough of an element for the focus helpers: a name, and what makes it
// unfocusable (disabled, tabindex -1, or inside something hidden).
function control(name, { disabled = false, tabindex = null, hidden = false } = {}) {
  return {
    name,
    disabled,
    type: 'button',
    getAttribute: (attr) => (attr === 'tabindex' ? tabindex : null),
    closest: () => (hidden ? {} : null),
  };
}

function overlay(...controls) {
  return { querySelectorAll: () => controls };
}

test('Tab and Shift+Tab wrap inside an open overlay and pull focus in from outside it', () => {
  const first = control('first');
  const middle = control('middle');
  const last = control('last');
  const box = overlay(control('off', { tabindex: '-1' }), first, middle, control('gone', { hidden: true }),
    last, control('dead', { disabled: true }));
  const outside = control('outside');
  const cases = [
    ['Tab from outside the overlay', box, outside, false, 'first'],
    ['Shift+Tab from outside the overlay', box, outside, true, 'last'],
    ['Tab with nothing focused', box, null, false, 'first'],
    ['Tab on the last control', box, last, false, 'first'],
    ['Shift+Tab on the first control', box, first, true, 'last'],
    ['Tab inside: the browser moves on', box, first, false, null],
    ['Shift+Tab inside: the browser moves on', box, last, true, null],
    ['Tab in the middle', box, middle, false, null],
    ['an overlay without controls', overlay(control('dead', { disabled: true })), outside, false, null],
  ];
  for (const [name, root, active, backwards, want] of cases) {
    const got = trappedTabTarget(root, active, backwards);
    assert.equal(got ? got.name : null, want, name);
  }
});
