// The page server under clients that stop reading: N clients ask for a big
// (sparse) file, read the first bytes and then nothing; prints the server's
// resident memory before and at its peak, as a row of bench/reliability.sh.
//   node bench/stalled_clients.mjs [CLIENTS] [MEGABYTES]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [clients = 20, megabytes = 300] = process.argv.slice(2).map(Number);
const folder = mkdtempSync(join(tmpdir(), 'mode13-stalled-'));
writeFileSync(join(folder, 'big.bin'), '');
truncateSync(join(folder, 'big.bin'), megabytes * 1024 * 1024);
const serve = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'serve.mjs');
const server = spawn(process.execPath, [serve, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise(done => server.stdout.on('data', chunk => {
  const found = /127\.0\.0\.1:(\d+)/.exec(String(chunk));
  if (found) done(Number(found[1]));
}));
const kilobytes = field =>
  Number(new RegExp(`^${field}:\\s*(\\d+) kB`, 'm').exec(readFileSync(`/proc/${server.pid}/status`, 'latin1'))[1]);
const before = kilobytes('VmRSS');
const sockets = await Promise.all(Array.from({ length: clients }, () => new Promise(done => {
  const socket = connect(port, '127.0.0.1');
  socket.once('data', () => { socket.pause(); done(socket); });
  socket.write('GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
})));
// The server fills each client's buffers and stops; wait until its memory is still.
let last = -1;
for (let now = kilobytes('VmRSS'); now !== last; now = kilobytes('VmRSS')) {
  last = now;
  await new Promise(done => setTimeout(done, 250));
}
const peak = kilobytes('VmHWM');
console.log(`| the page server: ${clients} clients that stop reading a ${megabytes} MB file | 1 | ` +
            `resident memory ${Math.round(before / 1024)} MB before, at most ${Math.round(peak / 1024)} MB |`);
for (const socket of sockets) socket.destroy();
server.kill();
rmSync(folder, { recursive: true, force: true });
