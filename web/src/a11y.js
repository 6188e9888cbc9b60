// Keyboard helpers shared by the overlays, the side navigation and the
// command palette. The index arithmetic is pure so it can be checked alone.

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';

// The element takes keyboard focus now: enabled, not taken out of the tab
// order, and not inside anything hidden.
export function isFocusable(el) {
  if (!el || el.disabled) return false;
  if (el.getAttribute('tabindex') === '-1') return false;
  if (el.type === 'hidden') return false;
  return !el.closest('[hidden]');
}

export function focusablesIn(root) {
  return root ? [...root.querySelectorAll(FOCUSABLE)].filter(isFocusable) : [];
}

// The first field to type into, else the first control.
export function firstField(root) {
  const all = focusablesIn(root);
  return all.find((el) => el.matches('input:not([readonly]), select, textarea')) || all[0] || null;
}

// Where an arrow key moves in a list of `count` entries from `index`; the ends
// wrap round. Answers null for a key that moves nothing.
export function arrowTarget(key, index, count) {
  if (count <= 0) return null;
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowUp':
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

// Tab and Shift+Tab wrap inside `root`: answers the element to focus instead
// of the browser's next one, or null when the browser's move stays inside.
export function trappedTabTarget(root, active, backwards) {
  const all = focusablesIn(root);
  if (!all.length) return null;
  const at = all.indexOf(active);
  if (at === -1) return backwards ? all[all.length - 1] : all[0];
  if (backwards && at === 0) return all[all.length - 1];
  if (!backwards && at === all.length - 1) return all[0];
  return null;
}

// Typing targets where single-key shortcuts must not fire.
export function isTextTarget(el) {
  if (!el || !el.matches) return false;
  if (el.isContentEditable) return true;
  if (el.matches('textarea, select')) return true;
  return el.matches('input') && !['checkbox', 'radio', 'button', 'submit', 'range', 'color'].includes(el.type);
}
