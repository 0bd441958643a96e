// The route table as a person meets it: unknown and legal addresses, a screen that fails, sign-in
// failures, where registration, invitations and signed-in visitors land, the first-run introduction
// and the navigation on a phone. Every screen visited is checked with axe.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { expect } from '../auth/expect.mjs';
import { registerInPage, api } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { skipIntroduction } from '../lib/introduction.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'test-artifacts', 'routes');
mkdirSync(SHOTS, { recursive: true });
const PASSWORD = 'correct horse battery'; // the one registerInPage gives every account
const PHONE = { width: 390, height: 844 };
const WIDE = { width: 1280, height: 800 };
const INTRO_STEP = /^Étape \d sur 4$/;

// No wait between e-mail codes, so asking for a new one right after registering is answered.
const live = serverAndBrowser({ args: ['--email-code-resend', '0'] });
const url = (p) => `${live.server.url}${p}`;
let counter = 0;
const uniqueName = (base) => `${base}${Date.now().toString(36)}${counter++}`;

/** A fresh browser profile; the introduction is closed whenever it shows unless a test looks at it. */
async function visitor({ viewport = WIDE, introduction = 'skip' } = {}) {
  // page.route must see every request, which the offline cache worker would otherwise answer.
  const context = await live.browser.newContext({ viewport, locale: 'fr-FR', serviceWorkers: 'block' });
  const page = await context.newPage();
  if (introduction === 'skip') await skipIntroduction(page);
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  return { context, page, errors };
}

/** A visitor with a new account, signed in through the page's own cookies. */
async function member(base, options) {
  const v = await visitor(options);
  const name = uniqueName(base);
  await v.page.goto(url('/legal'));
  const { status, user } = await registerInPage(v.page, name);
  assert.equal(status, 201, `registering ${name}`);
  // Tests about other things start from a layout without the first-run modal over it.
  if (options?.introduction !== 'show') await v.page.evaluate(() => localStorage.setItem('lw_onboarding_done', 'true'));
  return { ...v, name, user, email: `${name}@example.org` };
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text });

async function fillRegistration(page, name) {
  await page.getByLabel("Nom d'utilisateur").fill(name);
  await page.getByLabel('Email', { exact: true }).fill(`${name}@example.org`);
  await page.getByLabel('Mot de passe', { exact: true }).fill(PASSWORD);
  await page.getByLabel('Confirmer le mot de passe').fill(PASSWORD);
}

async function fillSignIn(page, email) {
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(PASSWORD);
}

/** Waits for the sign-in check of the page just opened, after which the route has settled. */
function sessionChecked(page) {
  return page.waitForResponse((r) => r.url().endsWith('/api/users/me'));
}

test('an unknown address is an empty page that keeps the global overlays, never the router’s English page', async () => {
  const out = await visitor();
  try {
    const checked = sessionChecked(out.page);
    await out.page.goto(url('/nulle/part'));
    await checked;
    await out.page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
    const text = await out.page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(text, /Unexpected Application Error|404|Not Found/);
    assert.equal(await out.page.evaluate(() => document.getElementById('root').innerText.trim()), '');
    await expectNoSeriousA11y(out.page, 'an unknown path, signed out');
  } finally {
    await out.context.close();
  }

  // A new member's introduction is one of those overlays: it shows there too.
  const m = await member('inconnu', { introduction: 'show' });
  try {
    await m.page.goto(url('/nulle/part'));
    await expect(m.page.getByText(INTRO_STEP)).toBeVisible();
    assert.doesNotMatch(await m.page.evaluate(() => document.body.innerText), /Unexpected Application Error/);
    await shot(m.page, 'unknown-path-signed-in');
    await expectNoSeriousA11y(m.page, 'an unknown path with the introduction');
  } finally {
    await m.context.close();
  }
});

test('the legal link of the sign-in screens leads to a legal page served by the client', async () => {
  const v = await visitor();
  try {
    await v.page.goto(url('/login'));
    const href = await v.page.getByRole('link', { name: 'Mentions légales & confidentialité' }).getAttribute('href');
    assert.equal(href, url('/legal'));
    await v.page.goto(href);
    await expect(v.page.getByRole('heading', { level: 1, name: 'Mentions légales & confidentialité' })).toBeVisible();
    await expect(v.page.getByRole('link', { name: 'admin@lumenwick.local' })).toBeVisible();
    await shot(v.page, 'legal');
    await expectNoSeriousA11y(v.page, '/legal');
    await v.page.getByRole('link', { name: "← Retour à l'accueil" }).click();
    await v.page.waitForURL(url('/'));
    assert.deepEqual(v.errors, []);
  } finally {
    await v.context.close();
  }
});

test('a screen that cannot load shows the French error screen, and "Réessayer" draws it once it can', async () => {
  const v = await visitor();
  try {
    // The sign-in screen's code is lost on the way, as after a lost connection or a new deployment.
    const block = (route) => route.abort('connectionreset');
    await v.page.route('**/assets/LoginPage-*.js', block);
    await v.page.goto(url('/login'));
    await expect(v.page.getByRole('heading', { name: 'Quelque chose a planté' })).toBeVisible();
    await expect(v.page.getByText("Une erreur inattendue s'est produite. Vous pouvez essayer de réessayer ou recharger la page.")).toBeVisible();
    await expect(v.page.getByRole('button', { name: 'Recharger la page' })).toBeVisible();
    assert.doesNotMatch(await v.page.evaluate(() => document.body.innerText), /Unexpected Application Error/);
    await shot(v.page, 'error-screen');
    await expectNoSeriousA11y(v.page, 'the error screen');

    await v.page.unroute('**/assets/LoginPage-*.js', block);
    await v.page.getByRole('button', { name: 'Réessayer' }).click();
    await expect(v.page.getByRole('heading', { name: 'Content de te revoir !' })).toBeVisible();
  } finally {
    await v.context.close();
  }
});

test('a sign-in or registration that cannot reach the server says so and gives the button back', async () => {
  const cases = [
    { path: '/login', endpoint: '/api/auth/login', fill: (p) => fillSignIn(p, 'personne@example.org'), button: 'Se connecter', text: 'Erreur de connexion' },
    {
      path: '/register',
      endpoint: '/api/auth/register',
      fill: (p) => fillRegistration(p, uniqueName('reseau')),
      button: 'Créer un compte',
      text: "Erreur lors de l'inscription",
    },
  ];
  for (const c of cases) {
    const v = await visitor();
    try {
      await v.page.goto(url(c.path));
      await c.fill(v.page);
      let tried = 0;
      await v.page.route(`**${c.endpoint}`, (route) => {
        tried++;
        return route.abort('connectionrefused');
      });
      const button = v.page.getByRole('button', { name: c.button, exact: true });
      await button.click();
      await expect(toast(v.page, c.text)).toBeVisible();
      await expect(button).toBeEnabled();
      assert.equal(tried, 1, `${c.path}: one request went out`);
      assert.equal(new URL(v.page.url()).pathname, c.path);
    } finally {
      await v.context.close();
    }
  }
});

test('registration goes on to the verification of the address, whose code opens the program', async () => {
  const v = await visitor({ introduction: 'show' });
  try {
    const name = uniqueName('nouveau');
    await v.page.goto(url('/register'));
    await fillRegistration(v.page, name);
    const answer = v.page.waitForResponse((r) => r.url().endsWith('/api/auth/register'));
    await v.page.getByRole('button', { name: 'Créer un compte' }).click();
    const body = await (await answer).json();
    assert.equal(body.user.email_verified, false);
    await v.page.waitForURL(url('/verify-email'));
    await expect(v.page.getByRole('heading', { name: 'Vérifie ton email' })).toBeVisible();
    await expect(v.page.getByText(`${name}@example.org`, { exact: true })).toBeVisible();
    const boxes = v.page.getByRole('group', { name: 'Code de vérification à 4 chiffres' }).getByRole('textbox');
    if (typeof body.dev_code === 'string') {
      await expect(v.page.getByText('⚠ SMTP non configuré — mode self-hosted')).toBeVisible();
      for (let i = 0; i < 4; i++) await expect(boxes.nth(i)).toHaveValue(body.dev_code[i]);
    }
    // A new member is signed in: they may ask for a new code or go on, and the introduction waits.
    await expect(v.page.getByRole('button', { name: 'Renvoyer un code' })).toBeVisible();
    await expect(v.page.getByRole('link', { name: 'Vérifier plus tard' })).toBeVisible();
    assert.equal(await v.page.getByText(INTRO_STEP).count(), 0, 'the introduction does not cover the code');
    await shot(v.page, 'verify-email');
    await expectNoSeriousA11y(v.page, '/verify-email after registration');
    if (typeof body.dev_code !== 'string') return; // real mail was sent: nothing to type here

    await v.page.getByRole('button', { name: 'Confirmer le compte' }).click();
    await expect(toast(v.page, 'Compte créé !')).toBeVisible();
    await v.page.waitForURL(url('/friends'));
    await expect(v.page.getByTestId('signed-in-user')).toContainText(name);
    await expect(v.page.getByText(INTRO_STEP)).toBeVisible();
    assert.equal((await api(v.page, 'GET', '/users/me')).body.email_verified, true);
  } finally {
    await v.context.close();
  }
});

test('a member whose address is unverified finds the code screen again, can ask for a new code, or go on', async () => {
  const m = await member('plustard');
  try {
    // Signed in without an address in hand: the screen takes the member's own.
    await m.page.goto(url('/verify-email'));
    await expect(m.page.getByText(m.email, { exact: true })).toBeVisible();
    await expectNoSeriousA11y(m.page, '/verify-email opened by a member');

    const boxes = m.page.getByRole('group', { name: 'Code de vérification à 4 chiffres' }).getByRole('textbox');
    const resend = m.page.getByRole('button', { name: 'Renvoyer un code' });
    const answered = m.page.waitForResponse((r) => r.url().endsWith('/api/auth/verify-email/resend'));
    await resend.click();
    const res = await answered;
    const answer = await res.json();
    assert.equal(res.status(), 200, JSON.stringify(answer));
    assert.equal(typeof answer.dev_code, 'string', 'a server without a mail relay hands the code back');
    await expect(toast(m.page, 'Nouveau code envoyé')).toBeVisible();
    await expect(m.page.getByText('⚠ SMTP non configuré — mode self-hosted')).toBeVisible();
    for (let i = 0; i < 4; i++) await expect(boxes.nth(i)).toHaveValue(answer.dev_code[i]);

    await m.page.getByRole('link', { name: 'Vérifier plus tard' }).click();
    await m.page.waitForURL(url('/friends'));
    assert.equal((await api(m.page, 'GET', '/users/me')).body.email_verified, false, 'the account works unverified');

    // The new code, typed later, verifies the address.
    await m.page.goto(url('/verify-email'));
    await m.page.getByRole('button', { name: 'Renvoyer un code' }).waitFor();
    const again = m.page.waitForResponse((r) => r.url().endsWith('/api/auth/verify-email/resend'));
    await m.page.getByRole('button', { name: 'Renvoyer un code' }).click();
    const code = (await (await again).json()).dev_code;
    for (let i = 0; i < 4; i++) await expect(boxes.nth(i)).toHaveValue(code[i]);
    await m.page.getByRole('button', { name: 'Confirmer le compte' }).click();
    await expect(toast(m.page, 'Compte créé !')).toBeVisible();
    assert.equal((await api(m.page, 'GET', '/users/me')).body.email_verified, true);
  } finally {
    await m.context.close();
  }
});

test('an invitation opened signed out comes back after signing in, and after registering', async () => {
  const owner = await member('hote');
  let code;
  let serverId;
  try {
    const made = await api(owner.page, 'POST', '/servers', { name: 'Atelier' });
    assert.equal(made.status, 201);
    serverId = made.body.id;
    const invite = await api(owner.page, 'POST', `/servers/${serverId}/invites`, {});
    assert.equal(invite.status, 201);
    code = invite.body.code;
  } finally {
    await owner.context.close();
  }
  const guest = await member('invite');
  await guest.context.close();

  // Signing in.
  const v = await visitor();
  try {
    await v.page.goto(url(`/invite/${code}`));
    await expect(v.page.getByText('Connecte-toi pour rejoindre ce serveur.')).toBeVisible();
    await expect(v.page.getByRole('heading', { name: 'Atelier' })).toBeVisible();
    await expectNoSeriousA11y(v.page, 'the invitation, signed out');
    await v.page.getByRole('button', { name: 'Se connecter' }).click();
    await v.page.waitForURL((u) => u.pathname === '/login' && u.searchParams.get('redirect') === `/invite/${code}`);
    await fillSignIn(v.page, guest.email);
    await v.page.getByRole('button', { name: 'Se connecter' }).click();
    await v.page.waitForURL(url(`/invite/${code}`));
    const accept = v.page.getByRole('button', { name: "Accepter l'invitation et rejoindre Atelier" });
    await expect(accept).toBeVisible();
    await shot(v.page, 'invite-signed-in');
    await expectNoSeriousA11y(v.page, 'the invitation, signed in');
    await accept.click();
    await expect(toast(v.page, 'Bienvenue sur Atelier !')).toBeVisible();
    await v.page.waitForURL((u) => u.pathname.startsWith(`/servers/${serverId}`));
  } finally {
    await v.context.close();
  }

  // Registering, through the code screen.
  const n = await visitor();
  try {
    await n.page.goto(url(`/invite/${code}`));
    await n.page.getByRole('button', { name: 'Se connecter' }).click();
    await n.page.getByRole('link', { name: "S'inscrire" }).click();
    await n.page.waitForURL((u) => u.pathname === '/register' && u.searchParams.get('redirect') === `/invite/${code}`);
    await fillRegistration(n.page, uniqueName('recrue'));
    const answer = n.page.waitForResponse((r) => r.url().endsWith('/api/auth/register'));
    await n.page.getByRole('button', { name: 'Créer un compte' }).click();
    const body = await (await answer).json();
    await n.page.waitForURL(url('/verify-email'));
    if (typeof body.dev_code === 'string') {
      await n.page.getByRole('button', { name: 'Confirmer le compte' }).click();
    } else {
      await n.page.getByRole('link', { name: 'Vérifier plus tard' }).click();
    }
    await n.page.waitForURL(url(`/invite/${code}`));
    await expect(n.page.getByRole('button', { name: "Accepter l'invitation et rejoindre Atelier" })).toBeVisible();
  } finally {
    await n.context.close();
  }
});

test('a signed-in member who opens the sign-in screens or the home page is led into the program', async () => {
  const m = await member('deja');
  try {
    await m.page.goto(url('/login'));
    await m.page.waitForURL(url('/friends'));
    await m.page.goto(url('/register?redirect=/settings'));
    await m.page.waitForURL(url('/settings'));
    await m.page.goto(url('/'));
    await expect(m.page.getByRole('heading', { level: 1 })).toContainText('sans compromis');
    assert.equal(await m.page.getByRole('link', { name: "S'inscrire" }).count(), 0);
    await shot(m.page, 'home-signed-in');
    await expectNoSeriousA11y(m.page, 'the home page, signed in');
    await m.page.getByRole('link', { name: 'Ouvrir Lumenwick' }).first().click();
    await m.page.waitForURL(url('/friends'));
  } finally {
    await m.context.close();
  }
});

test('the introduction shows over the settings screen, keeps the keyboard and closes with Escape', async () => {
  const m = await member('premier', { introduction: 'show' });
  try {
    await m.page.goto(url('/settings'));
    const dialog = m.page.getByRole('dialog', { name: 'Bienvenue sur Lumenwick' });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Suivant' })).toBeFocused();
    await expectNoSeriousA11y(m.page, 'the introduction over /settings');
    for (let i = 0; i < 4; i++) {
      await m.page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), `focus left the introduction after ${i + 1} key(s)`);
    }
    await dialog.getByRole('button', { name: 'Suivant' }).click();
    await expect(m.page.getByText('Étape 2 sur 4')).toBeVisible();
    await m.page.keyboard.press('Escape');
    await expect(m.page.getByText(INTRO_STEP)).toBeHidden();
    assert.equal(await m.page.evaluate(() => localStorage.getItem('lw_onboarding_done')), 'true');
    assert.equal(new URL(m.page.url()).pathname, '/settings');
    await m.page.reload();
    await m.page.waitForFunction(() => document.getElementById('root')?.innerText.trim().length > 0);
    assert.equal(await m.page.getByText(INTRO_STEP).count(), 0, 'an ended introduction stays ended');
  } finally {
    await m.context.close();
  }
});

test('on a phone every signed-in screen has one visible way to the navigation', async () => {
  const m = await member('mobile', { viewport: PHONE });
  try {
    await m.page.goto(url('/friends'));
    await expect(m.page.getByRole('heading', { name: 'Amis' })).toBeVisible();
    const open = m.page.getByRole('button', { name: 'Ouvrir la navigation' });
    await expect(open).toBeVisible();
    const rail = m.page.getByRole('navigation', { name: 'Serveurs' });
    const inView = async () => {
      const box = await rail.boundingBox();
      return box !== null && box.x >= 0 && box.x < PHONE.width;
    };
    assert.equal(await inView(), false, 'the drawer starts closed');
    await shot(m.page, 'friends-390');
    await expectNoSeriousA11y(m.page, 'the layout at 390 px');
    await open.click();
    await m.page.waitForFunction(() => {
      const r = document.querySelector('nav[aria-label="Serveurs"]')?.getBoundingClientRect();
      return r && r.x >= 0 && r.x < 390;
    });
    assert.equal(await open.getAttribute('aria-expanded'), 'true');
    await shot(m.page, 'drawer-390');
    await expectNoSeriousA11y(m.page, 'the open drawer at 390 px');
    await m.page.keyboard.press('Escape');
    await m.page.waitForFunction(() => (document.querySelector('nav[aria-label="Serveurs"]')?.getBoundingClientRect().right ?? 0) <= 0);

    // A channel's own heading carries the button: the layout does not add a second.
    const made = await api(m.page, 'POST', '/servers', { name: 'Poche' });
    assert.equal(made.status, 201);
    await m.page.goto(url(`/servers/${made.body.id}`));
    await m.page.waitForURL(/\/channels\//);
    await expect(m.page.getByRole('button', { name: 'Ouvrir la liste des canaux' })).toBeVisible();
    assert.equal(await open.count(), 0);
  } finally {
    await m.context.close();
  }

  const wide = await member('large');
  try {
    await wide.page.goto(url('/friends'));
    await expect(wide.page.getByRole('heading', { name: 'Amis' })).toBeVisible();
    await expect(wide.page.getByRole('main')).toBeVisible();
    assert.equal(await wide.page.getByRole('button', { name: 'Ouvrir la navigation' }).count(), 0);
    await shot(wide.page, 'layout-1280');
    await expectNoSeriousA11y(wide.page, 'the layout at 1280 px');
  } finally {
    await wide.context.close();
  }
});

test('the public screens pass the accessibility check', async () => {
  const v = await visitor();
  try {
    for (const p of ['/', '/login', '/register']) {
      await v.page.goto(url(p));
      await expect(v.page.getByRole('heading', { level: 1 })).toBeVisible();
      await expectNoSeriousA11y(v.page, p);
    }
    await v.page.goto(url('/invite/nexistepas'));
    await expect(v.page.getByRole('heading', { name: 'Invitation invalide' })).toBeVisible();
    await expectNoSeriousA11y(v.page, 'an invalid invitation');
  } finally {
    await v.context.close();
  }
});
