// Two people, two browsers, one server: a community is made, joined through an invitation and
// changed live under the second person's eyes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { skipIntroduction } from '../lib/introduction.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { expect } from '../auth/expect.mjs';
import { registerInPage, api, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });

const live = serverAndBrowser();

/** A browser context signed in through the page's own origin (cookies, as a person would have). */
const personAt = (name, viewport) => signedInPerson(live, name, { viewport });

test('a community made by one person is joined by another and changes live for both', { timeout: 240_000 }, async () => {
  const a = await personAt('alice');
  const b = await personAt('bruno');
  try {
    // Alice makes a server from the "Gaming" template.
    await a.page.goto(`${live.server.url}/friends`);
    await a.page.getByRole('button', { name: 'Créer un serveur' }).click();
    await a.page.getByRole('button', { name: /Depuis un template/ }).click();
    await a.page
      .getByRole('button', { name: /^Gaming/ })
      .first()
      .click();
    await a.page.getByPlaceholder('Mon serveur').fill('Forge');
    await a.page.getByRole('button', { name: 'Créer', exact: true }).click();
    await expect(a.page.getByText('Serveur créé !')).toBeVisible();
    await a.page.waitForURL(/\/servers\/\d+\/channels\/\d+$/, { timeout: 15_000 });
    const serverId = a.page.url().match(/servers\/(\d+)/)[1];
    await expect(a.page.getByRole('button', { name: 'Forge', exact: true })).toBeVisible();
    for (const label of ['TEXTE', 'VOCAL']) await expect(a.page.getByText(label, { exact: true })).toBeVisible();
    await expect(a.page.getByRole('button', { name: 'stratégie' })).toBeVisible();

    // A category through the API, a channel in it through the dialog.
    const cat = await api(a.page, 'POST', `/servers/${serverId}/categories`, { name: 'Projets', position: 2 });
    assert.equal(cat.status, 201);
    await a.page.reload();
    await expect(a.page.getByText('PROJETS', { exact: true })).toBeHidden();
    await a.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await a.page.getByRole('menuitem', { name: 'Créer un canal' }).click();
    await a.page.getByPlaceholder('Nouveau canal 🎮').fill('plans');
    await a.page.getByRole('combobox').selectOption({ label: 'Projets' });
    await a.page.getByRole('button', { name: 'Créer', exact: true }).click();
    await expect(a.page.getByText('Canal #plans créé !')).toBeVisible();
    await expect(a.page.getByText('PROJETS', { exact: true })).toBeVisible();

    // The invitation link.
    await a.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await a.page.getByRole('menuitem', { name: 'Inviter des personnes' }).click();
    await a.page.getByRole('button', { name: 'Générer un lien' }).click();
    const link = await a.page.getByLabel("Lien d'invitation").inputValue();
    assert.match(link, new RegExp(`^${live.server.url}/invite/\\w+$`));
    await expectNoSeriousA11y(a.page, 'the invitation dialog');
    await a.page.keyboard.press('Escape');
    await a.page.screenshot({ path: path.join(SHOTS, 'communities-alice-1280.png') });
    await expectNoSeriousA11y(a.page, "the owner's server at 1280 px");

    // Bruno follows it.
    await b.page.goto(link);
    await expect(b.page.getByText('Tu as été invité(e) à rejoindre')).toBeVisible();
    await expect(b.page.getByText('1 membre(s)')).toBeVisible();
    await b.page.screenshot({ path: path.join(SHOTS, 'communities-invite-1280.png') });
    await expectNoSeriousA11y(b.page, 'the invitation page');
    await b.page.getByRole('button', { name: "Accepter l'invitation et rejoindre Forge" }).click();
    await expect(b.page.getByText('Bienvenue sur Forge !')).toBeVisible();
    await b.page.waitForURL(new RegExp(`/servers/${serverId}/channels/\\d+$`), { timeout: 15_000 });
    await expect(b.page.getByRole('button', { name: 'Forge', exact: true })).toBeVisible();
    await expect(b.page.getByRole('button', { name: 'plans' })).toBeVisible();

    // A new channel of Alice's appears for Bruno without a reload.
    const made = await api(a.page, 'POST', `/servers/${serverId}/channels`, { name: 'nouveautés', type: 'text' });
    assert.equal(made.status, 201);
    await expect(b.page.getByRole('button', { name: 'nouveautés' })).toBeVisible({ timeout: 15_000 });

    // Alice renames the server; Bruno's rail follows.
    await a.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await a.page.getByRole('menuitem', { name: 'Paramètres du serveur' }).click();
    await expectNoSeriousA11y(a.page, 'the server settings dialog');
    await a.page.getByLabel('Nom du serveur').fill('Forge Nord');
    await a.page.getByRole('button', { name: 'Enregistrer', exact: true }).click();
    await expect(b.page.getByRole('button', { name: 'Forge Nord', exact: true })).toBeVisible({ timeout: 15_000 });

    // Bruno views "nouveautés"; Alice deletes it; Bruno is moved off it.
    await b.page.getByRole('button', { name: 'nouveautés' }).click();
    await b.page.waitForURL(new RegExp(`/channels/${made.body.id}$`));
    await expect(b.page.getByRole('heading', { name: 'nouveautés' })).toBeVisible();
    const removed = await api(a.page, 'DELETE', `/servers/${serverId}/channels/${made.body.id}`);
    assert.equal(removed.status, 200);
    await b.page.waitForURL((u) => !u.pathname.endsWith(`/channels/${made.body.id}`), { timeout: 15_000 });
    await expect(b.page.getByRole('button', { name: 'nouveautés' })).toBeHidden();
    await b.page.screenshot({ path: path.join(SHOTS, 'communities-bruno-1280.png') });
    await expectNoSeriousA11y(b.page, "a member's server at 1280 px");

    // The narrow layout: the drawer holds the navigation.
    await b.page.setViewportSize({ width: 390, height: 844 });
    await b.page.screenshot({ path: path.join(SHOTS, 'communities-bruno-390.png') });
    await expectNoSeriousA11y(b.page, "a member's server at 390 px");

    // An outsider sees nothing of it.
    const c = await personAt('chloe');
    const peek = await api(c.page, 'GET', `/servers/${serverId}`);
    assert.equal(peek.status, 404);
    await c.context.close();
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('a first sign-in shows the four-step introduction once', { timeout: 120_000 }, async () => {
  const context = await live.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  try {
    await page.goto(`${live.server.url}/login`);
    assert.equal((await registerInPage(page, 'nina')).status, 201);
    await page.goto(`${live.server.url}/friends`);
    const steps = [
      ['Étape 1 sur 4', 'Bienvenue sur Lumenwick'],
      ['Étape 2 sur 4', 'Découvrez les serveurs'],
      ['Étape 3 sur 4', 'Notifications & sons'],
      ['Étape 4 sur 4', "C'est parti !"],
    ];
    for (const [i, [step, title]] of steps.entries()) {
      await expect(page.getByText(step, { exact: true })).toBeVisible();
      await expect(page.getByRole('heading', { name: title })).toBeVisible();
      if (i === 0) await expectNoSeriousA11y(page, 'the introduction');
      await page.getByRole('button', { name: i === 3 ? 'Commencer' : 'Suivant' }).click();
    }
    await expect(page.getByRole('dialog')).toBeHidden();
    assert.equal(await page.evaluate(() => localStorage.getItem('lw_onboarding_done')), 'true');
    await page.reload();
    await expect(page.getByTestId('signed-in-user')).toContainText('nina');
    assert.equal(await page.getByText('Étape 1 sur 4').count(), 0);
  } finally {
    await context.close();
  }
});

test('muting a server from the rail and a channel from the sidebar is kept across a reload', { timeout: 120_000 }, async () => {
  const { context, page } = await personAt('maya');
  try {
    const made = await api(page, 'POST', '/servers', { name: 'Calme' });
    assert.equal(made.status, 201);
    await page.goto(`${live.server.url}/servers/${made.body.id}`);
    const icon = page.getByRole('button', { name: 'Calme', exact: true });
    await icon.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Mettre en sourdine' }).click();
    await expect(page.getByText('Serveur mis en sourdine')).toBeVisible();
    await expect(page.getByLabel('Serveur en sourdine')).toBeVisible();

    const row = page.getByRole('button', { name: 'général', exact: true });
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Désactiver les notifications' }).click();
    await page.screenshot({ path: path.join(SHOTS, 'communities-muted.png') });
    await expectNoSeriousA11y(page, 'muted marks in the rail and the sidebar');

    await page.reload();
    await expect(page.getByLabel('Serveur en sourdine')).toBeVisible();
    await page.getByRole('button', { name: 'général', exact: true }).click({ button: 'right' });
    await expect(page.getByRole('menuitem', { name: 'Activer les notifications' })).toBeVisible();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Calme', exact: true }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Réactiver les notifications' }).click();
    await expect(page.getByText('Notifications réactivées')).toBeVisible();
    await expect(page.getByLabel('Serveur en sourdine')).toBeHidden();
    const overrides = await api(page, 'GET', '/user/notification-overrides');
    assert.deepEqual(
      overrides.body.map((o) => o.muted),
      [false],
    );
  } finally {
    await context.close();
  }
});
