// The show/hide button beside a password field. The field is hidden again
// whenever the block that holds it is hidden, so a shown password never
// greets the next visit.
import { byId as $ } from '../dom.js';
import { t, onLanguageChange } from '../i18n.js';

function setShown(field, button, shown) {
  field.type = shown ? 'text' : 'password';
  button.textContent = t(shown ? 'sites.password.hide' : 'sites.password.show');
  button.setAttribute('aria-label', t(shown ? 'sites.password.hideLabel' : 'sites.password.showLabel'));
}

// `buttonId` names the button, whose aria-controls names the field;
// `blockId` the block (a dialog step) whose hiding hides the field again.
export function bindPasswordToggle(buttonId, blockId) {
  const button = $(buttonId);
  const field = button && $(button.getAttribute('aria-controls'));
  const block = $(blockId);
  if (!field || !block || button.dataset.bound === '1') return;
  button.dataset.bound = '1';
  button.addEventListener('click', () => setShown(field, button, field.type === 'password'));
  onLanguageChange(() => setShown(field, button, field.type !== 'password'));
  new MutationObserver(() => {
    if (block.hidden) setShown(field, button, false);
  }).observe(block, { attributes: true, attributeFilter: ['hidden'] });
}
