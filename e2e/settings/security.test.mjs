// The settings screen in a real browser against a real server: its frame, the second factor turned
// on and off through it, and signed-in devices revoked from it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { expect } from '../auth/expect.mjs';
import { registerInPage } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { skipIntroduction } from '../lib/introduction.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { currentStep, freshCode, totpAt } from '../lib/totp.mjs';

// The client's own QR encoder, to check that the drawn symbol is the one of the server's address.
const { create: encodeQr } = createRequire(path.join(ROOT, 'client/package.json'))('qrcode');

const PASSWORD = 'correct horse battery';
const live = serverAndBrowser();
const url = (p) => `${live.server.url}${p}`;

async function signedUpPage(name, viewport = { width: 1280, height: 800 }) {
  const context = await live.browser.newContext({ viewport, locale: 'fr-FR' });
  const page = await context.newPage();
  await skipIntroduction(page);
  await page.goto(url('/login'));
  const { status } = await registerInPage(page, name);
  assert.equal(status, 201);
  return { context, page };
}

async function waitFor(probe, what, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const sectionTitle = (page) => page.getByRole('main').getByRole('heading', { level: 2 });
const figures = (page) => page.getByTestId('session-figures').locator('li');

async function figureTexts(page) {
  return (await figures(page).allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
}

/** A sign-in from another device: its own cookies, its own session, never a page. */
async function signInElsewhere(email, totpCode) {
  const context = await live.browser.newContext();
  const answer = await context.request.post(url('/api/auth/login'), { data: { email, password: PASSWORD, totp_code: totpCode } });
  assert.equal(answer.status(), 200, await answer.text());
  return context;
}

test('second factor on through the screen, sign-in with a code, devices revoked, factor off', { timeout: 360_000 }, async () => {
  const name = `vera${Date.now().toString(36)}`;
  const email = `${name}@example.org`;
  const { context, page } = await signedUpPage(name);

  await page.goto(url('/settings?section=security'));
  await expect(sectionTitle(page)).toHaveText('Sécurité');
  await expect(page.getByText('Authentification à deux facteurs')).toBeVisible();
  await expect(page.getByText('Désactivée', { exact: true })).toBeVisible();
  await expectNoSeriousA11y(page, 'Sécurité, second factor off');

  // Set-up: the QR code of the server's address, the secret written out, the backup codes.
  const setupAnswer = page.waitForResponse((r) => r.url().endsWith('/api/auth/2fa/setup'));
  await page.getByRole('button', { name: 'Activer' }).click();
  const setup = await (await setupAnswer).json();
  await expect(page.getByText("1. Scannez ce QR code avec votre app d'authentification")).toBeVisible();
  const qr = page.getByRole('img', { name: "QR code d'activation" });
  await expect(qr).toBeVisible();
  const symbol = encodeQr(setup.qr_url, { errorCorrectionLevel: 'M' }).modules;
  const side = symbol.size + 2;
  assert.deepEqual(await qr.evaluate((svg) => [svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('viewBox')]), [
    '180',
    '180',
    `0 0 ${side} ${side}`,
  ]);
  const drawn = new Set([...(await qr.locator('path').getAttribute('d')).matchAll(/M(\d+) (\d+)/g)].map((m) => `${m[2] - 1},${m[1] - 1}`));
  let dark = 0;
  for (let r = 0; r < symbol.size; r++) {
    for (let c = 0; c < symbol.size; c++) {
      if (!symbol.get(r, c)) continue;
      dark++;
      assert.ok(drawn.has(`${r},${c}`), `module ${r},${c} is dark in the symbol of qr_url`);
    }
  }
  assert.equal(drawn.size, dark, 'no module drawn that the symbol does not have');

  await expect(page.getByText('Ou entrez manuellement :')).toBeVisible();
  const secret = (await page.getByTestId('totp-secret').textContent()).trim();
  assert.equal(secret, setup.secret);
  await expect(page.getByText('Codes de secours (conservez-les précieusement !) :')).toBeVisible();
  const backupCodes = (await page.getByTestId('backup-codes').locator('li').allTextContents()).map((t) => t.trim());
  assert.deepEqual(backupCodes, setup.backup_codes);
  assert.ok(backupCodes.length >= 3, 'enough backup codes for the devices below');
  await expectNoSeriousA11y(page, 'Sécurité, set-up');

  // The code field keeps digits only, six at most; the button waits for all six.
  const field = page.getByLabel("2. Entrez le code généré par l'app");
  const confirm = page.getByRole('button', { name: "Confirmer l'activation" });
  await field.pressSequentially('ab-');
  await expect(field).toHaveValue('');
  await field.fill('12345');
  await expect(confirm).toBeDisabled();
  await field.fill('12345678');
  await expect(field).toHaveValue('123456');
  await expect(confirm).toBeEnabled();

  // A wrong code: the server's text, and the set-up stays.
  const now = currentStep();
  const accepted = new Set([now - 1, now, now + 1, now + 2].map((s) => totpAt(secret, s)));
  let wrong = now - 40;
  while (accepted.has(totpAt(secret, wrong))) wrong--;
  await field.fill(totpAt(secret, wrong));
  await confirm.click();
  await expect(toast(page, 'Code invalide')).toBeVisible();
  await expect(qr).toBeVisible();

  const activation = await freshCode(secret);
  await field.fill(activation.code);
  await confirm.click();
  await expect(page.getByText('Activée — votre compte est protégé')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Désactiver' })).toBeVisible();
  await expect(qr).toBeHidden();
  let usedStep = activation.step;

  // Signed out, the sign-in screen now asks for a code.
  await page.getByRole('button', { name: 'Déconnexion' }).click();
  await page.waitForURL(url('/login'));
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Se connecter' }).click();
  await expect(toast(page, 'Entrez votre code 2FA')).toBeVisible();
  const signIn = await freshCode(secret, usedStep);
  usedStep = signIn.step;
  await page.getByLabel('Code 2FA ou code de secours').fill(signIn.code);
  await page.getByRole('button', { name: 'Valider le code' }).click();
  await page.waitForURL(url('/friends'));

  // A second device, signed in with a backup code, holding its gateway socket.
  const other = await live.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'fr-FR' });
  const otherPage = await other.newPage();
  await skipIntroduction(otherPage);
  const sockets = [];
  otherPage.on('websocket', (ws) => sockets.push(ws));
  await otherPage.goto(url('/login'));
  await otherPage.getByLabel('Email', { exact: true }).fill(email);
  await otherPage.getByLabel('Mot de passe', { exact: true }).fill(PASSWORD);
  await otherPage.getByRole('button', { name: 'Se connecter' }).click();
  await otherPage.getByLabel('Code 2FA ou code de secours').fill(backupCodes[0]);
  await otherPage.getByRole('button', { name: 'Valider le code' }).click();
  await otherPage.waitForURL(url('/friends'));
  await waitFor(() => sockets.some((ws) => !ws.isClosed()), 'the second device’s gateway socket');
  const otherSocket = sockets.find((ws) => !ws.isClosed());

  await page.goto(url('/settings?section=sessions'));
  await expect(sectionTitle(page)).toHaveText('Sessions');
  await expect(page.getByTestId('current-session')).toContainText('Actuelle');
  await waitFor(async () => (await figureTexts(page)).join(' | ') === '2 Sessions actives | 1 IP distincte | 1 Autre', 'the figures of two sessions');
  const current = page.getByTestId('current-session');
  await expect(current).toContainText('Chrome');
  await expect(current).toContainText('127.0.0.1');
  await expect(current).toContainText('Connecté il y a');
  const listed = await (await context.request.get(url('/api/users/me/sessions'))).json();
  const since = new Date(listed.find((s) => s.current).created_at);
  const day = `${String(since.getDate()).padStart(2, '0')}/${String(since.getMonth() + 1).padStart(2, '0')}/${since.getFullYear()}`;
  await expect(current).toContainText(`Depuis le ${day}`);
  await expect(page.getByRole('heading', { name: 'Autres sessions (1)' })).toBeVisible();
  await expect(page.getByTestId('other-session')).toContainText('Créé le');
  await expectNoSeriousA11y(page, 'Sessions, two devices');

  await page.getByRole('button', { name: 'Révoquer cette session' }).click();
  await waitFor(() => otherSocket.isClosed(), 'the revoked device’s socket to close');
  await expect(page.getByRole('heading', { name: /Autres sessions/ })).toBeHidden();
  await waitFor(async () => (await figureTexts(page)).join(' | ') === '1 Session active | 1 IP distincte | 0 Autre', 'the figures of one session');
  assert.equal((await other.request.get(url('/api/users/me'))).status(), 401, 'the revoked device is refused');
  // With its page's origin, as the client sends it: a cookie write from elsewhere is refused earlier.
  const ticket = await other.request.post(url('/api/auth/ws-ticket'), { headers: { Origin: live.server.url } });
  assert.equal(ticket.status(), 401, 'and gets no new gateway ticket');
  // The screen's own session is untouched.
  assert.equal((await context.request.get(url('/api/users/me'))).status(), 200);

  // "Tout révoquer" ends every other session at once.
  const elsewhere = [await signInElsewhere(email, backupCodes[1]), await signInElsewhere(email, backupCodes[2])];
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Autres sessions (2)' })).toBeVisible();
  await page.getByRole('button', { name: 'Tout révoquer' }).click();
  await expect(page.getByRole('heading', { name: /Autres sessions/ })).toBeHidden();
  for (const device of elsewhere) assert.equal((await device.request.get(url('/api/users/me'))).status(), 401);
  assert.equal((await context.request.get(url('/api/users/me'))).status(), 200);

  // Turning the factor off: "Annuler" forgets the code; a valid code turns it off.
  await page.goto(url('/settings?section=security'));
  await page.getByRole('button', { name: 'Désactiver' }).click();
  const offField = page.getByLabel('Entrez votre code 2FA pour désactiver :');
  await offField.fill('123');
  await expectNoSeriousA11y(page, 'Sécurité, turning off');
  await page.getByRole('button', { name: 'Annuler' }).click();
  await expect(offField).toBeHidden();
  await page.getByRole('button', { name: 'Désactiver' }).click();
  await expect(offField).toHaveValue('');
  const turnOff = page.getByRole('button', { name: 'Désactiver' });
  await expect(turnOff).toBeDisabled();
  const offCode = await freshCode(secret, usedStep);
  await offField.fill(offCode.code);
  await turnOff.click();
  await expect(page.getByText('Désactivée', { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Activer' })).toBeVisible();
  const plain = await live.browser.newContext();
  const again = await plain.request.post(url('/api/auth/login'), { data: { email, password: PASSWORD } });
  assert.equal(again.status(), 200, 'no code asked once the factor is off');

  for (const c of [plain, ...elsewhere, other, context]) await c.close();
});

test('the frame: search, section from the address, Escape, close, narrow screens', { timeout: 180_000 }, async () => {
  const { context, page } = await signedUpPage(`noe${Date.now().toString(36)}`);
  await page.goto(url('/friends'));
  await page.getByRole('button', { name: 'Paramètres (Ctrl+,)' }).click();
  await page.waitForURL(url('/settings'));
  // No section named: the first one the list has.
  await expect(sectionTitle(page)).toHaveText('Sécurité');
  assert.equal(await page.title(), 'Paramètres | Lumenwick');
  const nav = page.getByRole('navigation', { name: 'Sections des paramètres' });
  await expect(nav.getByRole('heading', { name: 'Confidentialité' })).toBeVisible();
  await expect(nav.getByText('Lumenwick v3.567.0')).toBeVisible();
  await expectNoSeriousA11y(page, 'settings frame');

  const search = page.getByRole('textbox', { name: 'Rechercher un réglage' });
  const items = nav.getByRole('listitem').getByRole('button');
  await search.fill('securite');
  await waitFor(async () => (await items.allTextContents()).join() === 'Sécurité', 'only Sécurité listed');
  await expect(nav.getByRole('heading', { name: 'Confidentialité' })).toBeHidden();
  await search.fill('2fa');
  await waitFor(async () => (await items.allTextContents()).join() === 'Sécurité', '2fa to find Sécurité');

  // Enter opens the first match and replaces the address rather than adding to the history.
  const before = await page.evaluate(() => history.length);
  await search.fill('appareils');
  await search.press('Enter');
  await page.waitForURL(url('/settings?section=sessions'));
  await expect(sectionTitle(page)).toHaveText('Sessions');
  assert.equal(await page.evaluate(() => history.length), before);

  await search.fill('zzz');
  const none = nav.getByText(/^Aucun réglage pour/);
  await expect(none).toBeVisible();
  assert.equal(await none.textContent(), 'Aucun réglage pour «\u00a0zzz\u00a0»');
  await search.press('Enter');
  assert.equal(page.url(), url('/settings?section=sessions'), 'Enter without a match does nothing');

  // Escape first empties the focused search, then closes the screen.
  await search.press('Escape');
  await expect(search).toHaveValue('');
  assert.equal(new URL(page.url()).pathname, '/settings');
  await search.press('Escape');
  await page.waitForURL(url('/friends'));
  assert.equal(await page.title(), 'Lumenwick');

  // A known section from the address; an unknown one shows the first.
  await page.goto(url('/settings?section=sessions'));
  await expect(sectionTitle(page)).toHaveText('Sessions');
  await page.goto(url('/settings?section=video'));
  await expect(sectionTitle(page)).toHaveText('Sécurité');
  // Opened as the tab's first page there is no client history to go back to: closing goes home.
  await page.getByRole('main').getByRole('button', { name: 'Fermer les paramètres' }).click();
  await page.waitForURL(url('/friends'));
  // Opened from the layout, the list's close button goes back to where the user was.
  await page.getByRole('button', { name: 'Paramètres (Ctrl+,)' }).click();
  await page.waitForURL(url('/settings'));
  await nav.getByRole('button', { name: 'Fermer les paramètres' }).click();
  await page.waitForURL(url('/friends'));
  // It went back: the settings screen is now the entry ahead.
  await page.goForward();
  await page.waitForURL(url('/settings'));

  // Narrow screens: the list alone until a section is chosen, and a way back to it.
  await page.setViewportSize({ width: 390, height: 760 });
  await page.goto(url('/settings'));
  await expect(nav).toBeVisible();
  await expect(page.getByRole('main')).toBeHidden();
  await expectNoSeriousA11y(page, 'settings list on a narrow screen');
  await nav.getByRole('button', { name: 'Sessions' }).click();
  await page.waitForURL(url('/settings?section=sessions'));
  await expect(sectionTitle(page)).toHaveText('Sessions');
  await expect(nav).toBeHidden();
  await expectNoSeriousA11y(page, 'Sessions on a narrow screen');
  await page.getByRole('button', { name: 'Retour à la navigation des paramètres' }).click();
  await expect(nav).toBeVisible();
  await expect(page.getByRole('main')).toBeHidden();
  // A section named in the address is shown at once.
  await page.goto(url('/settings?section=security'));
  await expect(sectionTitle(page)).toHaveText('Sécurité');
  await expect(nav).toBeHidden();
  await context.close();
});
