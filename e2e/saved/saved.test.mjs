// Saved messages and the activity feed between two browsers, and the dialogs a message's actions
// open: forward, report, reminder (with the server's clock moved), edit history, the image viewer.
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
const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `saved-${name}.png`) });

const live = serverAndBrowser({ args: ['--test-clock'] });

const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });
const toolbar = async (page, text) => {
  // From elsewhere, so that the row sees the pointer come in even if it was already there.
  await page.mouse.move(1, 1);
  await row(page, text).hover();
  return row(page, text).getByRole('toolbar', { name: 'Actions du message' });
};
const post = async (who, serverId, channelId, body) => {
  const r = await api(who.page, 'POST', `/servers/${serverId}/channels/${channelId}/messages`, body);
  assert.equal(r.status, 201, `posting ${JSON.stringify(body)}: ${JSON.stringify(r.body)}`);
  return String(r.body.id);
};

async function moveServerClock(ms) {
  const r = await fetch(`${live.server.url}/api/test/clock`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ advance_ms: ms }),
  });
  assert.equal(r.status, 200, `moving the server's clock: ${await r.text()}`);
}

test('a saved message is found on "/saved", and a reply and a join reach the activity feed', { timeout: 300_000 }, async () => {
  const alice = await signedInPerson(live, 'alice');
  const bruno = await signedInPerson(live, 'bruno');
  try {
    const { serverId, general } = await community(alice, 'Atelier', [bruno]);
    const asked = await post(alice, serverId, general, { content: 'Le plan est sur https://exemple.org/plan' });
    await post(alice, serverId, general, { content: 'Une note sans lien' });
    const a = alice.page;
    await a.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);

    // Alice saves from the hover bar, then finds it on "/saved" among the links.
    await (await toolbar(a, 'Le plan est')).getByRole('button', { name: 'Sauvegarder' }).click();
    await expect(a.getByText('Message sauvegardé')).toBeVisible();
    await a.goto(`${live.server.url}/saved`);
    const card = a.getByRole('article', { name: 'Message de alice' });
    await expect(card).toContainText('Le plan est sur');
    await expect(card).toContainText('Atelier›#général');
    await expect(a.getByRole('region', { name: "Aujourd'hui — 1" })).toBeVisible();
    await shot(a, 'saved-page');
    await expectNoSeriousA11y(a, 'the saved messages page');
    await a.getByRole('tab', { name: 'Fichiers' }).click();
    await expect(a.getByText('Aucun message de type "file"')).toBeVisible();
    await a.getByRole('tab', { name: 'Liens' }).click();
    await card.getByRole('button', { name: 'Aller au message' }).click();
    await a.waitForURL(new RegExp(`/servers/${serverId}/channels/${general}\\?highlight=${asked}$`));
    await expect(row(a, 'Le plan est')).toBeVisible();
    await a.goto(`${live.server.url}/saved`);
    await a.getByRole('article').getByRole('button', { name: 'Retirer' }).click();
    await expect(a.getByText('Message retiré des sauvegardés')).toBeVisible();
    await expect(a.getByText('Aucun message sauvegardé')).toBeVisible();
    await shot(a, 'saved-empty');

    // Bruno answers Alice: her activity panel shows it; her activity page shows him joining.
    await post(bruno, serverId, general, { content: 'Vu, merci !', reply_to: asked });
    await a.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await a.getByRole('button', { name: 'Activité récente' }).click();
    const panel = a.getByRole('complementary', { name: 'Activité récente' });
    await expect(panel.getByRole('listitem').filter({ hasText: 'Vu, merci !' })).toContainText('bruno');
    await shot(a, 'activity-panel');
    await expectNoSeriousA11y(a, 'the activity panel');
    await panel.getByRole('button', { name: "Fermer l'activité récente" }).click();
    await expect(panel).toBeHidden();

    await a.goto(`${live.server.url}/activity`);
    await expect(a.getByRole('listitem').filter({ hasText: '@bruno a rejoint Atelier' })).toBeVisible();
    assert.match(await a.title(), /Activité récente \| Lumenwick$/);
    await shot(a, 'activity-page');
    await expectNoSeriousA11y(a, 'the activity page');
    await a.getByRole('tab', { name: 'Amis' }).click();
    await expect(a.getByText('Aucune activité pour ce filtre')).toBeVisible();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test("a message's dialogs: forward, report, reminder, edit history", { timeout: 300_000 }, async () => {
  const carla = await signedInPerson(live, 'carla');
  const dany = await signedInPerson(live, 'dany');
  try {
    const { serverId, general } = await community(carla, 'Studio', [dany]);
    const made = await api(carla.page, 'POST', `/servers/${serverId}/channels`, { name: 'archives', type: 'text' });
    assert.equal(made.status, 201, `making #archives: ${JSON.stringify(made.body)}`);
    const archives = String(made.body.id);
    const first = await post(carla, serverId, general, { content: 'Première version' });
    const edited = await api(carla.page, 'PATCH', `/servers/${serverId}/channels/${general}/messages/${first}`, { content: 'Version finale' });
    assert.equal(edited.status, 200, `editing: ${JSON.stringify(edited.body)}`);
    const c = carla.page;
    const d = dany.page;
    await c.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await d.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);

    // The edit history lists the earlier text.
    await row(c, 'Version finale').getByRole('button', { name: '(modifié)' }).click();
    const history = c.getByRole('dialog', { name: 'Historique des modifications' });
    await expect(history.locator('pre')).toHaveText('Première version');
    await shot(c, 'edit-history');
    await expectNoSeriousA11y(c, 'the edit history');
    await c.keyboard.press('Escape');
    await expect(history).toBeHidden();

    // Forward to #archives: the current channel cannot be chosen.
    await (await toolbar(c, 'Version finale')).getByRole('button', { name: 'Transférer' }).click();
    const forward = c.getByRole('dialog', { name: 'Transférer le message' });
    await expect(forward.getByRole('button', { name: 'général (canal actuel)' })).toBeDisabled();
    await forward.getByRole('button', { name: 'archives' }).click();
    await expect(forward).toContainText('Canal sélectionné');
    await shot(c, 'forward');
    await expectNoSeriousA11y(c, 'the forward dialog');
    await forward.getByRole('button', { name: 'Transférer', exact: true }).click();
    await expect(c.getByText('Message transféré')).toBeVisible();
    await expect(forward).toBeHidden();
    await d.goto(`${live.server.url}/servers/${serverId}/channels/${archives}`);
    await expect(row(d, 'Version finale')).toBeVisible();

    // Dany reports Carla's message; a second report is refused with the server's text.
    await d.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    for (const round of [1, 2]) {
      await (await toolbar(d, 'Version finale')).getByRole('button', { name: 'Signaler ce message' }).click();
      const report = d.getByRole('dialog', { name: 'Signaler le message' });
      await report.getByRole('radio', { name: '🚫 Spam' }).click();
      await report.getByPlaceholder('Commentaire optionnel...').fill('  publicité  ');
      if (round === 1) {
        await shot(d, 'report');
        await expectNoSeriousA11y(d, 'the report dialog');
      }
      await report.getByRole('button', { name: 'Signaler' }).click();
      if (round === 1) {
        await expect(d.getByText('Signalement envoyé aux modérateurs')).toBeVisible();
        await expect(report).toBeHidden();
      } else {
        await expect(report).toBeVisible();
        await expect(d.locator('[data-sonner-toast][data-type="error"]')).toBeVisible();
        await d.keyboard.press('Escape');
      }
    }

    // A reminder in 20 minutes comes back as a toast once the server's clock gets there.
    await (await toolbar(d, 'Version finale')).getByRole('button', { name: 'Me rappeler' }).click();
    const remind = d.getByRole('dialog', { name: 'Me rappeler' });
    await shot(d, 'reminder');
    await expectNoSeriousA11y(d, 'the reminder popover');
    await remind.getByRole('button', { name: 'Dans 20 min' }).click();
    await expect(d.getByText('Rappel programmé')).toBeVisible();
    await expect(remind).toBeHidden();
    await moveServerClock(21 * 60_000);
    await expect(d.locator('[data-sonner-toast]').filter({ hasText: 'Version finale' })).toBeVisible({ timeout: 20_000 });
    await shot(d, 'reminder-toast');
  } finally {
    await carla.context.close();
    await dany.context.close();
  }
});

test('the image viewer zooms, counts, and downloads through a Blob', { timeout: 120_000 }, async () => {
  const emma = await signedInPerson(live, 'emma');
  try {
    const { serverId, general } = await community(emma, 'Photos');
    const e = emma.page;
    // Two images in one message, uploaded as the composer does.
    const id = await post(emma, serverId, general, { content: null, has_attachments: true });
    const uploaded = await e.evaluate(
      async ([s, c, m]) => {
        const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), (ch) => ch.charCodeAt(0));
        const form = new FormData();
        form.append('files', new Blob([png], { type: 'image/png' }), 'un.png');
        form.append('files', new Blob([png], { type: 'image/png' }), 'deux.png');
        const r = await fetch(`/api/servers/${s}/channels/${c}/messages/${m}/attachments`, { method: 'POST', body: form });
        return r.status;
      },
      [serverId, general, id],
    );
    assert.ok(uploaded < 300, `uploading: ${uploaded}`);
    await e.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await e.locator(`#msg-${id} img`).first().click();
    const viewer = e.getByRole('dialog', { name: "Visionneuse d'images" });
    await expect(viewer).toContainText('1 / 2');
    await viewer.getByRole('button', { name: 'Zoom avant' }).click();
    await expect(viewer).toContainText('125 %');
    await shot(e, 'image-viewer');
    await expectNoSeriousA11y(e, 'the image viewer');
    const download = e.waitForEvent('download');
    await viewer.getByRole('button', { name: "Télécharger l'image" }).click();
    const file = await download;
    assert.equal(file.suggestedFilename().endsWith('.png'), true, file.suggestedFilename());
    assert.match(file.url(), /^blob:/);
    await e.keyboard.press('ArrowRight');
    await expect(viewer).toContainText('2 / 2');
    await expect(viewer).toContainText('100 %');
  } finally {
    await emma.context.close();
  }
});
