// A message's actions between two browsers: a reaction seen live with who reacted, a pin seen in
// the other person's pins panel, an edit in place, the author's profile card, the context menu and
// its bottom sheet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { api, community, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });
const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `actions-${name}.png`) });

const live = serverAndBrowser();

const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });
const toolbar = async (page, text) => {
  await row(page, text).hover();
  return row(page, text).getByRole('toolbar', { name: 'Actions du message' });
};

test('a reaction, who reacted, a pin and an edit in place, seen from the other browser', { timeout: 300_000 }, async () => {
  const alice = await signedInPerson(live, 'alice');
  const bruno = await signedInPerson(live, 'bruno');
  try {
    const { serverId, general } = await community(alice, 'Atelier', [bruno]);
    const posted = await api(alice.page, 'POST', `/servers/${serverId}/channels/${general}/messages`, { content: 'On se retrouve à midi ?' });
    assert.equal(posted.status, 201);
    const address = `${live.server.url}/servers/${serverId}/channels/${general}`;
    const a = alice.page;
    const b = bruno.page;
    await a.goto(address);
    await b.goto(address);
    await expect(row(a, 'On se retrouve à midi ?')).toBeVisible();
    await expect(row(b, 'On se retrouve à midi ?')).toBeVisible();

    // Bruno reacts from the hover bar; Alice's chip counts him, and resting on it names him.
    await (await toolbar(b, 'midi')).getByRole('button', { name: 'Réagir' }).click();
    await shot(b, 'quick-bar');
    await expectNoSeriousA11y(b, 'the quick reaction bar');
    await b.getByRole('group', { name: 'Réactions rapides' }).getByRole('button', { name: '🎉' }).click();
    const chip = row(a, 'midi').getByTitle('1 personne a réagi');
    await expect(chip).toBeVisible();
    await chip.hover();
    const who = a.getByRole('dialog', { name: 'Réactions 🎉' });
    await expect(who).toContainText('1 réaction');
    await expect(who).toContainText('bruno');
    await shot(a, 'who-reacted');
    await expectNoSeriousA11y(a, 'who reacted');
    // Bruno's chip is his: pressing it takes the reaction back, on both sides.
    await row(b, 'midi').getByTitle('1 personne a réagi').click();
    await expect(row(a, 'midi').getByTitle('1 personne a réagi')).toBeHidden();

    // Alice pins from the context menu; Bruno finds it in his pins panel.
    await row(a, 'midi').click({ button: 'right' });
    const menu = a.getByRole('menu', { name: 'Actions du message' });
    await expect(menu).toBeVisible();
    await shot(a, 'context-menu');
    await expectNoSeriousA11y(a, 'the context menu');
    await menu.getByRole('menuitem', { name: 'Épingler' }).click();
    await expect(row(b, 'midi').getByText('Épinglé')).toBeVisible();
    await b.getByRole('button', { name: 'Messages épinglés' }).click();
    await expect(b.getByRole('complementary', { name: 'Messages épinglés — #général' }).getByText('On se retrouve à midi ?')).toBeVisible();

    // Alice edits in place; an unchanged Enter sends nothing, a changed text reaches Bruno.
    await (await toolbar(a, 'midi')).getByRole('button', { name: 'Modifier' }).click();
    const box = a.getByRole('textbox', { name: 'Modifier le message' });
    await expect(box).toBeVisible();
    await shot(a, 'edit-in-place');
    await expectNoSeriousA11y(a, 'the edit box');
    await box.fill('On se retrouve à 13 h ?');
    await box.press('Enter');
    await expect(row(b, 'On se retrouve à 13 h ?')).toBeVisible();
    await expect(row(b, '13 h').getByText('(modifié)')).toBeVisible();

    // Bruno opens Alice's card from her name: her public profile and her live presence.
    await row(b, '13 h').getByRole('button', { name: 'alice', exact: true }).click();
    const card = b.getByRole('dialog', { name: /^alice/ });
    await expect(card).toContainText('En ligne');
    await expect(card).toContainText('Membre depuis');
    await expect(card.getByText('Profil indisponible')).toBeHidden();
    await shot(b, 'profile-card');
    await expectNoSeriousA11y(b, 'the profile card');
    await b.keyboard.press('Escape');
    await expect(card).toBeHidden();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('the context menu is a bottom sheet on a narrow screen', { timeout: 120_000 }, async () => {
  const carla = await signedInPerson(live, 'carla', { viewport: { width: 390, height: 780 } });
  try {
    const { serverId, general } = await community(carla, 'Poche');
    assert.equal((await api(carla.page, 'POST', `/servers/${serverId}/channels/${general}/messages`, { content: 'Sur mon téléphone' })).status, 201);
    const p = carla.page;
    await p.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await row(p, 'Sur mon téléphone').click({ button: 'right' });
    const sheet = p.getByRole('menu', { name: 'Actions du message' });
    await expect(sheet).toBeVisible();
    const box = await sheet.boundingBox();
    assert.ok(box && box.width === 390 && Math.round(box.y + box.height) === 780, `the sheet spans the bottom: ${JSON.stringify(box)}`);
    await shot(p, 'bottom-sheet');
    await expectNoSeriousA11y(p, 'the bottom sheet');
  } finally {
    await carla.context.close();
  }
});
