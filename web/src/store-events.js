// Word that a store changed: the site list, the active site, the AI provider
// record or a site's notes. The writers announce once their change is in
// memory and in storage (or refused there); whatever shows a store subscribes
// instead of watching the page for redraws.

export const STORES = Object.freeze({
  sites: 'sites',
  active: 'active',
  aiProvider: 'aiProvider',
  notes: 'notes',
});

const listeners = new Map();

// fn(detail) runs after every change of `store`; answers the unsubscribe.
export function onStoreChange(store, fn) {
  if (!listeners.has(store)) listeners.set(store, new Set());
  const set = listeners.get(store);
  const entry = (detail) => fn(detail);
  set.add(entry);
  return () => set.delete(entry);
}

// One listener's failure is its own: the others still hear of the change,
// and the writer that announced is never undone by it.
export function announce(store, detail) {
  for (const fn of [...(listeners.get(store) || [])]) {
    try {
      fn(detail);
    } catch (err) {
      console.error(err);
    }
  }
}
