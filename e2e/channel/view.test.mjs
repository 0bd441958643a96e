// The channel screen against a real server: its header and toggles, the tabs, the panels, the
// notification popover, the split pane, a welcome screen, narrow screens, and sending.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { api, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });
const PHONE = { width: 390, height: 800 };

const live = serverAndBrowser();
let serial = 0;
const person = (prefix, options) => signedInPerson(live, `${prefix}${++serial}`, options);
const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `channel-${name}.png`) });

async function community(owner, name = 'Forge') {
  const made = await api(owner.page, 'POST', '/servers', { name });
  assert.equal(made.status, 201);
  const detail = await api(owner.page, 'GET', `/servers/${made.body.id}`);
  const general = detail.body.channels.find((c) => c.name === 'général');
  return { id: made.body.id, generalId: general.id };
}

async function join(owner, member, serverId) {
  const invite = await api(owner.page, 'POST', `/servers/${serverId}/invites`, {});
  assert.equal((await api(member.page, 'POST', `/servers/join/${invite.body.code}`)).status, 200);
}

test('the header: slow-mode badge, topic, toggles with their pressed state, the members list open by default', async () => {
  const alice = await person('alice');
  try {
    const { id, generalId } = await community(alice);
    const patched = await api(alice.page, 'PATCH', `/servers/${id}/channels/${generalId}`, { slowmode_delay: 90, topic: 'Parlons de tout' });
    assert.equal(patched.status, 200);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    await expect(page.getByRole('heading', { level: 1, name: 'général' })).toBeVisible();
    await expect(page.getByTitle('Mode lent: 90s')).toHaveText('1.5m');
    await expect(page.getByText('Parlons de tout')).toBeVisible();
    assert.equal(await page.title(), '#général — Forge | Lumenwick');
    assert.equal(await page.evaluate((s) => localStorage.getItem(`lw_last_channel:${s}`), id), generalId);

    const members = page.getByRole('button', { name: 'Liste des membres' });
    assert.equal(await members.getAttribute('aria-pressed'), 'true');
    const panel = page.getByRole('complementary', { name: 'Liste des membres' });
    await expect(panel.getByRole('button', { name: `${alice.name} — En ligne (propriétaire)` })).toBeVisible();
    await expect(panel.getByRole('region', { name: 'En ligne — 1' })).toBeVisible();
    await expectNoSeriousA11y(page, 'the channel view with its members');
    await shot(page, 'members-1280');

    // Pins replace the members; Escape closes them and the members come back.
    const pins = page.getByRole('button', { name: 'Messages épinglés' });
    await pins.click();
    assert.equal(await pins.getAttribute('aria-pressed'), 'true');
    const pinned = page.getByRole('complementary', { name: 'Messages épinglés — #général' });
    await expect(pinned.getByText('Aucun message épinglé')).toBeVisible();
    await expect(pinned.getByText('#général · 0 épinglé(s)')).toBeVisible();
    assert.equal(await panel.count(), 0);
    await expectNoSeriousA11y(page, 'the pinned messages panel');
    await page.keyboard.press('Escape');
    await expect(pinned).toBeHidden();
    assert.equal(await pins.getAttribute('aria-pressed'), 'false');
    await expect(panel).toBeVisible();

    // Ctrl+F's event toggles search, which closes pins.
    await pins.click();
    await page.evaluate(() => window.dispatchEvent(new Event('lumenwick:toggle-search')));
    assert.equal(await page.getByRole('button', { name: 'Rechercher (Ctrl+F)' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await pins.getAttribute('aria-pressed'), 'false');
    await page.getByRole('button', { name: 'Fermer le panneau' }).click();
    await expect(panel).toBeVisible();

    await members.click();
    await expect(panel).toBeHidden();
  } finally {
    await alice.context.close();
  }
});

test('the tabs remember their choice for the window, by arrow keys too', async () => {
  const alice = await person('alice');
  try {
    const { id, generalId } = await community(alice);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    const tabs = page.getByRole('tablist', { name: 'Vue du canal' });
    await tabs.getByRole('tab', { name: 'Messages' }).focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await tabs.getByRole('tab', { name: 'Tâches' }).getAttribute('aria-selected'), 'true');
    assert.equal(await page.evaluate((c) => sessionStorage.getItem(`lw_tab:${c}`), generalId), 'Tâches');
    assert.equal(await page.getByRole('textbox', { name: /Message dans #général/ }).count(), 0);
    await page.reload();
    await expect(page.getByRole('tab', { name: 'Tâches', selected: true })).toBeVisible();
    await page.getByRole('tab', { name: 'Tâches' }).focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getByRole('tab', { name: 'Messages' }).getAttribute('aria-selected'), 'true');
  } finally {
    await alice.context.close();
  }
});

test('the notification popover saves a level and the mute, and shows them when opened again', async () => {
  const alice = await person('alice');
  try {
    const { id, generalId } = await community(alice);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    const bell = page.getByRole('button', { name: 'Notifications', exact: true });
    await bell.click();
    const popover = page.getByRole('dialog', { name: 'Paramètres de notifications' });
    assert.equal(await popover.getByRole('radio', { name: /Par défaut du serveur/ }).isChecked(), true);
    await expectNoSeriousA11y(page, 'the notification popover');
    await popover.getByRole('radio', { name: /Mentions seulement/ }).check();
    await popover.getByRole('checkbox', { name: /Mettre en sourdine/ }).check();
    await popover.getByRole('button', { name: 'Appliquer' }).click();
    await expect(page.getByText('Préférences sauvegardées')).toBeVisible();
    await expect(popover).toBeHidden();
    const saved = await api(page, 'GET', '/user/channel-notif');
    assert.deepEqual(
      saved.body.filter((r) => r.channel_id === generalId).map((r) => [r.level, r.muted]),
      [['mentions', true]],
    );
    await page.reload();
    await bell.click();
    assert.equal(await popover.getByRole('radio', { name: /Mentions seulement/ }).isChecked(), true);
    assert.equal(await popover.getByRole('checkbox', { name: /Mettre en sourdine/ }).isChecked(), true);
    // A press outside closes it.
    await page.getByRole('heading', { level: 1, name: 'général' }).click();
    await expect(popover).toBeHidden();
  } finally {
    await alice.context.close();
  }
});

test('a server with only a voice channel shows its welcome, without a button for that channel', async () => {
  const alice = await person('alice');
  try {
    const { id, generalId } = await community(alice, 'Atelier Sonore');
    assert.equal((await api(alice.page, 'POST', `/servers/${id}/channels`, { name: 'salon', type: 'voice' })).status, 201);
    assert.equal((await api(alice.page, 'DELETE', `/servers/${id}/channels/${generalId}`)).status, 200);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}`);
    await expect(page.getByRole('heading', { name: 'Bienvenue sur Atelier Sonore !' })).toBeVisible();
    await expect(page.getByText('Voici le serveur Atelier Sonore. Commence par choisir un canal et rejoindre la conversation !')).toBeVisible();
    await expect(page.getByText('1 membre', { exact: true })).toBeVisible();
    assert.equal(await page.getByRole('button', { name: /^Rejoindre #/ }).count(), 0);
    await expectNoSeriousA11y(page, 'the welcome screen');
    await shot(page, 'welcome-1280');
  } finally {
    await alice.context.close();
  }
});

test('the split pane shows another channel with its own header, swaps with the main pane and closes', async () => {
  const alice = await person('alice');
  try {
    const { id, generalId } = await community(alice);
    const other = await api(alice.page, 'POST', `/servers/${id}/channels`, { name: 'annexe', type: 'text' });
    assert.equal(other.status, 201);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    await page.getByRole('button', { name: 'Ouvrir en split (Ctrl+Shift+S pour fermer)' }).click();
    const split = page.getByRole('region', { name: 'Panneau split' });
    await expect(split.getByText('Split', { exact: true })).toBeVisible();
    // The same channel in both panes: nothing to swap.
    assert.equal(await split.getByRole('button', { name: 'Échanger avec le panneau principal' }).count(), 0);
    await page.goto(`${live.server.url}/servers/${id}/channels/${other.body.id}`);
    await expect(split.getByRole('heading', { level: 1, name: 'général' })).toBeVisible();
    assert.equal(await page.title(), '#annexe — Forge | Lumenwick');
    await expectNoSeriousA11y(page, 'the split pane');
    await shot(page, 'split-1280');
    await split.getByRole('button', { name: 'Échanger avec le panneau principal' }).click();
    await page.waitForURL(new RegExp(`/channels/${generalId}$`));
    await expect(split.getByRole('heading', { level: 1, name: 'annexe' })).toBeVisible();
    await split.getByRole('button', { name: 'Fermer le split (Ctrl+Shift+S)' }).click();
    await expect(split).toBeHidden();
  } finally {
    await alice.context.close();
  }
});

test('on a phone the header opens the channel list, and the members list starts closed', async () => {
  const alice = await person('alice', { viewport: PHONE });
  try {
    const { id, generalId } = await community(alice);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    await expect(page.getByRole('heading', { level: 1, name: 'général' })).toBeVisible();
    assert.equal(await page.getByRole('complementary', { name: 'Liste des membres' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: /Exporter la conversation/ }).count(), 0);
    await expectNoSeriousA11y(page, 'the channel view at 390 px');
    await shot(page, 'phone');
    await page.getByRole('button', { name: 'Liste des membres' }).click();
    await expect(page.getByRole('complementary', { name: 'Liste des membres' })).toBeVisible();
    await page.getByRole('button', { name: 'Fermer le panneau' }).click();
    const open = page.getByRole('button', { name: 'Ouvrir la liste des canaux' });
    await open.click();
    assert.equal(await open.getAttribute('aria-expanded'), 'true');
  } finally {
    await alice.context.close();
  }
});

test('a member sends a message, sees it, exports the channel; an announcement channel refuses the composer to a member', async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id, generalId } = await community(alice);
    await join(alice, bruno, id);
    const { page } = bruno;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    const box = page.getByRole('textbox', { name: /Message dans #général/ });
    await box.fill('Bonjour tout le monde');
    await box.press('Enter');
    await expect(page.getByText('Bonjour tout le monde')).toBeVisible();

    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Exporter la conversation #général en fichier texte' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^lumenwick-général-\d{4}-\d{2}-\d{2}\.txt$/);
    const text = readFileSync(await file.path(), 'utf8').split('\n');
    assert.equal(text[0], '# Conversation — #général');
    assert.equal(text[2], '# 1 message(s)');
    assert.match(text[4], new RegExp(`^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\\] ${bruno.name}: Bonjour tout le monde$`));
    await expect(page.getByText('1 messages exportés')).toBeVisible();

    const news = await api(alice.page, 'POST', `/servers/${id}/channels`, { name: 'annonces', type: 'announcement' });
    assert.equal(news.status, 201);
    await page.goto(`${live.server.url}/servers/${id}/channels/${news.body.id}`);
    await expect(page.getByText("Seuls les modérateurs peuvent publier dans ce canal d'annonces.")).toBeVisible();
    assert.equal(await page.getByRole('textbox', { name: /Message dans/ }).count(), 0);
    await expectNoSeriousA11y(page, 'an announcement channel for a member');
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('slow mode refuses a second message: countdown, banner, placeholder, and the text back in the composer', async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id, generalId } = await community(alice);
    await join(alice, bruno, id);
    assert.equal((await api(alice.page, 'PATCH', `/servers/${id}/channels/${generalId}`, { slowmode_delay: 120 })).status, 200);
    const { page } = bruno;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    const box = page.getByRole('textbox', { name: /Message dans #général/ });
    await box.fill('premier');
    await box.press('Enter');
    await expect(page.getByText('premier', { exact: true })).toBeVisible();
    await box.fill('second');
    await box.press('Enter');
    await expect(page.getByText(/^Mode lent — attendez \d+s avant d'envoyer$/)).toBeVisible();
    await expect(page.getByText(/^Mode lent — attendez encore \d+s avant d'envoyer$/)).toBeVisible();
    await expect(page.getByRole('textbox', { name: /^Attendez \d+s \(mode lent\)\.\.\.$/ })).toBeVisible();
    assert.equal(await page.getByRole('textbox', { name: /mode lent/ }).inputValue(), 'second');
    await expectNoSeriousA11y(page, 'a slow-mode countdown');
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('a timeout silences the composer until lifted, and a purge empties the channel with its toast', async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id, generalId } = await community(alice);
    await join(alice, bruno, id);
    const sent = await api(alice.page, 'POST', `/servers/${id}/channels/${generalId}/messages`, { content: 'à effacer', reply_to: null, expires_at_seconds: null, has_attachments: false });
    assert.equal(sent.status, 201);
    const { page } = bruno;
    await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
    await expect(page.getByText('à effacer')).toBeVisible();

    const timedOut = await api(alice.page, 'POST', `/servers/${id}/members/${bruno.user.id}/timeout`, { duration_seconds: 600, reason: 'calme' });
    assert.equal(timedOut.status, 200);
    await expect(page.getByText(/^Vous êtes en sourdine jusqu'à \d{2}:\d{2}$/)).toBeVisible();
    await expect(page.getByRole('textbox', { name: 'Vous êtes en sourdine' })).toBeVisible();
    assert.equal((await api(alice.page, 'DELETE', `/servers/${id}/members/${bruno.user.id}/timeout`)).status, 200);
    await expect(page.getByRole('textbox', { name: 'Message dans #général' })).toBeVisible();
    assert.equal(await page.getByText(/^Vous êtes en sourdine jusqu'à/).count(), 0);

    const purged = await api(alice.page, 'POST', `/channels/${generalId}/purge`, { limit: 100 });
    assert.equal(purged.status, 200);
    await expect(page.getByText('1 message supprimé', { exact: true })).toBeVisible();
    await expect(page.getByText('à effacer')).toBeHidden();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});
