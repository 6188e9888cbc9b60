// Element lookup shared by every module that touches the page.
export function byId(id) {
  return document.getElementById(id);
}

// The one way a script hands a value to the style sheet: a custom property
// on the element, which a rule there uses (a tooltip at the pointer, an input
// grown to its text). Only values known at run time go this way; everything
// else is a class or an attribute the style sheet matches. An empty value
// takes the property away again.
export function setCssVar(el, name, value) {
  if (value === '' || value === null || value === undefined) el.style.removeProperty(name);
  else el.style.setProperty(name, String(value));
}

// Bars in markup carry their length as `data-tgl-share` (a percentage, as a
// number); this gives each under root its `--tgl-share`, which the bar's rule
// turns into a width or a height. Markup itself carries no style.
export function paintShares(root) {
  for (const el of root.querySelectorAll('[data-tgl-share]')) {
    const share = Number(el.dataset.tglShare);
    setCssVar(el, '--tgl-share', Number.isFinite(share) ? share + '%' : '');
  }
}
