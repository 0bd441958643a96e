// A mention between two browsers: the system notification of a window in the background and its
// click, the title count, the "@" of the rail and the sidebar, the mentions popover, and reading
// everything from it.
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
const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `notifications-${name}.png`) });

const live = serverAndBrowser();

// Wraps the page's Notification: every one made is recorded and kept, and is still the real one.
const NOTIFICATION_SPY = () => {
  const Real = window.Notification;
  if (!Real) return;
  const shown = [];
  Object.defineProperty(window, '__lwNotifications', { value: shown });
  class Recorded extends Real {
    constructor(title, options) {
      super(title, options);
      shown.push({ title, body: options?.body ?? '', notification: this });
    }
  }
  window.Notification = Recorded;
};

const composer = (page, channel) => page.getByRole('textbox', { name: `Message dans #${channel}` });
const row = (page, text) => page.locator('[id^="msg-"]').filter({ hasText: text });
const railMention = (page, serverName) => page.getByRole('status', { name: `Vous êtes mentionné sur ${serverName}` });
const channelMention = (page) => page.getByRole('img', { name: 'Vous êtes mentionné dans ce canal' });
const bell = (page, n) => page.getByRole('button', { name: `Mentions — ${n} non ${n > 1 ? 'lues' : 'lue'}` });
const popover = (page) => page.getByRole('dialog', { name: 'Mentions récentes' });
const titleCount = (page) => page.evaluate(() => /^\((\d+)\) /.exec(document.title)?.[1] ?? null);

async function post(who, serverId, channelId, content) {
  const r = await api(who.page, 'POST', `/servers/${serverId}/channels/${channelId}/messages`, { content });
  assert.equal(r.status, 201, `posting ${JSON.stringify(content)}: ${JSON.stringify(r.body)}`);
  return String(r.body.id);
}

/**
 * Puts the page's window behind another one of its browser: without the focus emulation every
 * page normally gets, the page in front has the focus and this one no longer does.
 */
async function sendToBackground(person) {
  const cdp = await person.context.newCDPSession(person.page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const front = await person.context.newPage();
  await front.bringToFront();
  await person.page.waitForFunction(() => !document.hasFocus());
  return front;
}

test('a mention reaches a window in the background, and the popover reads it', { timeout: 420_000 }, async () => {
  const alice = await signedInPerson(live, 'alice');
  const bruno = await signedInPerson(live, 'bruno');
  try {
    const { serverId, general } = await community(alice, 'Atelier', [bruno]);
    const made = await api(alice.page, 'POST', `/servers/${serverId}/channels`, { name: 'annonces', type: 'text' });
    assert.equal(made.status, 201, `creating #annonces: ${JSON.stringify(made.body)}`);
    const annonces = String(made.body.id);
    await alice.context.grantPermissions(['notifications'], { origin: live.server.url });
    await alice.context.addInitScript(NOTIFICATION_SPY);
    const a = alice.page;
    const b = bruno.page;
    await a.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await b.goto(`${live.server.url}/servers/${serverId}/channels/${annonces}`);
    await expect(composer(a, 'général')).toBeVisible();
    await expect(bell(a, 0)).toBeVisible();
    assert.equal(await a.evaluate(() => Notification.permission), 'granted');

    // Alice's window goes behind; Bruno names her in a channel she is not looking at.
    await sendToBackground(alice);
    await composer(b, 'annonces').fill('@alice regarde le planning de demain');
    await composer(b, 'annonces').press('Enter');
    await expect(row(b, 'regarde le planning')).toBeVisible();

    await a.waitForFunction(() => window.__lwNotifications?.length > 0);
    const shown = await a.evaluate(() => window.__lwNotifications.map(({ title, body }) => ({ title, body })));
    assert.deepEqual(shown, [{ title: 'bruno', body: '@alice regarde le planning de demain' }]);
    await a.waitForFunction(() => document.title.startsWith('(1) '));
    await expect(railMention(a, 'Atelier')).toBeVisible();
    await expect(channelMention(a)).toBeVisible();
    await expect(bell(a, 1)).toBeVisible();

    // A click on the notification opens the channel at the message, which lights up.
    await a.evaluate(() => {
      window.__lwHighlighted = [];
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('[id^="msg-"]')) {
          if (/highlighted/.test(el.className) && !window.__lwHighlighted.includes(el.id)) window.__lwHighlighted.push(el.id);
        }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
      window.__lwNotifications[0].notification.dispatchEvent(new Event('click'));
    });
    await a.waitForURL(new RegExp(`/servers/${serverId}/channels/${annonces}\\?highlight=\\d+$`));
    const messageId = new URL(a.url()).searchParams.get('highlight');
    await expect(row(a, 'regarde le planning')).toBeVisible();
    await a.waitForFunction((id) => window.__lwHighlighted.includes(`msg-${id}`), messageId);
    // Opening the channel read it: no count in the title, and the mention leaves the list.
    await a.waitForFunction(() => !/^\(\d+\) /.test(document.title));
    await expect(bell(a, 0)).toBeVisible();
    await expect(railMention(a, 'Atelier')).toBeHidden();

    // Back in #général, a second mention: the marks, the count and the popover's entry.
    await a.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
    await expect(composer(a, 'général')).toBeVisible();
    await post(bruno, serverId, annonces, '@alice tu valides la salle B ?');
    await expect(railMention(a, 'Atelier')).toBeVisible();
    await expect(channelMention(a)).toBeVisible();
    await a.waitForFunction(() => document.title.startsWith('(1) '));
    await bell(a, 1).click();
    const list = popover(a);
    await expect(list).toBeVisible();
    await expect(list.getByRole('listitem')).toHaveCount(1);
    const entry = list.getByRole('listitem').first();
    for (const part of ['bruno', 'dans', 'annonces', "à l'instant", '@alice tu valides la salle B ?', 'Atelier']) await expect(entry).toContainText(part);
    await shot(a, 'popover');
    await expectNoSeriousA11y(a, 'the mentions popover');

    // "Tout marquer comme lu" in the header clears the list, the marks and the title count.
    await list.locator('header').getByRole('button', { name: 'Tout marquer comme lu' }).click();
    await expect(a.getByText('Tout marqué comme lu')).toBeVisible();
    await expect(list.getByText('Aucune mention récente')).toBeVisible();
    await expect(railMention(a, 'Atelier')).toBeHidden();
    await expect(channelMention(a)).toBeHidden();
    await expect(bell(a, 0)).toBeVisible();
    assert.equal(await titleCount(a), null);
    await shot(a, 'popover-empty');
    await a.keyboard.press('Escape');
    await expect(popover(a)).toBeHidden();

    // Choosing an entry opens its message and reads its channel.
    await post(bruno, serverId, annonces, '@alice dernière question');
    await bell(a, 1).click();
    await popover(a).getByRole('listitem').filter({ hasText: 'dernière question' }).getByRole('button').click();
    await a.waitForURL(new RegExp(`/servers/${serverId}/channels/${annonces}\\?highlight=\\d+$`));
    await expect(popover(a)).toBeHidden();
    await expect(row(a, 'dernière question')).toBeVisible();
    await expect(bell(a, 0)).toBeVisible();
    await expect(railMention(a, 'Atelier')).toBeHidden();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('on a phone the popover is a bottom sheet, and its link reads every listed channel', { timeout: 180_000 }, async () => {
  const carla = await signedInPerson(live, 'carla', { viewport: { width: 390, height: 780 } });
  const dora = await signedInPerson(live, 'dora');
  try {
    const { serverId, general } = await community(carla, 'Poche', [dora]);
    const made = await api(carla.page, 'POST', `/servers/${serverId}/channels`, { name: 'idées', type: 'text' });
    assert.equal(made.status, 201, `creating #idées: ${JSON.stringify(made.body)}`);
    await post(dora, serverId, general, '@carla tu passes ce soir ?');
    await post(dora, serverId, String(made.body.id), '@carla une idée pour samedi');
    const p = carla.page;
    await p.goto(`${live.server.url}/friends`);
    await p.getByRole('button', { name: 'Ouvrir la navigation' }).click();
    await bell(p, 2).click();
    const sheet = popover(p);
    await expect(sheet.getByRole('listitem')).toHaveCount(2);
    const box = await sheet.boundingBox();
    assert.ok(box && box.width === 390 && Math.round(box.y + box.height) === 780, `the sheet spans the bottom: ${JSON.stringify(box)}`);
    await shot(p, 'bottom-sheet');
    await expectNoSeriousA11y(p, 'the mentions bottom sheet');

    await sheet.locator('footer').getByRole('button', { name: 'Tout marquer comme lu' }).click();
    await expect(sheet.getByText('Aucune mention récente')).toBeVisible();
    await expect(bell(p, 0)).toBeVisible();
    // The server kept the read markers: its list is empty too.
    assert.deepEqual((await api(p, 'GET', '/user/mentions')).body, []);
  } finally {
    await carla.context.close();
    await dora.context.close();
  }
});
