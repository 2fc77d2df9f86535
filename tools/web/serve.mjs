// Serves the packed site and, on the same origin, the game server and the track data of a
// tenvra-server running beside it:
//   node serve.mjs --site DIR --backend http://127.0.0.1:PORT [--address A] [--port N]
// GET of a site file answers from DIR (precompressed .gz when the browser takes gzip); POST /
// and /DataDownload/ go to the backend. Each request is logged as one line on stdout, with the
// bytes of the body it was answered with.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const opts = {site: '', backend: '', address: '127.0.0.1', port: 8080};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in opts) || i + 1 >= process.argv.length) {
    console.error(`serve.mjs: unknown or incomplete option ${process.argv[i]}`);
    process.exit(2);
  }
  opts[key] = key === 'port' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
const site = path.resolve(opts.site);
const backend = new URL(opts.backend);

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
};
// Names carrying a content hash never change; the page, worker and manifest are checked anew.
const hashedName = /\.[0-9a-f]{12}\.[a-z0-9]+$/;

function log(req, status, note = '', bytes = 0) {
  console.log(`${new Date().toISOString()} ${req.method} ${req.url} ${status}${note} ${bytes} bytes`);
}

function proxy(req, res) {
  const forward = http.request({
    host: backend.hostname,
    port: backend.port,
    method: req.method,
    path: req.url,
    headers: {...req.headers, host: backend.host},
  }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    let bytes = 0;
    answer.on('data', (chunk) => (bytes += chunk.length));
    answer.on('end', () => log(req, answer.statusCode, ' (game server)', bytes));
    answer.pipe(res);
  });
  forward.on('error', (err) => {
    res.writeHead(502, {'Content-Type': 'text/plain'});
    res.end('game server unreachable\n');
    log(req, 502, ` (${err.code})`);
  });
  req.pipe(forward);
}

function serveFile(req, res) {
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return log(req, 400);
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.resolve(site, '.' + rel);
  if (!file.startsWith(site + path.sep)) {
    res.writeHead(403).end();
    return log(req, 403);
  }
  let stat;
  try {
    stat = fs.statSync(file);
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
    return log(req, 404);
  }
  const headers = {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': hashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    'Vary': 'Accept-Encoding',
  };
  let body = file;
  const gz = file + '.gz';
  if (/\bgzip\b/.test(req.headers['accept-encoding'] || '') && fs.existsSync(gz)) {
    body = gz;
    headers['Content-Encoding'] = 'gzip';
  }
  const size = fs.statSync(body).size;
  headers['Content-Length'] = size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') res.end();
  else fs.createReadStream(body).pipe(res);
  log(req, 200, headers['Content-Encoding'] ? ' gzip' : '', req.method === 'HEAD' ? 0 : size);
}

const server = http.createServer((req, res) => {
  if (req.method === 'POST' || req.url.startsWith('/DataDownload/')) return proxy(req, res);
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, {Allow: 'GET, HEAD, POST'}).end();
    return log(req, 405);
  }
  serveFile(req, res);
});
server.listen(opts.port, opts.address, () => {
  const {address, port} = server.address();
  console.log(`serving http://${address.includes(':') ? `[${address}]` : address}:${port}/`);
});
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => server.close(() => process.exit(0)));
