// The gateway survives its server: when the server goes away the banners say so, and when it
// comes back on the same data the client reconnects by itself and the banners go.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser } from '../lib/browser.mjs';
import { skipIntroduction } from '../lib/introduction.mjs';
import { startServer } from '../lib/server.mjs';
import { expect } from '../auth/expect.mjs';
import { registerInPage } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';

const LOST = 'Connexion perdue — reconnexion en cours…';
const RECONNECTING = 'Reconnexion à Lumenwick...';

let dataDir;
let server;
let browser;

before(async () => {
  dataDir = mkdtempSync(path.join(tmpdir(), 'lw-e2e-gateway-'));
  server = await startServer({ dataDir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(dataDir, { recursive: true, force: true });
});

test('a restarted server: banners while it is away, a reconnection by itself when it is back', { timeout: 180_000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await skipIntroduction(page);
  const sockets = [];
  page.on('websocket', (ws) => sockets.push(ws));
  await page.goto(`${server.url}/login`);
  assert.equal((await registerInPage(page, 'remi')).status, 201);
  await page.goto(`${server.url}/friends`);
  await expect(page.getByTestId('signed-in-user')).toContainText('remi');
  await waitFor(() => sockets.length === 1 && !sockets[0].isClosed(), 'the gateway to open');
  await expect(page.getByText(LOST)).toBeHidden();

  const port = server.port;
  assert.equal(await server.stop(), 0, 'the server stops cleanly');
  await expect(page.getByText(LOST)).toBeVisible({ timeout: 15_000 });
  await expect(page.getByRole('status').filter({ hasText: RECONNECTING })).toBeVisible({ timeout: 15_000 });
  await expectNoSeriousA11y(page, 'the connection-lost and reconnecting banners');

  server = await startServer({ dataDir, listen: `127.0.0.1:${port}` });
  await waitFor(() => sockets.some((ws, i) => i > 0 && !ws.isClosed()), 'a new gateway connection', 60_000);
  await expect(page.getByText(LOST)).toBeHidden();
  await expect(page.getByText(RECONNECTING)).toBeHidden();
  // Still signed in, on the same page, without a reload.
  assert.equal(new URL(page.url()).pathname, '/friends');
  await expect(page.getByTestId('signed-in-user')).toContainText('remi');
  await context.close();
});

async function waitFor(probe, what, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  while (!probe()) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
