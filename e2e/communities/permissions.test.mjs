// Roles and channel overwrites, end to end: the owner builds a role in the role editor, gives it
// to a member, hides a channel from it in the overwrite editor, and the member's screens follow
// live; removing the overwrite brings the channel back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { api, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });

const live = serverAndBrowser();

// Bits 38 to 48: the whole "Vocal & Vidéo" group, past 32 bits.
const VOICE = 2 ** 49 - 2 ** 38;

const person = (name) => signedInPerson(live, name);

test('a role hides a channel from its member live, and removing the overwrite brings it back', { timeout: 240_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const made = await api(alice.page, 'POST', '/servers', { name: 'Forge' });
    assert.equal(made.status, 201);
    const serverId = made.body.id;
    const invite = await api(alice.page, 'POST', `/servers/${serverId}/invites`, {});
    assert.equal((await api(bruno.page, 'POST', `/servers/join/${invite.body.code}`)).status, 200);
    const backstage = await api(alice.page, 'POST', `/servers/${serverId}/channels`, { name: 'coulisses', type: 'text' });
    assert.equal(backstage.status, 201);
    const channelId = backstage.body.id;

    // Bruno reads the channel that is about to be hidden from him.
    await bruno.page.goto(`${live.server.url}/servers/${serverId}/channels/${channelId}`);
    await expect(bruno.page.getByRole('heading', { name: 'coulisses' })).toBeVisible();
    const brunoRow = bruno.page.getByRole('button', { name: 'coulisses', exact: true });
    await expect(brunoRow).toBeVisible();

    // Alice makes a role "Voix" with the whole voice group in the role editor.
    const a = alice.page;
    await a.goto(`${live.server.url}/servers/${serverId}`);
    await a.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await a.getByRole('menuitem', { name: 'Paramètres du serveur' }).click();
    const settings = a.getByRole('dialog', { name: 'Paramètres du serveur' });
    await expect(settings).toBeVisible();
    await settings.getByRole('tab', { name: 'Rôles' }).click();
    await expect(settings.getByText('Sélectionne un rôle pour le modifier')).toBeVisible();
    await settings.getByLabel('Nouveau rôle').fill('Voix');
    await settings.getByLabel('Nouveau rôle').press('Enter');
    await expect(settings.getByRole('heading', { name: 'Voix' })).toBeVisible();
    await expect(settings.getByText('0/53 permissions')).toBeVisible();
    await settings.getByRole('tab', { name: 'Permissions' }).click();
    const voice = settings.getByRole('region', { name: /^Vocal & Vidéo/ });
    await voice.getByRole('button', { name: 'Tout' }).click();
    await expect(settings.getByText('11/53 permissions')).toBeVisible();
    await expect(voice.getByText('(11/11)')).toBeVisible();
    await a.screenshot({ path: path.join(SHOTS, 'permissions-role-editor.png') });
    await expectNoSeriousA11y(a, 'the role editor');
    await settings.getByRole('button', { name: 'Sauvegarder' }).click();
    await expect(a.getByText('Rôle sauvegardé')).toBeVisible();
    const roles = await api(a, 'GET', `/servers/${serverId}/roles`);
    const role = roles.body.find((r) => r.name === 'Voix');
    assert.ok(role, 'the role was created');
    assert.equal(role.permissions, VOICE);

    // An administrator's tab: the badge and the dimmed groups.
    await settings
      .getByRole('region', { name: /^Administration/ })
      .getByRole('switch', { name: 'Administrateur' })
      .click();
    await expect(settings.getByText('ADMIN', { exact: true })).toBeVisible();
    await expect(settings.getByText('Permission Administrateur active')).toBeVisible();
    await a.screenshot({ path: path.join(SHOTS, 'permissions-role-editor-admin.png') });
    await expectNoSeriousA11y(a, 'the role editor of an administrator role');
    await a.keyboard.press('Escape');
    await expect(settings).toBeHidden();

    // The role goes to Bruno (the member screens are not part of this editor).
    assert.equal((await api(a, 'PUT', `/servers/${serverId}/members/${bruno.user.id}/roles/${role.id}`)).status, 200);

    // Alice denies "Voir le salon" to the role in the channel's settings.
    await a.getByRole('button', { name: 'coulisses', exact: true }).click({ button: 'right' });
    await a.getByRole('menuitem', { name: 'Paramètres du canal' }).click();
    const channelSettings = a.getByRole('dialog', { name: '#coulisses' });
    await channelSettings.getByRole('tab', { name: 'Permissions' }).click();
    await expect(channelSettings.getByText('Sélectionne un rôle pour modifier ses permissions dans ce canal')).toBeVisible();
    await channelSettings.getByRole('button', { name: 'Ajouter' }).click();
    await channelSettings.getByRole('list', { name: 'Ajouter un rôle' }).getByRole('button', { name: 'Voix' }).click();
    await expect(channelSettings.getByRole('heading', { name: 'Voix' })).toBeVisible();
    await channelSettings.getByRole('radiogroup', { name: 'Voir le salon' }).getByRole('radio', { name: 'Refusé' }).check();
    await a.screenshot({ path: path.join(SHOTS, 'permissions-overwrite-editor.png') });
    await expectNoSeriousA11y(a, 'the overwrite editor');
    await channelSettings.getByRole('button', { name: 'Sauvegarder' }).click();
    await expect(a.getByText('Permissions sauvegardées')).toBeVisible();
    const overwrites = await api(a, 'GET', `/channels/${channelId}/permissions`);
    assert.deepEqual(
      overwrites.body.map((o) => [String(o.target_id), o.target_type, o.allow, o.deny]),
      [[String(role.id), 'role', 0, 2 ** 18]],
    );

    // Bruno loses the channel without a reload, and is taken off it.
    await expect(brunoRow).toBeHidden();
    await bruno.page.waitForURL((u) => !u.pathname.endsWith(`/channels/${channelId}`), { timeout: 15_000 });
    // Nor can he reach it by its address.
    await bruno.page.goto(`${live.server.url}/servers/${serverId}/channels/${channelId}`);
    await bruno.page.waitForURL((u) => !u.pathname.endsWith(`/channels/${channelId}`), { timeout: 15_000 });
    await expect(bruno.page.getByRole('heading', { name: 'coulisses' })).toBeHidden();
    const seen = await api(bruno.page, 'GET', `/servers/${serverId}`);
    assert.equal(seen.status, 200);
    assert.ok(!seen.body.channels.some((c) => String(c.id) === String(channelId)), 'the channel is not listed for the member');

    // Alice removes the overwrite; the channel comes back for Bruno, live.
    await channelSettings.getByRole('button', { name: "Supprimer l'override" }).click();
    await expect(a.getByText('Override supprimé')).toBeVisible();
    await expect(channelSettings.getByText('Sélectionne un rôle pour modifier ses permissions dans ce canal')).toBeVisible();
    await expect(bruno.page.getByRole('button', { name: 'coulisses', exact: true })).toBeVisible({ timeout: 15_000 });
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});
