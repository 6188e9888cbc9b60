// The shell's side of the bridge inside the page: runs in the bridge's own
// script world of top-level asset-origin pages, the only world where the
// message channel to the shell exists. The shell writes the launch token in
// place of the placeholder below. Page scripts share the document with this
// world but none of its objects, so they can neither read the token nor post
// to the channel; they reach it only through __DESKTOP_BRIDGE__ (bridge.js).
(() => {
  'use strict';
  const token = '__TALLYGLASS_BRIDGE_TOKEN__';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tallyglass;
  if (!channel) return;

  // The shell's failures arrive as Error objects; pages get the plain message.
  const messageOf = (err) => {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  };

  const answer = (id, ok, payload) => {
    const detail = JSON.stringify([id, ok, payload]);
    document.dispatchEvent(new CustomEvent('tallyglass-bridge-reply', { detail }));
  };

  document.addEventListener('tallyglass-bridge-call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    let message;
    try {
      const request = JSON.parse(event.detail);
      if (!Array.isArray(request) || typeof request[0] !== 'number') return;
      id = request[0];
      message = JSON.stringify({ token, name: String(request[1]), args: request[2] });
    } catch (err) {
      if (id !== undefined) answer(id, false, messageOf(err));
      return;
    }
    channel.postMessage(message).then(
      (reply) => answer(id, true, typeof reply === 'string' ? reply : null),
      (err) => answer(id, false, messageOf(err)),
    );
  });
})();
