// An access token that expires while the client is open is renewed without the user noticing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { expect } from './expect.mjs';
import { MODES, apiFromPage, freshAccount, openWorld, registerAndEnter, trackNavigations } from './harness.mjs';

const ACCESS_TTL_S = 2;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

for (const mode of MODES) {
  describe(`token renewal in ${mode} mode`, () => {
    let world;
    before(async () => {
      world = await openWorld(mode, { serverArgs: ['--access-ttl', String(ACCESS_TTL_S)] });
    });
    after(async () => {
      await world?.close();
    });

    test('an expired access token is renewed once and the page stays signed in', async () => {
      const { page, consoleErrors } = await world.newPage();
      const account = freshAccount();
      await registerAndEnter(page, world, account);
      const before = mode === 'desktop' ? await page.evaluate(() => localStorage.getItem('access_token')) : null;
      const paths = trackNavigations(page);
      const refreshes = [];
      page.on('response', (r) => {
        if (r.url().endsWith('/api/auth/refresh')) refreshes.push(r.status());
      });

      await sleep((ACCESS_TTL_S + 1) * 1000);
      // The raw call proves the token really expired; the client's own call then renews it.
      const raw = await apiFromPage(page, 'GET', '/users/me');
      assert.equal(raw.status, 401, 'the access token should have expired');

      await page.reload();
      await expect(page.getByTestId('signed-in-user')).toContainText(account.username);
      assert.deepEqual(refreshes, [200]);
      assert.ok(!paths.includes('/login'), `never shown the sign-in page: ${paths.join(' → ')}`);
      assert.equal(new URL(page.url()).pathname, '/friends');
      if (mode === 'desktop') {
        const after = await page.evaluate(() => localStorage.getItem('access_token'));
        assert.ok(after && after !== before, 'desktop mode stores the renewed token');
      }
      assert.deepEqual(consoleErrors, []);
    });

    if (mode === 'desktop') {
      test('the desktop window, which always opens on "/", renews an expired session instead of dropping it', async () => {
        const { page } = await world.newPage();
        const account = freshAccount();
        await registerAndEnter(page, world, account);
        await page.evaluate(() => localStorage.setItem('lw_theme', 'light'));
        await sleep((ACCESS_TTL_S + 1) * 1000);

        await page.goto(world.url('/'));
        await page.waitForURL(world.url('/friends'));
        await expect(page.getByTestId('signed-in-user')).toContainText(account.username);
        assert.equal(await page.evaluate(() => localStorage.getItem('lw_theme')), 'light');
      });
    }
  });
}
