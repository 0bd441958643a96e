// Registration, sign-in, second factor and sign-out through the real screens, in both modes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { expect } from './expect.mjs';
import { MODES, apiFromPage, currentStep, fillSignIn, freshAccount, openWorld, registerAndEnter, totpAt, signOut } from './harness.mjs';

for (const mode of MODES) {
  describe(`sign-in in ${mode} mode`, () => {
    let world;
    before(async () => {
      world = await openWorld(mode);
    });
    after(async () => {
      await world?.close();
    });

    test('register → signed in → reload → still signed in → sign out → /login', async () => {
      const { page, consoleErrors } = await world.newPage();
      const account = freshAccount();
      await registerAndEnter(page, world, account);
      await expect(page.getByTestId('signed-in-user')).toContainText(account.username);
      await expect(page.getByRole('heading', { name: 'Amis' })).toBeVisible();
      const stored = await page.evaluate(() => [localStorage.getItem('access_token'), localStorage.getItem('refresh_token')]);
      if (mode === 'desktop') assert.ok(stored[0] && stored[1], 'desktop mode keeps both tokens');
      else assert.deepEqual(stored, [null, null], 'browser mode keeps no token in page storage');

      await page.reload();
      await expect(page.getByTestId('signed-in-user')).toContainText(account.username);
      assert.equal(new URL(page.url()).pathname, '/friends');

      await page.evaluate(() => localStorage.setItem('lw_theme', 'light'));
      await signOut(page);
      await page.waitForURL(world.url('/login'));
      await expect(page.getByRole('heading', { name: 'Content de te revoir !' })).toBeVisible();
      const left = await page.evaluate(() => [localStorage.length, localStorage.getItem('lw_theme')]);
      if (mode === 'desktop') assert.deepEqual(left, [0, null], 'desktop sign-out clears local storage');
      else assert.equal(left[1], 'light', 'a browser keeps local storage at sign-out');

      // The session is really gone on the server: a guarded page sends the visitor back to sign in.
      await page.goto(world.url('/friends'));
      await page.waitForURL(world.url('/login'));
      assert.deepEqual(consoleErrors, []);
    });

    test('a wrong password shows the server’s own message and stays on /login', async () => {
      const { page } = await world.newPage();
      const account = freshAccount();
      await registerAndEnter(page, world, account);
      await signOut(page);
      await page.waitForURL(world.url('/login'));

      const answer = page.waitForResponse((r) => r.url().endsWith('/api/auth/login'));
      await fillSignIn(page, account, 'pas-le-bon-mot-de-passe');
      const res = await answer;
      assert.equal(res.status(), 401);
      const { error } = await res.json();
      assert.equal(typeof error, 'string');
      assert.notEqual(error, '');
      await expect(page.locator('[data-sonner-toast]').filter({ hasText: error })).toBeVisible();
      assert.equal(new URL(page.url()).pathname, '/login');

      // The right password then gets in, and honours a redirect inside the client.
      await page.goto(world.url('/login?redirect=/settings'));
      await fillSignIn(page, account);
      await page.waitForURL(world.url('/settings'));
      await expect(page.getByRole('heading', { name: 'Paramètres' })).toBeVisible();
    });

    test('an account with a second factor goes through the second step', async () => {
      const { page } = await world.newPage();
      const account = freshAccount();
      await registerAndEnter(page, world, account);

      const setup = await apiFromPage(page, 'POST', '/auth/2fa/setup', {});
      assert.equal(setup.status, 200, JSON.stringify(setup.data));
      const { secret, backup_codes: backupCodes } = setup.data;
      assert.equal(typeof secret, 'string');
      const step = currentStep();
      const confirm = await apiFromPage(page, 'POST', '/auth/2fa/confirm', { code: totpAt(secret, step) });
      assert.equal(confirm.status, 200, JSON.stringify(confirm.data));

      await signOut(page);
      await page.waitForURL(world.url('/login'));
      await fillSignIn(page, account);

      await expect(page.locator('[data-sonner-toast]').filter({ hasText: 'Entrez votre code 2FA' })).toBeVisible();
      const code = page.getByLabel('Code 2FA ou code de secours');
      await expect(code).toBeFocused();
      const submit = page.getByRole('button', { name: 'Valider le code' });
      await expect(submit).toBeDisabled();

      // "← Retour" keeps what was typed in the first step.
      await page.getByRole('button', { name: '← Retour' }).click();
      await expect(page.getByLabel('Email', { exact: true })).toHaveValue(account.email);
      await page.getByRole('button', { name: 'Se connecter' }).click();

      // Letters beyond f and spaces are dropped as typed.
      await code.pressSequentially('zz 12');
      await expect(code).toHaveValue('12');
      await code.fill('');
      // The code of the setup's own step has been used; the next step is still inside the window.
      await code.pressSequentially(totpAt(secret, step + 1));
      await submit.click();
      await page.waitForURL(world.url('/friends'));
      await expect(page.getByTestId('signed-in-user')).toContainText(account.username);

      if (Array.isArray(backupCodes) && backupCodes.length > 0) {
        await signOut(page);
        await page.waitForURL(world.url('/login'));
        await fillSignIn(page, account);
        await page.getByLabel('Code 2FA ou code de secours').pressSequentially(String(backupCodes[0]));
        await page.getByRole('button', { name: 'Valider le code' }).click();
        await page.waitForURL(world.url('/friends'));
      }
    });
  });
}
