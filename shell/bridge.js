// The page side of the shell bridge. The shell puts this script into every
// top-level page of its asset origin before the page's own scripts run, with
// the launch token written in place of the placeholder below. The token lives
// only in this closure: a frame or foreign page that reaches the message
// channel directly cannot produce it, so the shell refuses its messages.
(() => {
  'use strict';
  const token = '__TALLYGLASS_BRIDGE_TOKEN__';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tallyglass;
  if (!channel) return;

  // Taken now, so later page code cannot swap what the bridge relies on.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const reject = Promise.reject.bind(Promise);

  // The shell's failures arrive as Error objects; pages get the plain message.
  const messageOf = (err) => {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  };

  function invoke(name, args) {
    let message;
    try {
      message = stringify({ token, name: String(name), args: args === undefined ? {} : args });
    } catch (err) {
      return reject(messageOf(err));
    }
    return post(message).then(
      (reply) => (typeof reply === 'string' ? parse(reply) : null),
      (err) => reject(messageOf(err)),
    );
  }

  Object.defineProperty(window, '__DESKTOP_BRIDGE__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
