// Channel messages end to end: two people in two browsers against one server. Writing, reading
// live with the unread marks, answering with a quote and an image, editing and deleting, paging
// back through a long history, and the client's refusal of an oversized file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, truncateSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { api, community, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });
const FILES = mkdtempSync(path.join(os.tmpdir(), 'lw-messages-'));

const live = serverAndBrowser();
const person = (name) => signedInPerson(live, name);

// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

async function textChannel(owner, serverId, name) {
  const made = await api(owner.page, 'POST', `/servers/${serverId}/channels`, { name, type: 'text' });
  assert.equal(made.status, 201, `creating #${name}`);
  return String(made.body.id);
}

const composer = (page, channel) => page.getByRole('textbox', { name: `Message dans #${channel}` });
const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });

test('a message is read live with its unread marks, answered with a quote and an image, edited and deleted', { timeout: 300_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { serverId } = await community(alice, 'Atelier', [bruno]);
    const talk = await textChannel(alice, serverId, 'discussion');
    const home = await community(bruno, 'Maison');

    // Bruno is in his own server; Alice writes in the other one.
    await bruno.page.goto(`${live.server.url}/servers/${home.serverId}/channels/${home.general}`);
    await expect(composer(bruno.page, 'général')).toBeVisible();
    const a = alice.page;
    await a.goto(`${live.server.url}/servers/${serverId}/channels/${talk}`);
    await composer(a, 'discussion').fill('Bonjour à tous');
    await composer(a, 'discussion').press('Enter');
    await expect(row(a, 'Bonjour à tous')).toBeVisible();
    await expect(composer(a, 'discussion')).toHaveValue('');

    // Bruno's rail marks the other server, and its sidebar the channel, before he opens it.
    const b = bruno.page;
    await expect(b.getByRole('status', { name: '1 messages non lus sur Atelier' })).toBeVisible();
    await b
      .getByRole('button', { name: /Atelier/ })
      .first()
      .click();
    const channelRow = b.getByRole('button', { name: 'discussion', exact: true });
    await expect(channelRow.locator('..')).toContainText('1');
    await channelRow.click();
    await expect(row(b, 'Bonjour à tous')).toBeVisible();
    await b.screenshot({ path: path.join(SHOTS, 'messages-channel.png') });
    await expectNoSeriousA11y(b, 'a channel with a message');

    // Bruno answers with a quote and an image.
    await row(b, 'Bonjour à tous').hover();
    await row(b, 'Bonjour à tous').getByRole('button', { name: 'Répondre' }).click();
    await expect(b.getByText('Réponse à')).toBeVisible();
    const picture = path.join(FILES, 'point.png');
    writeFileSync(picture, PNG);
    await b.locator('input[type="file"]').first().setInputFiles(picture);
    await expect(b.getByRole('img', { name: 'point.png' })).toBeVisible();
    await composer(b, 'discussion').fill('Salut Alice !');
    await composer(b, 'discussion').press('Enter');
    const answer = row(a, 'Salut Alice !');
    await expect(answer).toBeVisible();
    await expect(answer.getByRole('button', { name: /Bonjour à tous/ })).toBeVisible();
    await expect(answer.locator('img[src*="/uploads/"]')).toBeVisible();
    const decoded = await answer.locator('img[src*="/uploads/"]').evaluate((img) => img.complete && img.naturalWidth === 1);
    assert.ok(decoded, 'the uploaded image is served and decodes');
    await a.screenshot({ path: path.join(SHOTS, 'messages-reply-image.png') });

    // Alice edits her message from the composer (Up arrow) and Bruno sees the edit.
    await composer(a, 'discussion').click();
    await composer(a, 'discussion').press('ArrowUp');
    await expect(a.getByText('Édition du message')).toBeVisible();
    await composer(a, 'discussion').fill('Bonjour à toutes');
    await composer(a, 'discussion').press('Enter');
    await expect(row(b, 'Bonjour à toutes')).toBeVisible();
    await expect(row(b, 'Bonjour à toutes').getByText('(modifié)')).toBeVisible();

    // Alice deletes it; it leaves Bruno's timeline.
    await row(a, 'Bonjour à toutes').hover();
    await row(a, 'Bonjour à toutes').getByRole('button', { name: 'Supprimer' }).click();
    await a.getByRole('alertdialog', { name: 'Supprimer le message' }).getByRole('button', { name: 'Supprimer' }).click();
    await expect(row(b, 'Bonjour à toutes')).toBeHidden();
    await expect(row(a, 'Bonjour à toutes')).toBeHidden();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('paging back through 300 messages reaches the first and asks for nothing more', { timeout: 300_000 }, async () => {
  const carla = await person('carla');
  const denis = await person('denis');
  try {
    const { serverId, general } = await community(carla, 'Archives', [denis]);
    const seeded = await carla.page.evaluate(
      async ([s, c]) => {
        for (let i = 1; i <= 300; i += 1) {
          const r = await fetch(`/api/servers/${s}/channels/${c}/messages`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ content: `Message ${String(i).padStart(3, '0')}` }),
          });
          if (r.status !== 201) return `message ${i}: ${r.status}`;
        }
        return 'ok';
      },
      [serverId, general],
    );
    assert.equal(seeded, 'ok');

    const d = denis.page;
    const older = [];
    d.on('request', (r) => {
      if (r.url().includes(`/channels/${general}/messages?`) && r.url().includes('before=')) older.push(r.url());
    });
    await d.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await expect(row(d, 'Message 300')).toBeVisible();
    // The reader scrolls up with the wheel until the first message is drawn.
    await row(d, 'Message 251').hover();
    const wheelUp = async () => {
      await d.mouse.wheel(0, -4000);
      await d.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await d.waitForFunction(() => !document.body.innerText.includes('Chargement des messages précédents'));
    };
    for (let turn = 0; turn < 80 && !(await row(d, 'Message 001').count()); turn += 1) await wheelUp();
    await expect(row(d, 'Message 001')).toBeVisible();
    // Five full pages, then the empty answer that ends paging; more scrolling asks nothing more.
    for (let turn = 0; turn < 20 && older.length < 6; turn += 1) await wheelUp();
    const asked = older.length;
    assert.equal(asked, 6, older.join('\n'));
    for (let turn = 0; turn < 5; turn += 1) await wheelUp();
    assert.equal(older.length, asked, 'no request after the history ended');
    await d.screenshot({ path: path.join(SHOTS, 'messages-first.png') });
  } finally {
    await carla.context.close();
    await denis.context.close();
  }
});

test('a file over 50 Mo is refused by the client with its name, the others are kept', { timeout: 120_000 }, async () => {
  const emma = await person('emma');
  try {
    const { serverId, general } = await community(emma, 'Fichiers');
    const e = emma.page;
    await e.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await expect(composer(e, 'général')).toBeVisible();
    const big = path.join(FILES, 'gros.bin');
    writeFileSync(big, '');
    truncateSync(big, 60 * 1024 * 1024);
    const small = path.join(FILES, 'petit.txt');
    writeFileSync(small, 'petit fichier\n'.repeat(1000));
    await e.locator('input[type="file"]').first().setInputFiles([big, small]);
    await expect(e.getByText('gros.bin dépasse la limite de 50 Mo')).toBeVisible();
    await expect(e.getByText('petit.txt').first()).toBeVisible();
    await e.screenshot({ path: path.join(SHOTS, 'messages-too-big.png') });
    await expectNoSeriousA11y(e, 'the composer with an attachment');
  } finally {
    await emma.context.close();
  }
});
