// Two servers of one deployment behind nginx, sharing PostgreSQL, Redis, the uploads and the key.
// Each person's browser is pinned to one server through the same proxy and origin: what one
// server hears must reach the people connected to the other, and a crashed server's people go on
// through the other one without losing a message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import WebSocket from 'ws';
import { ROOT } from '../lib/server.mjs';
import { clusterAndBrowser, pinnedTo } from '../lib/cluster.mjs';
import { community, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });

const live = clusterAndBrowser({ logDir: SHOTS });

const LOST = 'Connexion perdue — reconnexion en cours…';

/** A person whose browser goes through the proxy to server `node`, every gateway frame it receives recorded. */
async function person(name, node) {
  const gateway = { sockets: [], received: [] };
  const record = (frame) => {
    try {
      gateway.received.push(JSON.parse(String(frame.payload)));
    } catch {
      // Not JSON: nothing these tests look at.
    }
  };
  const onPage = (page) =>
    page.on('websocket', (ws) => {
      gateway.sockets.push(ws);
      ws.on('framereceived', record);
    });
  return { ...(await signedInPerson(pinnedTo(live, node), name, { onPage })), gateway };
}

async function until(probe, what, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = await probe();
    if (found) return found;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The servers that answered a request of the page, as the proxy names them (tried ones first). */
async function servedBy(page) {
  const { status, upstream } = await page.evaluate(async () => {
    const r = await fetch('/api/users/me');
    return { status: r.status, upstream: r.headers.get('X-Lumenwick-Upstream') };
  });
  assert.equal(status, 200, 'signed in through the proxy');
  return upstream.split(', ');
}

async function expectServedBy(who, node) {
  const tried = await servedBy(who.page);
  assert.equal(tried.at(-1), live.cluster.address(node), `${who.name} should be answered by server ${node}`);
}

const composer = (page, channel) => page.getByRole('textbox', { name: `Message dans #${channel}` });
const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });
const openSocket = (who) => who.gateway.sockets.at(-1) && !who.gateway.sockets.at(-1).isClosed();
const heard = (who, type, match) => who.gateway.received.find((f) => f.type === type && match(f));
const heardMessage = (who, text) => heard(who, 'MESSAGE_CREATE', (f) => f.message?.content === text);

/** Opens the channel and waits until its history is drawn and the gateway has taken the socket. */
async function openChannel(who, serverId, channelId) {
  const before = who.gateway.received.length;
  await who.page.goto(`${live.server.url}/servers/${serverId}/channels/${channelId}`);
  await expect(composer(who.page, 'général')).toBeVisible();
  await until(() => openSocket(who) && who.gateway.received.slice(before).some((f) => f.type === 'PRESENCE_INIT'), `${who.name}'s gateway`);
}

async function send(who, text) {
  await composer(who.page, 'général').fill(text);
  await composer(who.page, 'général').press('Enter');
  // Its own echo: the server has stored it and published it.
  await until(() => heardMessage(who, text), `the echo of "${text}" to ${who.name}`);
}

test('a message written on one server reaches the open channel of a person on the other, both ways', { timeout: 180_000 }, async () => {
  const ana = await person('ana', 'a');
  const ben = await person('ben', 'b');
  try {
    await expectServedBy(ana, 'a');
    await expectServedBy(ben, 'b');
    const { serverId, general } = await community(ana, 'Relais', [ben]);
    await openChannel(ana, serverId, general);
    await openChannel(ben, serverId, general);

    for (const [from, to, text] of [
      [ana, ben, 'Bonjour de A'],
      [ben, ana, 'Bonjour de B'],
    ]) {
      await send(from, text);
      await until(() => heardMessage(to, text), `"${text}" on ${to.name}'s gateway`);
      await expect(row(to.page, text)).toBeVisible();
    }
    await ben.page.screenshot({ path: path.join(SHOTS, 'cluster-channel.png') });
    await expectNoSeriousA11y(ben.page, 'the channel screen through the proxy');
  } finally {
    await ana.context.close();
    await ben.context.close();
  }
});

test('presence crosses servers: online when the person arrives, still online after a reload, offline when they leave', { timeout: 180_000 }, async () => {
  const cara = await person('cara', 'a');
  const dan = await person('dan', 'b');
  try {
    const { serverId, general } = await community(dan, 'Présences', [cara]);
    // Cara's page leaves the program: no gateway of hers is open anywhere.
    await cara.page.goto('about:blank');
    await openChannel(dan, serverId, general);
    const members = dan.page.getByRole('complementary', { name: 'Liste des membres' });
    await expect(members.getByRole('button', { name: 'cara — Hors ligne' })).toBeVisible();

    await cara.page.goto(`${live.server.url}/friends`);
    await expectServedBy(cara, 'a');
    await until(() => heard(dan, 'PRESENCE_UPDATE', (f) => f.user_id === cara.user.id && f.status === 'online'), 'Dan to hear Cara online');
    await expect(members.getByRole('button', { name: 'cara — En ligne' })).toBeVisible();

    // A new socket on Dan's server learns it from what both servers share.
    await openChannel(dan, serverId, general);
    await expect(members.getByRole('button', { name: 'cara — En ligne' })).toBeVisible();

    await cara.context.close();
    await expect(members.getByRole('button', { name: 'cara — Hors ligne' })).toBeVisible({ timeout: 20_000 });
  } finally {
    await cara.context.close();
    await dan.context.close();
  }
});

/** A gateway upgrade straight at one server: the first frame, or the refusal with its text. */
function gatewayAt(address, ticket) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://${address}/ws?ticket=${encodeURIComponent(ticket)}`);
    ws.once('message', (data) => resolve({ ws, first: JSON.parse(String(data)) }));
    ws.once('unexpected-response', (req, res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => {
        req.destroy();
        resolve({ status: res.statusCode, body: JSON.parse(body) });
      });
    });
    ws.once('error', (err) => resolve({ error: err.message }));
  });
}

test('a gateway ticket issued by one server opens the gateway of the other, once', { timeout: 120_000 }, async () => {
  const eva = await person('eva', 'a');
  try {
    const cookies = await eva.context.cookies(`${live.server.url}/api/`);
    const access = cookies.find((c) => c.name === 'lw_access')?.value;
    assert.ok(access, 'the access cookie');
    const issued = await fetch(`${live.cluster.nodes.a.url}/api/auth/ws-ticket`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' },
      body: '{}',
    });
    assert.equal(issued.status, 200);
    const { ticket } = await issued.json();

    const admitted = await gatewayAt(live.cluster.address('b'), ticket);
    assert.equal(admitted.first?.type, 'PRESENCE_INIT', JSON.stringify(admitted));
    try {
      for (const node of ['b', 'a']) {
        const again = await gatewayAt(live.cluster.address(node), ticket);
        assert.deepEqual(again, { status: 401, body: { error: 'Ticket invalide ou expiré' } }, `a second use at server ${node}`);
      }
    } finally {
      admitted.ws.close();
    }
  } finally {
    await eva.context.close();
  }
});

test('a server killed under an open page: the page goes on through the other server and misses nothing', { timeout: 240_000 }, async () => {
  const fay = await person('fay', 'a');
  const gus = await person('gus', 'b');
  try {
    await expectServedBy(fay, 'a');
    const { serverId, general } = await community(gus, 'Panne', [fay]);
    await openChannel(fay, serverId, general);
    await openChannel(gus, serverId, general);

    // Fay's next ticket requests wait until Gus has written while she was away.
    let release;
    const released = new Promise((resolve) => (release = resolve));
    const held = [];
    await fay.page.route('**/api/auth/ws-ticket', async (route) => {
      held.push(route);
      await released;
      await route.continue();
    });

    const before = 'Écrit avant la panne';
    await send(gus, before);
    const sockets = fay.gateway.sockets.length;
    await live.cluster.kill('a');
    await until(() => fay.gateway.sockets[sockets - 1].isClosed(), "Fay's gateway to close");
    await expect(fay.page.getByText(LOST)).toBeVisible({ timeout: 15_000 });
    await until(() => held.length > 0, 'Fay to ask for a new ticket', 30_000);

    const during = ['Pendant la panne, un', 'Pendant la panne, deux', 'Pendant la panne, trois'];
    for (const text of during) await send(gus, text);
    release();

    await until(() => fay.gateway.sockets.length > sockets && openSocket(fay), "Fay's new gateway", 60_000);
    assert.ok(fay.gateway.sockets.at(-1).url().startsWith(live.server.url.replace('http', 'ws')), 'through the proxy');
    await expect(fay.page.getByText(LOST)).toBeHidden();
    await expectServedBy(fay, 'b');
    for (const text of [before, ...during]) await expect(row(fay.page, text)).toBeVisible();

    const after = 'Revenue après la panne';
    await send(fay, after);
    await until(() => heardMessage(gus, after), `"${after}" on Gus's gateway`);
    await expect(row(gus.page, after)).toBeVisible();
    await expect(row(fay.page, after)).toBeVisible();
    await fay.page.screenshot({ path: path.join(SHOTS, 'cluster-after-crash.png') });

    // None lost, none twice.
    const shown = await fay.page.locator('[id^="msg-"]').evaluateAll((rows) => rows.map((r) => r.id));
    assert.equal(new Set(shown).size, shown.length, `rows drawn twice: ${shown.join(' ')}`);
    for (const text of [before, ...during, after]) assert.equal(await row(fay.page, text).count(), 1, `"${text}" once`);
  } finally {
    await fay.context.close();
    await gus.context.close();
  }
});
