// A program on the same machine that connects to a sign-in's redirect listener and holds on to
// it, as a process that read the listener's port from the browser's command line could:
//
//   node loopback-client.mjs --port PORT [--mode trickle|idle] [--connections N]
//                            [--interval-ms MS] [--lifetime-s S] [--report FILE]
//
// trickle sends a request head one byte at a time, every --interval-ms, and never ends it; idle
// connects and sends nothing. Each of the --connections waits until the listener closes it.
// --report gets one JSON line once all are closed or the lifetime has passed: how many were
// closed, and the longest time one stayed open.
import fs from 'node:fs';
import net from 'node:net';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    port: { type: 'string' },
    mode: { type: 'string', default: 'trickle' },
    connections: { type: 'string', default: '1' },
    'interval-ms': { type: 'string', default: '900' },
    'lifetime-s': { type: 'string', default: '30' },
    report: { type: 'string' },
  },
});

const head = 'GET /callback?state=trickled HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ';
const started = Date.now();
let open = 0;
let closed = 0;
let longest = 0;

function finish(outcome) {
  if (options.report) {
    fs.appendFileSync(options.report, `${JSON.stringify({ outcome, closed, open, longest_ms: longest })}\n`);
  }
  process.exit(0);
}

for (let i = 0; i < Number(options.connections); i += 1) {
  const socket = net.connect(Number(options.port), '127.0.0.1');
  open += 1;
  let sent = 0;
  let timer = null;
  socket.on('connect', () => {
    if (options.mode !== 'trickle') return;
    timer = setInterval(() => {
      socket.write(sent < head.length ? head[sent] : 'x');
      sent += 1;
    }, Number(options['interval-ms']));
  });
  socket.on('data', () => {});
  socket.on('error', () => {});
  socket.on('close', () => {
    if (timer) clearInterval(timer);
    open -= 1;
    closed += 1;
    longest = Math.max(longest, Date.now() - started);
    if (open === 0) finish('closed');
  });
}
setTimeout(() => finish('lifetime passed'), Number(options['lifetime-s']) * 1000);
