// Isolated-world relay in the top frame of the window "main": takes the
// bridge's calls posted by this same frame, adds the frame's origin as the
// engine reports it (MessageEvent.origin, which no page script can set), and
// hands them to native code; a call too large to hand over is answered here.
// Messages from other frames (event.source is not this window) and synthetic
// events are ignored.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var native = handlers && handlers.__CORVANTIS_HANDLER__;
  if (!native) return;
  var MAX_MESSAGE = __CORVANTIS_MAX_MESSAGE__;

  function base64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  function reply(id, wire) {
    window.postMessage({ __corvantis: 'reply', id: id, wire: wire }, '*');
  }

  window.addEventListener('message', function (e) {
    if (!e.isTrusted || e.source !== window) return;
    var d = e.data;
    if (!d || typeof d !== 'object' || d.__corvantis !== 'invoke' || typeof d.id !== 'number') return;
    var msg = { key: String(d.key), cmd: String(d.cmd), origin: e.origin };
    var a = d.args;
    if (a instanceof ArrayBuffer) msg.bytes = base64(new Uint8Array(a));
    else if (ArrayBuffer.isView(a)) msg.bytes = base64(new Uint8Array(a.buffer, a.byteOffset, a.byteLength));
    else msg.payload = a === undefined ? null : a;
    var text;
    try {
      text = JSON.stringify(msg);
    } catch (err) {
      reply(d.id, JSON.stringify([false, 'invalid args: ' + String((err && err.message) || err)]));
      return;
    }
    // Each UTF-16 unit is at least one byte of the native side's UTF-8, so
    // a text longer than the limit is too large there too.
    if (text.length > MAX_MESSAGE) {
      reply(d.id, JSON.stringify([false, 'invalid args: the call is larger than ' + MAX_MESSAGE + ' bytes']));
      return;
    }
    native.postMessage(text).then(
      function (wire) {
        if (typeof wire === 'string') reply(d.id, wire);
      },
      function () {}
    );
  });
})();
