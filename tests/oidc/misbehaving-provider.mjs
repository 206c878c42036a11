// A provider that answers its discovery document badly, on 127.0.0.1 on a port the system
// chooses, for the tests of the stand-in's limits:
//
//   node misbehaving-provider.mjs --dir DIR --mode MODE [--lifetime S]
//
// MODE: trickle-head (the answer's head one byte every 500 ms, never ending), trickle-body (a
// whole head, then the body one byte every 500 ms), silent (takes the request and never
// answers), redirect (302 to the discovery document itself, as node sends it: an empty chunked
// body). Once it listens it writes DIR/provider.json with its issuer; it runs while DIR/lease
// exists, and at most --lifetime seconds.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    dir: { type: 'string' },
    mode: { type: 'string', default: 'silent' },
    lifetime: { type: 'string', default: '120' },
  },
});

const discovery = '/.well-known/openid-configuration';
const sockets = new Set();
const server = net.createServer((socket) => {
  sockets.add(socket);
  socket.on('error', () => {});
  socket.on('close', () => sockets.delete(socket));
  socket.once('data', () => {
    const { port } = server.address();
    const trickle = (text) => {
      let sent = 0;
      const timer = setInterval(() => {
        if (socket.destroyed) {
          clearInterval(timer);
          return;
        }
        socket.write(text[sent % text.length]);
        sent += 1;
      }, 500);
    };
    switch (options.mode) {
      case 'trickle-head':
        trickle('HTTP/1.1 200 OK\r\nX-Slow: yes\r\n');
        break;
      case 'trickle-body':
        socket.write('HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n');
        trickle(' ');
        break;
      case 'redirect':
        socket.end(`HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:${port}${discovery}\r\n`
          + 'Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n0\r\n\r\n');
        break;
      default:
        break;
    }
  });
});
await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });

const facts = path.join(options.dir, 'provider.json');
fs.writeFileSync(`${facts}.new`, JSON.stringify({ issuer: `http://127.0.0.1:${server.address().port}` }));
fs.renameSync(`${facts}.new`, facts);

const lease = path.join(options.dir, 'lease');
const deadline = Date.now() + Number(options.lifetime) * 1000;
const watch = setInterval(() => {
  if (!fs.existsSync(lease) || Date.now() > deadline) {
    clearInterval(watch);
    for (const socket of sockets) socket.destroy();
    server.close(() => process.exit(0));
  }
}, 50);
