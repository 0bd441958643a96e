// Opens N gateway connections subscribed to one channel, emits events for a while through the
// server's own write path (a channel update: a database write, then one event to every member's
// connection), and reports deliveries per second and the delay of each delivery. The load and
// the server share the machine's cores, so the figures are a floor.
// usage: node load.mjs lumenwick|baseline URL N SECONDS SERVER_PID
import { createRequire } from 'node:module';
// `ws` comes with the end-to-end suites' packages.
const require = createRequire(new URL('../../e2e/package.json', import.meta.url));
const WebSocket = require('ws');
import { readFileSync } from 'node:fs';

const [kind, url, nText, secondsText, pidText] = process.argv.slice(2);
const N = Number(nText);
const SECONDS = Number(secondsText);

function rssKiB(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : NaN;
}

async function call(method, path, body, token) {
  const r = await fetch(url + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
  return r.json();
}

let token = null;
let serverId = null;
let channelId = 'bench';
if (kind === 'lumenwick') {
  const reg = await call('POST', '/api/auth/register', { username: 'bench', email: 'bench@example.org', password: 'benchmark-password' });
  token = reg.access_token;
  serverId = (await call('POST', '/api/servers', { name: 'Bench' }, token)).id;
  channelId = (await call('GET', `/api/servers/${serverId}`, undefined, token)).channels[0].id;
}

const wsBase = url.replace(/^http/, 'ws');
async function openOne() {
  const target = kind === 'lumenwick' ? `${wsBase}/ws?ticket=${(await call('POST', '/api/auth/ws-ticket', {}, token)).ticket}` : `${wsBase}/ws`;
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(target, { perMessageDeflate: false });
    ws.once('open', () => {
      ws.send(JSON.stringify({ type: 'SUBSCRIBE_CHANNEL', channel_id: channelId }));
      resolve(ws);
    });
    ws.once('error', reject);
  });
}

const rssBefore = rssKiB(pidText);
const sockets = [];
for (let i = 0; i < N; i += 50) {
  const batch = await Promise.all(Array.from({ length: Math.min(50, N - i) }, openOne));
  sockets.push(...batch);
}
await new Promise((r) => setTimeout(r, 1000));
const rssIdle = rssKiB(pidText);

let delivered = 0;
const delays = [];
for (const ws of sockets) {
  ws.on('message', (data) => {
    const text = String(data);
    const at = text.indexOf('"stamp:');
    if (at < 0) return;
    delivered++;
    const sent = Number(text.slice(at + 7, text.indexOf('"', at + 7)));
    if (delays.length < 2_000_000) delays.push(performance.now() - sent);
  });
}

// A few emitters, one event in flight each, every event stamped with its emission time.
const EMITTERS = Number(process.env.LW_BENCH_EMITTERS ?? 4);
const deadline = performance.now() + SECONDS * 1000;
let emitted = 0;
const start = performance.now();
async function emitter() {
  while (performance.now() < deadline) {
    const stamp = `stamp:${performance.now()}`;
    if (kind === 'lumenwick') await call('PATCH', `/api/servers/${serverId}/channels/${channelId}`, { topic: stamp }, token);
    else await call('POST', '/publish', { channel_id: channelId, event: { type: 'CHANNEL_UPDATE', topic: stamp } });
    emitted++;
  }
}
await Promise.all(Array.from({ length: EMITTERS }, emitter));
await new Promise((r) => setTimeout(r, 2000));
const elapsed = (performance.now() - start) / 1000;
delays.sort((a, b) => a - b);
const pct = (p) => (delays.length ? delays[Math.min(delays.length - 1, Math.floor((p / 100) * delays.length))] : NaN);
const result = {
  kind,
  connections: N,
  emitted,
  delivered,
  expected: emitted * N,
  deliveredPerSecond: Math.round(delivered / elapsed),
  p50ms: Number(pct(50).toFixed(2)),
  p99ms: Number(pct(99).toFixed(2)),
  idleKiBPerConnection: Number(((rssIdle - rssBefore) / N).toFixed(1)),
};
console.log(JSON.stringify(result));
for (const ws of sockets) ws.terminate();
process.exit(0);
