// A page script that wraps the browser's WebSocket so tests can see every
// socket the client creates: when (in page time, which page.clock controls),
// to where, what it sent, and when it opened and closed. It can also make
// the constructor throw for the next n creations.

/**
 * Runs in the page before its scripts.
 * @param {{failCreate: number}} config
 */
export function installSocketSpy(config) {
  const Native = window.WebSocket;
  const sockets = [];
  const control = { sockets, failCreate: config.failCreate || 0, attempts: [] };

  class SpiedWebSocket extends Native {
    constructor(url, protocols) {
      control.attempts.push({ url: String(url), at: Date.now() });
      if (control.failCreate > 0) {
        control.failCreate -= 1;
        throw new DOMException('socket creation refused by the test', 'SyntaxError');
      }
      super(url, protocols);
      const rec = { url: String(url), createdAt: Date.now(), openedAt: null, closedAt: null, closeCode: null, sent: [], received: [] };
      sockets.push(rec);
      this.addEventListener('open', () => {
        rec.openedAt = Date.now();
      });
      this.addEventListener('close', (e) => {
        rec.closedAt = Date.now();
        rec.closeCode = e.code;
      });
      this.addEventListener('message', (e) => {
        rec.received.push({ at: Date.now(), data: typeof e.data === 'string' ? e.data : '[binary]' });
      });
      this.__spyRecord = rec;
    }

    send(data) {
      this.__spyRecord.sent.push({ at: Date.now(), data: typeof data === 'string' ? data : '[binary]' });
      return super.send(data);
    }
  }

  window.WebSocket = SpiedWebSocket;
  Object.defineProperty(window, '__socketSpy', { value: control });
}
