// The page's bridge to the native side, run by the window at document start in the main frame of
// the program's own page, before any page script.
//
// window.__ZORVEK_IPC__.invoke(cmd, args) -> Promise: the reply value, or a rejection with the
//   error text (a string).
// window.__ZORVEK_IPC__.listen(event, handler) -> Promise<unlisten>: the native side is told
//   (plug-in call "plugin:event|listen"), so events nobody listens to are never sent.
//
// Replies and events come back through window.__ZORVEK_NATIVE__.deliver, in the order the native
// side sent them, so a listener registered by a reply sees every event sent after that reply. A
// delivery is one JSON text of items: [0, event, payload] or [1, call id, ok, value].
(() => {
  'use strict';
  if (window.__ZORVEK_IPC__ || window.top !== window) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorvek;
  // The window writes a key of this run in place of the marker and takes a message only when it
  // begins with it: the channel is open to every frame, the key only to this one.
  const frameKey = '@ZORVEK_FRAME_KEY@';
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  // The calls made in one task go to the native side as one message at its end (a JSON array of
  // the calls' texts when there is more than one), in the order they were made: a page answering a
  // flood of events with a call each posts one message per burst, not one per call.
  let outbox = null;
  const post = () => {
    const burst = outbox;
    outbox = null;
    try {
      const texts = burst.map((call) => call.text);
      channel.postMessage(frameKey + (texts.length === 1 ? texts[0] : JSON.stringify(texts)));
    } catch (error) {
      for (const call of burst) {
        const waiting = pending.get(call.id);
        if (!waiting) continue;
        pending.delete(call.id);
        waiting.reject(String((error && error.message) || error));
      }
    }
  };

  const send = (cmd, args) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        const text = JSON.stringify({ id, cmd: String(cmd), args: args == null ? {} : args });
        if (outbox === null) {
          outbox = [];
          queueMicrotask(post);
        }
        outbox.push({ id, text });
      } catch (error) {
        pending.delete(id);
        reject(String((error && error.message) || error));
      }
    });

  const settle = (id, ok, value) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  };
  const notify = (name, payload) => {
    for (const listener of Array.from(listeners.values())) {
      if (listener.event !== name) continue;
      try {
        listener.handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const native = Object.freeze({
    deliver(text) {
      const items = JSON.parse(text);
      for (const item of items) {
        try {
          if (item[0] === 0) notify(item[1], item[2]);
          else if (item[0] === 1) settle(item[1], item[2], item[3]);
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  const ipc = Object.freeze({
    invoke: (cmd, args) => send(cmd, args),
    async listen(event, handler) {
      const id = nextListener++;
      await send('plugin:event|listen', { event: String(event), handler: id });
      listeners.set(id, { event: String(event), handler });
      return () => {
        if (!listeners.delete(id)) return;
        send('plugin:event|unlisten', { event: String(event), eventId: id }).catch(() => {});
      };
    },
  });

  const fixed = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, '__ZORVEK_NATIVE__', { ...fixed, value: native });
  Object.defineProperty(window, '__ZORVEK_IPC__', { ...fixed, value: ipc });
})();
