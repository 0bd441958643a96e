// The public screens themselves: what they show, their input rules, and that they fit small and large windows.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ROOT } from '../lib/server.mjs';
import { expect } from './expect.mjs';
import { MODES, freshAccount, openWorld, register, registerAndEnter, signOut } from './harness.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';

const SHOTS = path.join(ROOT, 'test-artifacts', 'auth');
const VIEWPORTS = [
  { name: 'wide', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];

/** Opens /verify-email with navigation state, as a screen of the client would. */
async function openVerify(page, state) {
  await page.evaluate((usr) => {
    history.pushState({ usr, key: Math.random().toString(36).slice(2, 10), idx: history.length }, '', '/verify-email');
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, state);
}

async function noSideScroll(page, where) {
  const [scroll, width] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(scroll <= width, `${where}: content ${scroll}px wider than the ${width}px window`);
}

for (const mode of MODES) {
  describe(`public screens in ${mode} mode`, () => {
    let world;
    before(async () => {
      mkdirSync(SHOTS, { recursive: true });
      world = await openWorld(mode);
    });
    after(async () => {
      await world?.close();
    });

    test('"/" is the public home page in a browser and a redirect to sign-in on the desktop', async () => {
      const { page } = await world.newPage();
      await page.goto(world.url('/'));
      if (mode === 'desktop') {
        await page.waitForURL(world.url('/login'));
        return;
      }
      await expect(page.getByRole('heading', { level: 1 })).toContainText('sans compromis');
      for (const card of ['Chiffrement E2E', 'Audio & Vidéo', 'Self-Hosted', '28 Thèmes', 'Sécurité Renforcée', 'Riche en fonctions']) {
        await expect(page.getByRole('heading', { name: card, exact: true })).toBeVisible();
      }
      const deb = await page.getByRole('link', { name: 'Paquet .deb' }).getAttribute('href');
      assert.match(deb, new RegExp(`^${world.pageOrigin}/downloads/.*3\\.17\\.0`));
      await page.getByRole('link', { name: 'Connexion', exact: true }).click();
      await page.waitForURL(world.url('/login'));
    });

    test('the sign-in form works while the 3D logo cannot load, and shows the static mark instead', async () => {
      const { page } = await world.newPage();
      await page.route('**/assets/logoScene-*', (route) => route.abort());
      await page.goto(world.url('/login'));
      await expect(page.getByLabel('Email', { exact: true })).toBeFocused();
      await expect(page.locator('[data-logo="static"] img[src="/icon.svg"]')).toBeVisible();
      const eye = page.getByRole('button', { name: 'Afficher le mot de passe' });
      await page.getByLabel('Mot de passe', { exact: true }).fill('secret');
      await eye.click();
      assert.equal(await page.getByLabel('Mot de passe', { exact: true }).getAttribute('type'), 'text');
      await expect(page.getByRole('button', { name: 'Masquer le mot de passe' })).toBeVisible();
    });

    test('the 3D logo only loads where it costs the page nothing: not under reduced motion, not on a software renderer', async () => {
      const { page } = await world.newPage();
      const scene = [];
      page.on('request', (r) => {
        if (r.url().includes('/assets/logoScene-')) scene.push(r.url());
      });
      const idle = () => page.evaluate(() => new Promise((resolve) => requestIdleCallback(() => resolve(), { timeout: 5000 })));

      await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.goto(world.url('/login'));
      await expect(page.locator('[data-logo-plan="static"] img[src="/icon.svg"]')).toBeVisible();
      await page.waitForLoadState('load');
      await idle();
      await idle();
      assert.deepEqual(scene, [], 'reduced motion never loads the 3D scene');

      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await page.goto(world.url('/register'));
      const software = await page.evaluate(() => {
        const gl = document.createElement('canvas').getContext('webgl');
        const info = gl?.getExtension('WEBGL_debug_renderer_info');
        const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
        return !gl || /swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
      });
      const decided = page.locator('[data-logo-plan="static"], [data-logo-plan="3d"]');
      await expect(decided).toBeVisible();
      if (software) {
        assert.equal(await decided.getAttribute('data-logo-plan'), 'static');
        assert.deepEqual(scene, [], 'a software renderer keeps the static picture');
      } else {
        assert.equal(await decided.getAttribute('data-logo-plan'), '3d');
      }
    });

    test('registration shows strength and refuses differing passwords before sending', async () => {
      const { page } = await world.newPage();
      let sent = 0;
      page.on('request', (r) => {
        if (r.url().endsWith('/api/auth/register')) sent++;
      });
      await page.goto(world.url('/register'));
      const password = page.getByLabel('Mot de passe', { exact: true });
      const strength = page.getByTestId('strength-label');
      for (const [typed, label] of [
        ['abcdefgh', 'Faible'],
        ['Abcdefgh1', 'Moyen'],
        ['Abcdefghijk1!', 'Fort'],
      ]) {
        await password.fill(typed);
        await expect(strength).toHaveText(label);
      }
      await page.getByLabel('Confirmer le mot de passe').fill('Abcdefghijk1?');
      await expect(page.getByText('Les mots de passe ne correspondent pas')).toBeVisible();
      await expect(page.getByRole('button', { name: 'Créer un compte' })).toBeDisabled();
      assert.equal(sent, 0);
    });

    test('a refused registration shows the server’s message', async () => {
      const { page } = await world.newPage();
      const first = freshAccount();
      await registerAndEnter(page, world, first);
      await signOut(page);
      await page.waitForURL(world.url('/login'));

      const answer = page.waitForResponse((r) => r.url().endsWith('/api/auth/register'));
      await register(page, world, { ...freshAccount(), username: first.username.toUpperCase() });
      const res = await answer;
      assert.equal(res.status() >= 400, true);
      const { error } = await res.json();
      await expect(page.locator('[data-sonner-toast]').filter({ hasText: error })).toBeVisible();
      assert.equal(new URL(page.url()).pathname, '/register');
    });

    test('e-mail verification: without an address it goes to /register; registration lands on it, and the handed-back code confirms', async () => {
      const { page } = await world.newPage();
      await page.goto(world.url('/verify-email'));
      await page.waitForURL(world.url('/register'));

      const account = freshAccount();
      const answer = page.waitForResponse((r) => r.url().endsWith('/api/auth/register'));
      await register(page, world, account);
      const { dev_code: devCode } = await (await answer).json();
      await page.waitForURL(world.url('/verify-email'));
      await expect(page.getByText(account.email, { exact: true })).toBeVisible();
      if (typeof devCode !== 'string') return; // the server sends real mail: nothing to read back
      const landed = page.getByRole('group', { name: 'Code de vérification à 4 chiffres' }).getByRole('textbox');
      for (let i = 0; i < 4; i++) await expect(landed.nth(i)).toHaveValue(devCode[i]);

      // A wrong code first: the server's refusal is shown and the boxes stay editable.
      await openVerify(page, { email: account.email });
      await expect(page.getByText('Un code de vérification a été envoyé à')).toBeVisible();
      const boxes = page.getByRole('group', { name: 'Code de vérification à 4 chiffres' }).getByRole('textbox');
      await expect(boxes.nth(0)).toBeFocused();
      const wrong = devCode === '0000' ? '1111' : '0000';
      await page.keyboard.insertText(`${wrong.slice(0, 2)} ${wrong.slice(2)}`); // typed, not pasted: one digit kept
      await expect(boxes.nth(1)).toBeFocused();
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Backspace');
      await expect(boxes.nth(0)).toBeFocused();
      await page.evaluate(
        (text) => {
          const data = new DataTransfer();
          data.setData('text', text);
          document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        },
        `${wrong[0]} ${wrong.slice(1)}`,
      );
      await expect(boxes.nth(3)).toHaveValue(wrong[3]);
      const refusal = page.waitForResponse((r) => r.url().endsWith('/api/auth/verify-email'));
      await page.getByRole('button', { name: 'Confirmer le compte' }).click();
      const refused = await refusal;
      assert.ok(refused.status() >= 400);
      const { error } = await refused.json();
      await expect(page.locator('[data-sonner-toast]').filter({ hasText: error })).toBeVisible();

      await openVerify(page, { email: account.email, dev_code: devCode });
      await expect(page.getByText('⚠ SMTP non configuré — mode self-hosted')).toBeVisible();
      for (let i = 0; i < 4; i++) await expect(boxes.nth(i)).toHaveValue(devCode[i]);
      await page.getByRole('button', { name: 'Confirmer le compte' }).click();
      await expect(page.locator('[data-sonner-toast]').filter({ hasText: 'Compte créé !' })).toBeVisible();
      await page.waitForURL(world.url('/friends'));
    });

    test('every public screen fits a phone and a wide window', async () => {
      for (const vp of VIEWPORTS) {
        const { page } = await world.newPage({ viewport: { width: vp.width, height: vp.height } });
        const screens = mode === 'browser' ? ['/', '/login', '/register'] : ['/login', '/register'];
        for (const p of screens) {
          await page.goto(world.url(p));
          // The page icon animates forever, so the network never idles: wait for the screen itself.
          await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
          await page.waitForTimeout(300);
          await noSideScroll(page, `${p} at ${vp.width}px`);
          const name = p === '/' ? 'home' : p.slice(1);
          await page.screenshot({ path: path.join(SHOTS, `${mode}-${name}-${vp.name}.png`), fullPage: true });
          await expectNoSeriousA11y(page, `${mode} ${p} at ${vp.width}px`);
        }
        await openVerify(page, { email: 'verification@exemple.fr', dev_code: '4821' });
        await expect(page.getByRole('heading', { name: 'Vérifie ton email' })).toBeVisible();
        await noSideScroll(page, `/verify-email at ${vp.width}px`);
        await page.screenshot({ path: path.join(SHOTS, `${mode}-verify-${vp.name}.png`), fullPage: true });
        await expectNoSeriousA11y(page, `${mode} /verify-email at ${vp.width}px`);
      }
    });
  });
}
