// The page's bridge to native code, in the page's own world of the top frame
// of the window "main". Calls go to the isolated-world relay by postMessage,
// which adds the sending frame's origin as the engine reports it.
(function () {
  'use strict';
  if (window.__CORVANTIS_INTERNALS__) return;

  var KEY = __CORVANTIS_INVOKE_KEY__;
  var DRAG_ATTRIBUTE = 'data-corvantis-drag-region';
  var post = window.postMessage.bind(window);
  var pending = new Map();
  var handlers = new Map();
  var nextCall = 1;
  var nextHandler = 1;

  function send(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        post({ __corvantis: 'invoke', id: id, key: KEY, cmd: String(cmd), args: args === undefined ? {} : args }, '*');
      } catch (err) {
        pending.delete(id);
        reject(String((err && err.message) || err));
      }
    });
  }

  window.addEventListener('message', function (e) {
    if (!e.isTrusted || e.source !== window) return;
    var d = e.data;
    if (!d || typeof d !== 'object' || d.__corvantis !== 'reply') return;
    var p = pending.get(d.id);
    if (!p) return;
    pending.delete(d.id);
    var r;
    try {
      r = JSON.parse(d.wire);
    } catch (err) {
      p.reject('invalid reply from the native side');
      return;
    }
    if (r[0]) p.resolve(r[1]);
    else p.reject(r[1]);
  });

  function unlisten(name, id) {
    handlers.delete(id);
    return send('plugin:event|unlisten', { event: name, eventId: id });
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('event handler must be a function');
    var id = nextHandler++;
    handlers.set(id, { name: String(name), handler: handler });
    return send('plugin:event|listen', { event: String(name), handler: id }).then(
      function () {
        return function () {
          return unlisten(String(name), id);
        };
      },
      function (err) {
        handlers.delete(id);
        throw err;
      }
    );
  }

  // Native side: hands one emitted event to the listeners it names.
  function dispatch(message) {
    var ids = message.ids || [];
    for (var i = 0; i < ids.length; i++) {
      var h = handlers.get(ids[i]);
      if (!h || h.name !== message.event) continue;
      try {
        h.handler({ event: message.event, id: ids[i], payload: message.payload });
      } catch (err) {
        setTimeout(function () {
          throw err;
        });
      }
    }
  }

  // Elements with the drag attribute move the window; a double click
  // maximises or restores it. Only the element itself, not its children.
  window.addEventListener(
    'mousedown',
    function (e) {
      var t = e.target;
      if (e.button !== 0 || !t || typeof t.hasAttribute !== 'function' || !t.hasAttribute(DRAG_ATTRIBUTE)) return;
      e.preventDefault();
      var cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
      send(cmd, {}).catch(function () {});
    },
    true
  );

  // The modules other page scripts (the updater's) add come in between the
  // bridge and the seal; all of them run before any script of the page.
  var bridge = {
    core: Object.freeze({ invoke: send }),
    event: Object.freeze({ listen: listen, unlisten: unlisten }),
  };
  function seal() {
    Object.keys(bridge).forEach(function (name) {
      var module = bridge[name];
      if (module && typeof module === 'object') Object.freeze(module);
    });
    Object.freeze(bridge);
  }

  Object.defineProperty(window, '__CORVANTIS_INTERNALS__', {
    value: Object.freeze({ invoke: send, dispatch: dispatch, seal: seal }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__CORVANTIS__', {
    value: bridge,
    writable: false,
    configurable: false,
  });
})();
