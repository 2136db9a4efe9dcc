// A pass-through in front of the local dashboard server for the start-up
// benchmark: every request goes to the server unchanged, except that HTML
// pages get one same-origin script that reports the page's load event back
// here. Each report is printed as the line "loaded", so the benchmark sees
// the moment any peer (the program or a bare web view) finished loading the
// same page, by the same signal.
//
//   node bench/startup/load-marker.mjs LISTEN_PORT SERVER_PORT
//
// Prints "ready" once it listens. Loopback only.
import http from 'node:http';

const [listenPort, serverPort] = process.argv.slice(2).map(Number);
if (!Number.isInteger(listenPort) || !Number.isInteger(serverPort)) {
  process.stderr.write('usage: node bench/startup/load-marker.mjs LISTEN_PORT SERVER_PORT\n');
  process.exit(2);
}

const MARKER_PATH = '/__bench/loaded';
const MARKER_SCRIPT_PATH = '/__bench/loaded.js';
const MARKER_SCRIPT = `addEventListener('load', () => { fetch('${MARKER_PATH}', { method: 'POST', keepalive: true }); });\n`;
const MARKER_TAG = `<script src="${MARKER_SCRIPT_PATH}"></script>`;

const proxy = http.createServer((req, res) => {
  if (req.url === MARKER_SCRIPT_PATH) {
    res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
    res.end(MARKER_SCRIPT);
    return;
  }
  if (req.url === MARKER_PATH && req.method === 'POST') {
    process.stdout.write('loaded\n');
    res.writeHead(204);
    res.end();
    req.resume();
    return;
  }
  const headers = { ...req.headers, host: `127.0.0.1:${serverPort}` };
  // Pages are read whole to add the marker; nothing else is touched.
  delete headers['accept-encoding'];
  const upstream = http.request(
    { host: '127.0.0.1', port: serverPort, method: req.method, path: req.url, headers },
    (reply) => {
      const type = String(reply.headers['content-type'] || '');
      if (!type.startsWith('text/html')) {
        res.writeHead(reply.statusCode || 502, reply.headers);
        reply.pipe(res);
        return;
      }
      const chunks = [];
      reply.on('data', (c) => chunks.push(c));
      reply.on('end', () => {
        let page = Buffer.concat(chunks).toString('utf8');
        page = page.includes('</head>') ? page.replace('</head>', `${MARKER_TAG}</head>`) : MARKER_TAG + page;
        const out = { ...reply.headers, 'content-length': Buffer.byteLength(page) };
        delete out['transfer-encoding'];
        res.writeHead(reply.statusCode || 200, out);
        res.end(page);
      });
    },
  );
  upstream.on('error', () => {
    if (!res.headersSent) res.writeHead(502);
    res.end();
  });
  req.pipe(upstream);
});

proxy.listen(listenPort, '::', () => process.stdout.write('ready\n'));
