// Two people who share a server see each other's presence change as it happens, through the
// real gateway: online when the other arrives, "dnd" when they pick it, offline when they leave.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { skipIntroduction } from '../lib/introduction.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { expect } from '../auth/expect.mjs';
import { registerInPage } from '../lib/accounts.mjs';

const live = serverAndBrowser();

/** A signed-in person whose page records every gateway frame it receives. */
async function person(name) {
  const context = await live.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await skipIntroduction(page);
  const frames = [];
  page.on('websocket', (ws) =>
    ws.on('framereceived', (f) => {
      try {
        frames.push(JSON.parse(String(f.payload)));
      } catch {
        // Not JSON: nothing a presence test looks at.
      }
    }),
  );
  await page.goto(`${live.server.url}/login`);
  const { user: me } = await registerInPage(page, name);
  return { context, page, frames, id: me.id };
}

async function until(probe, what, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const presenceOf = (frames, userId, status) =>
  frames.find((f) => f.type === 'PRESENCE_UPDATE' && f.user_id === userId && f.status === status) ??
  frames.find((f) => f.type === 'PRESENCE_INIT' && f.users?.some((u) => u.user_id === userId && u.status === status));

test('presence changes reach the people who share a server, and no one else', { timeout: 180_000 }, async () => {
  const ana = await person('ana');
  const ben = await person('ben');
  const eve = await person('eve');
  try {
    // Ana makes a server and invites Ben; Eve shares nothing with them.
    const code = await ana.page.evaluate(async () => {
      const post = (u, b) => fetch(`/api${u}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(b) }).then((r) => r.json());
      const s = await post('/servers', { name: 'Salon' });
      return (await post(`/servers/${s.id}/invites`, { max_age: 0 })).code;
    });
    const joined = await ben.page.evaluate(
      async (c) => (await fetch(`/api/servers/join/${c}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' })).status,
      code,
    );
    assert.equal(joined, 200);

    await ben.page.goto(`${live.server.url}/friends`);
    await eve.page.goto(`${live.server.url}/friends`);
    await until(() => ben.frames.some((f) => f.type === 'PRESENCE_INIT'), "Ben's gateway");
    await until(() => eve.frames.some((f) => f.type === 'PRESENCE_INIT'), "Eve's gateway");

    // Ana arrives: Ben hears she is online.
    await ana.page.goto(`${live.server.url}/friends`);
    await until(() => presenceOf(ben.frames, ana.id, 'online'), 'Ben to see Ana online');
    await until(() => presenceOf(ana.frames, ben.id, 'online'), 'Ana to see Ben online');

    // Ana picks "Ne pas déranger" in her status picker.
    await ana.page.getByTitle('Changer le statut').click();
    await ana.page.getByRole('radio', { name: /Ne pas déranger/ }).click();
    await until(() => presenceOf(ben.frames, ana.id, 'dnd'), 'Ben to see Ana as "dnd"');
    await expect(ana.page.getByTestId('signed-in-user')).toContainText('ana');

    // Ana leaves: offline for Ben.
    await ana.context.close();
    await until(() => presenceOf(ben.frames, ana.id, 'offline'), 'Ben to see Ana offline');

    // Eve, who shares no server with them, heard none of it.
    assert.equal(eve.frames.filter((f) => f.type === 'PRESENCE_UPDATE' && (f.user_id === ana.id || f.user_id === ben.id)).length, 0);
  } finally {
    await ben.context.close();
    await eve.context.close();
  }
});
