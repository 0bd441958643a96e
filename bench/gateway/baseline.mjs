// The usual chat back end's fan-out, for comparison: Node's `ws`, clients subscribe to a channel
// with the same message as the real gateway, and POST /publish broadcasts to the channel.
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
// `ws` comes with the end-to-end suites' packages.
const require = createRequire(new URL('../../e2e/package.json', import.meta.url));
const { WebSocketServer } = require('ws');

const channels = new Map();
const http = createServer((req, res) => {
  if (req.method !== 'POST' || req.url !== '/publish') return res.writeHead(404).end();
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    const { channel_id, event } = JSON.parse(body);
    const frame = JSON.stringify(event);
    for (const ws of channels.get(channel_id) ?? []) if (ws.readyState === 1) ws.send(frame);
    res.writeHead(200, { 'Content-Type': 'application/json' }).end('{}');
  });
});
const wss = new WebSocketServer({ server: http, path: '/ws', maxPayload: 64 * 1024 });
wss.on('connection', (ws) => {
  const mine = new Set();
  ws.on('message', (data) => {
    let m;
    try {
      m = JSON.parse(String(data));
    } catch {
      return;
    }
    if (m.type === 'SUBSCRIBE_CHANNEL' && typeof m.channel_id === 'string') {
      if (!channels.has(m.channel_id)) channels.set(m.channel_id, new Set());
      channels.get(m.channel_id).add(ws);
      mine.add(m.channel_id);
    }
  });
  ws.on('close', () => mine.forEach((c) => channels.get(c)?.delete(ws)));
});
http.listen(0, '127.0.0.1', () => {
  console.log(`Listening on http://127.0.0.1:${http.address().port}`);
});
