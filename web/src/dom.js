// Element lookup shared by every module that touches the page.
export function byId(id) {
  return document.getElementById(id);
}
