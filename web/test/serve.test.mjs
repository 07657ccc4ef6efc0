// The page server as a program (node serve.mjs FOLDER 0) on a small folder:
// hostile requests are refused with the right status, files go out with the
// right type, and the same process answers a plain request after all of them.
// Requests go over a raw socket so that each target reaches the server
// exactly as written (a client library would normalise or encode it). Clients
// that stop reading a big file leave the server's memory where it was.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, truncateSync,
         writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
let scratch, server, port;

// A big file, sparse but for its last bytes, so that it costs no disk.
const big_size = 64 * 1024 * 1024;
const big_end = 'the end\n';

// The folder served is scratch/root; scratch/secret.txt lies just outside it,
// and so does scratch/root-private, whose name begins with the folder's.
function makeFolder() {
  scratch = mkdtempSync(join(tmpdir(), 'mode13-serve-'));
  const root = join(scratch, 'root');
  mkdirSync(join(root, 'gallery'), { recursive: true });
  mkdirSync(join(scratch, 'root-private'));
  writeFileSync(join(scratch, 'secret.txt'), 'outside the folder\n');
  writeFileSync(join(scratch, 'root-private', 's.txt'), 'outside the folder\n');
  symlinkSync('../root-private/s.txt', join(root, 'link.txt'));
  writeFileSync(join(root, 'big.bin'), '');
  truncateSync(join(root, 'big.bin'), big_size - big_end.length);
  writeFileSync(join(root, 'big.bin'), big_end, { flag: 'a' });
  writeFileSync(join(root, 'index.html'), '<!doctype html><title>index</title>\n');
  writeFileSync(join(root, 'fire.js'), 'var x = 1;\n');
  writeFileSync(join(root, 'fire.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  writeFileSync(join(root, 'gallery', 'fire.gif'), 'GIF89a');
  writeFileSync(join(root, 'shot.png'), Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'));
  writeFileSync(join(root, 'README.md'), '# readme\n');
  writeFileSync(join(root, 'a b.html'), 'spaced\n');
  symlinkSync('fire.js', join(root, 'inside.js'));
  symlinkSync(join(scratch, 'secret.txt'), join(root, 'outside.txt'));
  symlinkSync(scratch, join(root, 'up'));
  execFileSync('mkfifo', [join(root, 'pipe.html')]);
  return root;
}

before(async () => {
  const root = makeFolder();
  server = spawn(process.execPath, [join(here, '..', 'serve.mjs'), root, '0'],
                 { stdio: ['ignore', 'pipe', 'inherit'] });
  port = await new Promise((done, fail) => {
    let text = '';
    server.stdout.on('data', chunk => {
      text += chunk;
      const found = /127\.0\.0\.1:(\d+)/.exec(text);
      if (found) done(Number(found[1]));
    });
    server.once('exit', code => fail(new Error(`server ended with ${code}`)));
  });
});

after(() => {
  server?.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Sends `head` (and optional extra bytes) as written; resolves to the status
// code, the header block and the body, once the server closes or the reply
// is complete.
function raw(head, extra = '') {
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    socket.setTimeout(10_000, () => socket.destroy(new Error('no answer within 10 s')));
    socket.on('data', chunk => {
      chunks.push(chunk);
      const text = Buffer.concat(chunks).toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = /\r\ncontent-length: *(\d+)/i.exec(text.slice(0, end));
      if (length && text.length - end - 4 >= Number(length[1])) socket.end();
    });
    socket.on('error', error => {
      // A server may reset after answering an oversized request.
      if (chunks.length && error.code === 'ECONNRESET') socket.emit('close');
      else fail(error);
    });
    socket.on('close', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1]);
      done({ status, headers: text.slice(0, end), body: text.slice(end + 4) });
    });
    socket.write(head + extra);
  });
}

const get = (target, method = 'GET') =>
  raw(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);

describe('the page server', () => {
  test('hostile or malformed targets are refused, and nothing outside the folder comes back',
       async () => {
    const cases = [
      ['/%', 400],
      ['/%zz', 400],
      ['/%c3%28', 400], // not UTF-8
      ['/fire.js%', 400],
      ['/..%2f..%2fetc/passwd', 400],
      ['/..%2fsecret.txt', 400],
      ['/../secret.txt', 400],
      ['/gallery/../../secret.txt', 400],
      ['/%2e%2e/secret.txt', 400],
      ['/./index.html', 400],
      ['/..%5csecret.txt', 400],
      ['/%00', 400],
      ['/index.html%00.png', 400],
      ['//etc/passwd', 400],
      ['http://127.0.0.1/index.html', 400],
      ['*', 400],
      ['/' + 'a'.repeat(100_000), 414],
      // The longest target served is 4096 bytes.
      ['/' + 'a'.repeat(4095), 404],
      ['/' + 'a'.repeat(4096), 414],
      ['/outside.txt', 403],
      ['/link.txt', 403],
      ['/up/secret.txt', 403],
      ['/gallery', 404],
      ['/gallery/', 404],
      ['/pipe.html', 404],
      ['/missing.html', 404],
    ];
    for (const [target, status] of cases) {
      const reply = await get(target);
      assert.equal(reply.status, status, target.slice(0, 60));
      assert.doesNotMatch(reply.body, /outside the folder|root:/, target.slice(0, 60));
    }
  });

  test('methods other than GET and HEAD get 405 with the allowed ones', async () => {
    for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH', 'BREW']) {
      const reply = await get('/index.html', method);
      assert.equal(reply.status, method === 'BREW' ? 400 : 405, method);
      if (method !== 'BREW') assert.match(reply.headers, /\r\nAllow: GET, HEAD/i, method);
    }
    const head = await get('/fire.js', 'HEAD');
    assert.equal(head.status, 200);
    assert.match(head.headers, /\r\nContent-Length: 11\r\n/i);
    assert.equal(head.body, '');
  });

  test('requests the parser rejects get an answer too', async () => {
    assert.equal((await raw('hello\r\n\r\n')).status, 400);
    assert.equal((await raw('GET / HTTP/1.1\r\nHost: x\r\nX: ' + 'b'.repeat(300_000) + '\r\n\r\n'))
                     .status, 431);
  });

  test('files go out whole, with their content type', async () => {
    const cases = [
      ['/', 'text/html; charset=utf-8', '<!doctype html><title>index</title>\n'],
      ['/index.html?VGA_KEYS=5:x', 'text/html; charset=utf-8', null],
      ['/fire.js', 'text/javascript; charset=utf-8', 'var x = 1;\n'],
      ['/inside.js', 'text/javascript; charset=utf-8', 'var x = 1;\n'],
      ['/fire.wasm', 'application/wasm', '\0asm\x01\0\0\0'],
      ['/gallery/fire.gif', 'image/gif', 'GIF89a'],
      ['/shot.png', 'image/png', '\x89PNG\r\n\x1a\n'],
      ['/README.md', 'text/plain; charset=utf-8', '# readme\n'],
      ['/a%20b.html', 'text/html; charset=utf-8', 'spaced\n'],
    ];
    for (const [target, type, body] of cases) {
      const reply = await get(target);
      assert.equal(reply.status, 200, target);
      assert.match(reply.headers, new RegExp(`\r\nContent-Type: ${type.replace('+', '\\+')}\r\n`, 'i'),
                   target);
      if (body !== null) assert.equal(reply.body, body, target);
    }
  });

  // Waits, up to a minute, until no connection to the server is open on its
  // side (established, or closed by the client and not yet by the server).
  async function connectionsClosed() {
    const hex = port.toString(16).toUpperCase().padStart(4, '0');
    const open = () => ['/proc/net/tcp', '/proc/net/tcp6'].some(table =>
      readFileSync(table, 'latin1').split('\n').slice(1).some(line => {
        const [, local, , state] = line.trim().split(/\s+/);
        return local?.endsWith(`:${hex}`) && (state === '01' || state === '08');
      }));
    const deadline = Date.now() + 60_000;
    while (open() && Date.now() < deadline) await new Promise(done => setTimeout(done, 20));
  }

  test('clients that stop reading a big file hold a few buffers each, not the file', async () => {
    const status = () => readFileSync(`/proc/${server.pid}/status`, 'latin1');
    const kilobytes = field => Number(new RegExp(`^${field}:\\s*(\\d+) kB`, 'm').exec(status())[1]);
    // The server's descriptors of the big file (one that closes meanwhile
    // is not counted).
    const fds = `/proc/${server.pid}/fd`;
    const open_files = () => readdirSync(fds).filter(fd => {
      try { return readlinkSync(join(fds, fd)).endsWith('/big.bin'); } catch { return false; }
    }).length;
    // Counted once the earlier tests' connections are closed on the server's
    // side too (on a busy machine some moments after the clients').
    await connectionsClosed();
    const before = kilobytes('VmRSS');
    // Each client reads the head of the answer, then nothing more.
    const stalled = await Promise.all(Array.from({ length: 8 }, () => new Promise((done, fail) => {
      const socket = connect(port, '127.0.0.1');
      socket.setTimeout(10_000, () => fail(new Error('no answer within 10 s')));
      socket.once('data', chunk => {
        socket.pause();
        socket.setTimeout(0);
        assert.match(chunk.toString('latin1'), /^HTTP\/1\.1 200 /);
        done(socket);
      });
      socket.on('error', fail);
      socket.write('GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    })));
    // One client that reads on gets the whole file meanwhile.
    const whole = await new Promise((done, fail) => {
      const socket = connect(port, '127.0.0.1');
      let bytes = 0, tail = Buffer.alloc(0);
      socket.setTimeout(10_000, () => socket.destroy(new Error('no answer within 10 s')));
      socket.on('data', chunk => {
        bytes += chunk.length;
        tail = Buffer.concat([tail, chunk]).subarray(-64);
      });
      socket.on('error', fail);
      socket.on('close', () => done({ bytes, tail: tail.toString('latin1') }));
      socket.write('GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
    });
    assert.ok(whole.tail.endsWith(big_end), 'the whole file did not come');
    assert.ok(whole.bytes > big_size, `${whole.bytes} bytes came, the file has ${big_size}`);
    // Reading each stalled client's file whole would take 8 x 64 MB.
    const grown = kilobytes('VmHWM') - before;
    assert.ok(grown < 48 * 1024, `the server grew by ${grown} kB for 8 stalled clients`);
    assert.ok(open_files() >= 8, `${open_files()} files open for 8 stalled clients`);
    // Clients gone, their files are closed: the server closes a file after
    // its connection, so on a busy machine some moments later.
    for (const socket of stalled) socket.destroy();
    await connectionsClosed();
    const deadline = Date.now() + 60_000;
    while (open_files() > 0 && Date.now() < deadline)
      await new Promise(done => setTimeout(done, 20));
    assert.equal(open_files(), 0, 'files left open by clients that went away');
  });

  test('after all of that the same process still serves the index', async () => {
    for (const target of ['/%', '/..%2f..%2fetc/passwd', '/%00', '/' + 'a'.repeat(100_000)])
      await get(target);
    const reply = await get('/');
    assert.equal(reply.status, 200);
    assert.equal(reply.body, '<!doctype html><title>index</title>\n');
    assert.equal(server.exitCode, null);
    assert.equal(server.signalCode, null);
  });
});
