// A small static file server for the browser build's pages, on the loopback
// address only. As a program: node serve.mjs FOLDER [PORT] (default 8013).
// Whatever a request holds, it gets an answer and the server keeps serving:
// only regular files inside the folder (after following symlinks) are sent,
// streamed as fast as the client reads them, so a slow client of a big file
// holds a few buffers, never the file.
import { createServer } from 'node:http';
import { constants } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { pipeline } from 'node:stream/promises';
import { extname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.gif': 'image/gif',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.md': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// Longer request targets are refused with 414; the parser's own limit sits
// above this so that they reach the handler rather than fail as headers.
const longest_target = 4096;
const header_limit = 256 * 1024;

// The file a request target names, relative to the folder, or an HTTP status
// when the target is not a plain path.
function requestedFile(target) {
  if (target.length > longest_target) return 414;
  // Origin form only ("/path?query"); a proxy's absolute form, "*" or "//host"
  // would otherwise be read as something else than a path.
  if (!target.startsWith('/') || target.startsWith('//')) return 400;
  let path;
  try {
    path = decodeURIComponent(target.replace(/[?#].*$/s, ''));
  } catch {
    return 400; // a stray % or bytes that are not UTF-8
  }
  const segments = path.split('/').slice(1);
  // Browsers remove dot segments before sending; raw ones (also from an
  // encoded slash) only come from someone trying to leave the folder.
  if (/[\0\\]/.test(path) || segments.some(s => s === '.' || s === '..')) return 400;
  if (path === '/') return 'index.html';
  return segments.join('/');
}

// Answers one request; never throws.
async function answer(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const name = requestedFile(request.url);
  if (typeof name === 'number') {
    response.writeHead(name, { Connection: 'close' }).end();
    return;
  }
  let file;
  try {
    // Symlinks inside the folder are followed; the file itself must be inside.
    const real = await realpath(join(root, name));
    if (!real.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    // Not blocking on a FIFO; not following a symlink put there since.
    file = await open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOFOLLOW);
    const about = await file.stat();
    if (!about.isFile()) throw new Error('not a regular file');
    response.writeHead(200, {
      'Content-Type': types[extname(real)] ?? 'application/octet-stream',
      'Content-Length': about.size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD' || about.size === 0) {
      response.end();
      return;
    }
    // The stream reads on only when the response has room, and no further
    // than the length announced; a client that goes away ends it, and the
    // stream closes the file either way.
    const body = file.createReadStream({ start: 0, end: about.size - 1 });
    file = undefined;
    await pipeline(body, response);
  } catch {
    if (!response.headersSent) response.writeHead(404).end('not found\n');
    else response.destroy();
  } finally {
    await file?.close().catch(() => {});
  }
}

// Serves `folder` on 127.0.0.1:`port` (0: any free port); resolves to the
// listening server.
export async function serve(folder, port) {
  const root = await realpath(folder);
  const server = createServer({ maxHeaderSize: header_limit }, (request, response) => {
    response.on('error', () => {}); // a client that went away
    answer(root, request, response).catch(() => response.destroy());
  });
  // Requests the parser cannot read: a plain 400 (431 for huge headers), then close.
  server.on('clientError', (error, socket) => {
    if (!socket.writable) return socket.destroy();
    const status = error.code === 'HPE_HEADER_OVERFLOW' ? '431 Request Header Fields Too Large'
                                                        : '400 Bad Request';
    socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port = '8013', ...more] = process.argv.slice(2);
  // 0 asks for any free port (the tests use it).
  if (!folder || more.length || !/^(0|[1-9][0-9]{0,4})$/.test(port) || Number(port) > 65535) {
    console.error('usage: node serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const server = await serve(folder, Number(port)).catch(error => {
    console.error(`serve.mjs: ${error.message}`);
    process.exit(1);
  });
  console.log(`mode13 pages on http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
}
