// The composer's tools end to end, two people in two browsers against one server: a message
// scheduled a minute ahead reaches the other side when the server's clock gets there (and a
// cancelled one never does); a voice message recorded from the (fake) microphone is played on the
// other side; a sticker uploaded by the owner is sent, and a plain member's upload is refused with
// the server's own text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { FAKE_MEDIA_ARGS } from '../lib/browser.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { api, community, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });
const FILES = mkdtempSync(path.join(os.tmpdir(), 'lw-composer-'));

const live = serverAndBrowser({ args: ['--test-clock'] }, [...FAKE_MEDIA_ARGS, '--autoplay-policy=no-user-gesture-required']);
const person = (name) => signedInPerson(live, name);

// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const composer = (page, channel) => page.getByRole('textbox', { name: `Message dans #${channel}` });
const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });

async function moveServerClock(ms) {
  const r = await fetch(`${live.server.url}/api/test/clock`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ advance_ms: ms }),
  });
  assert.equal(r.status, 200, `moving the server's clock: ${await r.text()}`);
}

// The browser's local time two minutes ahead, as a date-and-time field takes it.
const twoMinutesAhead = (page) =>
  page.evaluate(() => {
    const d = new Date(Date.now() + 2 * 60_000);
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
  });

async function openChannel(who, serverId, channelId) {
  await who.page.goto(`${live.server.url}/servers/${serverId}/channels/${channelId}`);
  await expect(composer(who.page, 'général')).toBeVisible();
}

test('a scheduled message reaches the other side at its time, a cancelled one never', { timeout: 300_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { serverId, general } = await community(alice, 'Horloge', [bruno]);
    await openChannel(alice, serverId, general);
    await openChannel(bruno, serverId, general);
    const a = alice.page;

    // Nothing to schedule yet: the panel says so, and "Programmer" refuses.
    await a.getByRole('button', { name: 'Programmer un message' }).click();
    const panel = a.getByRole('dialog', { name: /Programmer/ });
    await expect(panel.getByText("Écris un message dans l'input avant de programmer.")).toBeVisible();
    await panel.getByRole('button', { name: 'Programmer', exact: true }).click();
    await expect(a.getByText('Message vide')).toBeVisible();

    await composer(a, 'général').fill('Réunion dans une minute');
    await expect(panel.getByText('Réunion dans une minute')).toBeVisible();
    await panel.getByRole('button', { name: 'Programmer', exact: true }).click();
    await expect(a.getByText('Choisir une date')).toBeVisible();
    await panel.locator('input[type="datetime-local"]').fill(await twoMinutesAhead(a));
    await panel.getByRole('button', { name: 'Programmer', exact: true }).click();
    await expect(a.getByText('Message programmé')).toBeVisible();
    await expect(composer(a, 'général')).toHaveValue('');
    await expect(panel.getByText('En attente')).toBeVisible();
    await expect(panel.getByText('Réunion dans une minute')).toBeVisible();
    await a.screenshot({ path: path.join(SHOTS, 'composer-scheduler.png') });
    await expectNoSeriousA11y(a, 'the scheduler');

    // A second one, cancelled.
    await composer(a, 'général').fill('Message à annuler');
    await panel.locator('input[type="datetime-local"]').fill(await twoMinutesAhead(a));
    await panel.getByRole('button', { name: 'Programmer', exact: true }).click();
    const pendingCancelled = panel.getByRole('listitem').filter({ hasText: 'Message à annuler' });
    await expect(pendingCancelled).toBeVisible();
    await pendingCancelled.getByRole('button', { name: 'Annuler' }).click();
    await expect(a.getByText('Message annulé')).toBeVisible();
    await expect(pendingCancelled).toBeHidden();

    // Not before its time.
    await expect(row(bruno.page, 'Réunion dans une minute')).toHaveCount(0);
    await moveServerClock(3 * 60_000);
    await expect(row(bruno.page, 'Réunion dans une minute')).toBeVisible();
    await expect(row(a, 'Réunion dans une minute')).toBeVisible();
    await expect(row(bruno.page, 'Réunion dans une minute')).toHaveCount(1);
    await expect(row(bruno.page, 'Message à annuler')).toHaveCount(0);
    // Sent: no longer pending.
    await a.reload();
    await a.getByRole('button', { name: 'Programmer un message' }).click();
    await expect(a.getByRole('dialog', { name: /Programmer/ }).getByText('Réunion dans une minute')).toBeHidden();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('a voice message recorded from the microphone is played on the other side', { timeout: 300_000 }, async () => {
  const carla = await person('carla');
  const denis = await person('denis');
  try {
    const { serverId, general } = await community(carla, 'Studio', [denis]);
    await openChannel(carla, serverId, general);
    await openChannel(denis, serverId, general);
    const c = carla.page;

    await c.getByRole('button', { name: 'Enregistrer un message vocal' }).click();
    await expect(c.getByRole('button', { name: "Arrêter l'enregistrement" })).toBeVisible();
    await expect(c.getByText('0:02')).toBeVisible({ timeout: 15_000 });
    await c.screenshot({ path: path.join(SHOTS, 'composer-voice-recording.png') });
    await c.getByRole('button', { name: "Arrêter l'enregistrement" }).click();
    await expect(c.getByRole('button', { name: 'Envoyer le message vocal' })).toBeVisible();
    await expectNoSeriousA11y(c, 'the recorded voice message');
    await c.getByRole('button', { name: 'Envoyer le message vocal' }).click();

    const voice = row(denis.page, '🎤 Message vocal (0:0');
    await expect(voice).toBeVisible();
    const player = voice.locator('audio, video').first();
    await expect(player).toBeVisible();
    const src = await player.getAttribute('src');
    assert.match(src ?? '', /\/uploads\/[0-9a-f]+\.webm$/);
    // Denis plays it: the recording decodes and time moves on.
    const played = await player.evaluate(
      (el) =>
        new Promise((resolve) => {
          const done = (v) => resolve(v);
          el.addEventListener('timeupdate', () => el.currentTime > 0 && done('playing'), { once: false });
          el.addEventListener('error', () => done(`error ${el.error?.code}`));
          el.play().catch((e) => done(`refused: ${e}`));
          setTimeout(() => done(`stuck at ${el.currentTime}, state ${el.readyState}`), 20_000);
        }),
    );
    assert.equal(played, 'playing');
    await denis.page.screenshot({ path: path.join(SHOTS, 'composer-voice-received.png') });
  } finally {
    await carla.context.close();
    await denis.context.close();
  }
});

test('a sticker uploaded by the owner is sent; a plain member is refused with the server text', { timeout: 300_000 }, async () => {
  const emma = await person('emma');
  const felix = await person('felix');
  try {
    const { serverId, general } = await community(emma, 'Galerie', [felix]);
    await openChannel(emma, serverId, general);
    await openChannel(felix, serverId, general);
    const picture = path.join(FILES, 'chouette.png');
    writeFileSync(picture, PNG);

    async function upload(page, name) {
      await page.getByRole('button', { name: 'Stickers' }).click();
      const panel = page.getByRole('dialog', { name: 'Stickers' });
      await panel.getByRole('button', { name: 'Ajouter' }).click();
      await panel.getByLabel('Nom du sticker').fill(name);
      await panel.locator('input[type="file"]').setInputFiles(picture);
      await panel.getByRole('button', { name: 'Uploader' }).click();
      return panel;
    }

    const e = emma.page;
    const panel = await upload(e, 'chouette');
    await expect(e.getByText('Sticker ajouté')).toBeVisible();
    await expect(panel.getByText('1/60')).toBeVisible();
    await e.screenshot({ path: path.join(SHOTS, 'composer-stickers.png') });
    await expectNoSeriousA11y(e, 'the sticker picker');
    await panel.getByRole('button', { name: 'chouette' }).click();
    const sent = felix.page.locator('[id^="msg-"] img[alt="chouette"]');
    await expect(sent).toBeVisible();
    assert.ok(await sent.evaluate((img) => img.complete && img.naturalWidth === 1), 'the sticker image is served and decodes');

    // Felix holds no right over stickers: the server's refusal is what he reads.
    const refused = await upload(felix.page, 'intrus');
    await expect(felix.page.getByText('Permissions insuffisantes')).toBeVisible();
    // Nothing he typed is lost, and nothing was added.
    await expect(refused.getByLabel('Nom du sticker')).toHaveValue('intrus');
    const listed = await api(felix.page, 'GET', `/servers/${serverId}/stickers`);
    assert.deepEqual(
      listed.body.map((s) => s.name),
      ['chouette'],
    );
  } finally {
    await emma.context.close();
    await felix.context.close();
  }
});

test('the emoji, quick-reply and GIF pickers put their pick in the text or send it', { timeout: 300_000 }, async () => {
  const gael = await person('gael');
  const hana = await person('hana');
  try {
    const { serverId, general } = await community(gael, 'Palette', [hana]);
    await openChannel(gael, serverId, general);
    await openChannel(hana, serverId, general);
    const g = gael.page;

    // An emoji goes in at the caret and comes back first among the recent ones.
    await composer(g, 'général').fill('Bravo ');
    await g.getByRole('button', { name: 'Emoji', exact: true }).click();
    const emojis = g.getByRole('dialog', { name: 'Emojis' });
    await expectNoSeriousA11y(g, 'the emoji picker');
    await emojis.getByRole('tab', { name: /Cœurs/ }).click();
    await emojis.getByRole('button', { name: '🔥' }).first().click();
    await expect(composer(g, 'général')).toHaveValue('Bravo 🔥');
    await g.getByRole('button', { name: 'Emoji', exact: true }).click();
    await expect(emojis.getByRole('region', { name: 'Récents' }).getByRole('button', { name: '🔥' })).toBeVisible();
    await g.keyboard.press('Escape');
    await expect(emojis).toBeHidden();

    // A quick reply goes in after it.
    await g.getByRole('button', { name: 'Réponses rapides' }).click();
    const replies = g.getByRole('dialog', { name: /Réponses rapides/ });
    await expectNoSeriousA11y(g, 'the quick replies');
    await replies.getByRole('button', { name: /Merci/ }).first().click();
    await expect(composer(g, 'général')).toHaveValue('Bravo 🔥Merci beaucoup ! 🙏');
    await composer(g, 'général').press('Enter');
    await expect(row(hana.page, 'Bravo 🔥Merci beaucoup ! 🙏')).toBeVisible();

    // Without a GIF service key the demo tiles are offered; one is sent at once.
    await g.getByRole('button', { name: 'GIF', exact: true }).click();
    const gifs = g.getByRole('dialog', { name: 'GIF' });
    await expect(gifs.getByText('Mode démo — Tenor inaccessible')).toBeVisible();
    await expectNoSeriousA11y(g, 'the GIF picker');
    await gifs.getByRole('button', { name: /Fusée/ }).click();
    await expect(row(hana.page, '🚀 Fusée')).toBeVisible();
    await expect(gifs).toBeHidden();
  } finally {
    await gael.context.close();
    await hana.context.close();
  }
});
