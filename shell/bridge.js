// The page side of the shell bridge: defines __DESKTOP_BRIDGE__ in every
// top-level page of the asset origin before the page's own scripts run. It
// holds no secret. Calls go through DOM events to the bridge's own script
// world (bridge_world.js), which alone holds the launch token and alone can
// reach the shell's message channel: no page script and no frame can.
(() => {
  'use strict';
  const CALL = 'tallyglass-bridge-call';
  const REPLY = 'tallyglass-bridge-reply';

  // Taken now, so later page code cannot swap what the bridge relies on.
  const doc = document;
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const Event = CustomEvent;
  const PromiseCtor = Promise;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;

  // Calls waiting for their answer, by number; no prototype to look things up on.
  const waiting = Object.create(null);
  let lastId = 0;

  apply(listen, doc, [REPLY, (event) => {
    let answer;
    try {
      answer = parse(apply(detailOf, event, []));
    } catch {
      return;
    }
    if (!answer || typeof answer !== 'object') return;
    const id = answer[0];
    const call = waiting[id];
    if (!call) return;
    delete waiting[id];
    if (answer[1] === true) {
      let value;
      try {
        value = typeof answer[2] === 'string' ? parse(answer[2]) : null;
      } catch (err) {
        call.reject(toText(err && err.message));
        return;
      }
      call.resolve(value);
    } else {
      call.reject(typeof answer[2] === 'string' ? answer[2] : 'bridge call failed');
    }
  }]);

  function invoke(name, args) {
    return new PromiseCtor((resolve, reject) => {
      let request;
      try {
        const id = ++lastId;
        // Only the page's own values pass through here; the token is added
        // in the bridge's world, where page code cannot run.
        request = stringify([id, toText(name), args === undefined ? {} : args]);
        if (typeof request !== 'string') throw new TypeError('arguments cannot be sent');
        waiting[id] = { resolve, reject };
      } catch (err) {
        reject(typeof err === 'string' ? err : toText(err && err.message));
        return;
      }
      apply(dispatch, doc, [new Event(CALL, { detail: request })]);
    });
  }

  Object.defineProperty(window, '__DESKTOP_BRIDGE__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
