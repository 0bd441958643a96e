// The channel sidebar, its menus and dialogs, and the user panel: by mouse and by keyboard, for
// an owner and for a member without rights, against a real server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { skipIntroduction } from '../lib/introduction.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';
import { registerInPage, api, signedInPerson } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { expect } from '../auth/expect.mjs';
import { apiFromPage, freshAccount, openWorld, register } from '../auth/harness.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'build', 'e2e-shots');
mkdirSync(SHOTS, { recursive: true });

const live = serverAndBrowser();
let serial = 0;

/** A person signed in through the page's own origin, in a context of their own. */
function person(prefix, options) {
  return signedInPerson(live, `${prefix}${++serial}`, options);
}

/** A server owned by `owner`, joined by each of `members` through an invitation. */
async function community(owner, members = [], name = 'Forge') {
  const made = await api(owner.page, 'POST', '/servers', { name });
  assert.equal(made.status, 201);
  const id = made.body.id;
  if (members.length) {
    const invite = await api(owner.page, 'POST', `/servers/${id}/invites`, {});
    assert.equal(invite.status, 201);
    for (const m of members) assert.equal((await api(m.page, 'POST', `/servers/join/${invite.body.code}`)).status, 200);
  }
  const detail = await api(owner.page, 'GET', `/servers/${id}`);
  const general = detail.body.channels.find((c) => c.name === 'général');
  assert.ok(general, 'a new server has its "général" channel');
  return { id, generalId: general.id };
}

const focusedName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el?.getAttribute('aria-label') ?? el?.textContent?.trim() ?? '';
  });

async function expectFocusedName(page, name) {
  const deadline = Date.now() + 5_000;
  let got;
  do {
    got = await focusedName(page);
    if (got === name) return;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < deadline);
  assert.equal(got, name, 'focused element');
}

test('the server menu and the status picker are closed by the buttons that opened them', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  try {
    const { id } = await community(alice);
    await alice.page.goto(`${live.server.url}/servers/${id}`);
    await expect(alice.page.getByRole('button', { name: 'général', exact: true })).toBeVisible();
    await expectNoSeriousA11y(alice.page, 'the layout with the channel sidebar');

    await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    const menu = alice.page.getByRole('menu', { name: 'Menu serveur' });
    await expect(menu).toBeVisible();
    await expectNoSeriousA11y(alice.page, 'the server menu');
    await alice.page.screenshot({ path: path.join(SHOTS, 'sidebar-server-menu.png') });
    await alice.page.getByRole('button', { name: 'Fermer le menu serveur' }).click();
    await expect(menu).toBeHidden();
    await expect(alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' })).toBeVisible();

    // The user panel's own button: the open members list names alice too.
    const me = alice.page.getByRole('navigation', { name: 'Navigation principale' }).getByRole('button', { name: new RegExp(alice.name) });
    await me.click();
    const picker = alice.page.getByRole('dialog', { name: 'Statut et profil rapide' });
    await expect(picker).toBeVisible();
    await expectNoSeriousA11y(alice.page, 'the status picker');
    await alice.page.screenshot({ path: path.join(SHOTS, 'sidebar-status-picker.png') });
    await me.click();
    await expect(picker).toBeHidden();

    // And a press anywhere else still closes them.
    await me.click();
    await expect(picker).toBeVisible();
    await alice.page.getByRole('button', { name: 'général', exact: true }).click();
    await expect(picker).toBeHidden();

    // The other dialogs these screens open.
    const dialogs = [
      [() => alice.page.getByRole('button', { name: 'Créer un serveur' }).click(), 'Créer un serveur'],
      [() => alice.page.getByRole('button', { name: 'Créer depuis un template' }).click(), 'Créer depuis un template'],
      [
        async () => {
          await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
          await alice.page.getByRole('menuitem', { name: 'Inviter des personnes' }).click();
        },
        'Inviter des personnes',
      ],
    ];
    for (const [open, title] of dialogs) {
      await open();
      const dialog = alice.page.getByRole('dialog', { name: title });
      await expect(dialog).toBeVisible();
      await expectNoSeriousA11y(alice.page, `the dialog "${title}"`);
      await alice.page.keyboard.press('Escape');
      await expect(dialog).toBeHidden();
    }
  } finally {
    await alice.context.close();
  }
});

test('a member without channel rights is offered "Créer un canal" and is told the server’s refusal', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id } = await community(alice, [bruno]);
    await bruno.page.goto(`${live.server.url}/servers/${id}`);
    await bruno.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await expect(bruno.page.getByRole('menuitem', { name: 'Créer un canal' })).toBeVisible();
    assert.equal(await bruno.page.getByRole('menuitem', { name: 'Créer une catégorie' }).count(), 0);
    assert.equal(await bruno.page.getByRole('menuitem', { name: 'Panel Admin' }).count(), 0);
    await bruno.page.getByRole('menuitem', { name: 'Créer un canal' }).click();
    const dialog = bruno.page.getByRole('dialog', { name: 'Créer un canal' });
    await expect(dialog).toBeVisible();
    await expectNoSeriousA11y(bruno.page, 'the create-channel dialog');
    await bruno.page.getByPlaceholder('Nouveau canal 🎮').fill('à-moi');
    const answer = bruno.page.waitForResponse((r) => r.url().endsWith(`/api/servers/${id}/channels`) && r.request().method() === 'POST');
    await dialog.getByRole('button', { name: 'Créer', exact: true }).click();
    const refused = await answer;
    assert.equal(refused.status(), 403);
    const { error } = await refused.json();
    await expect(bruno.page.getByText(error, { exact: true })).toBeVisible();
    await expect(dialog).toBeVisible();
    await bruno.page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();

    // The section's own button is offered too.
    await bruno.page.getByRole('button', { name: 'Créer un canal dans Texte' }).click();
    await expect(bruno.page.getByRole('dialog', { name: 'Créer un canal' })).toBeVisible();
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('"Créer une catégorie" makes a category that channels can be put in', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  try {
    const { id } = await community(alice);
    await alice.page.goto(`${live.server.url}/servers/${id}`);
    await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await alice.page.getByRole('menuitem', { name: 'Créer une catégorie' }).click();
    const dialog = alice.page.getByRole('dialog', { name: 'Créer une catégorie' });
    await expect(dialog).toBeVisible();
    await expectNoSeriousA11y(alice.page, 'the create-category dialog');
    await expect(dialog.getByRole('button', { name: 'Créer', exact: true })).toBeDisabled();
    await dialog.getByLabel('Nom de la catégorie').fill('  Projets  ');
    await dialog.getByLabel('Nom de la catégorie').press('Enter');
    await expect(alice.page.getByText('Catégorie Projets créée !')).toBeVisible();
    await expect(dialog).toBeHidden();
    const cats = await api(alice.page, 'GET', `/servers/${id}/categories`);
    assert.deepEqual(
      cats.body.map((c) => c.name),
      ['Projets'],
    );

    // Without a reload, the new category is offered to a channel, and shows once it holds one.
    await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await alice.page.getByRole('menuitem', { name: 'Créer un canal' }).click();
    await alice.page.getByPlaceholder('Nouveau canal 🎮').fill('plans');
    await alice.page.getByRole('combobox').selectOption({ label: 'Projets' });
    await expect(alice.page.getByText('Dans : Projets')).toBeVisible();
    await alice.page.getByRole('button', { name: 'Créer', exact: true }).click();
    await expect(alice.page.getByText('Canal #plans créé !')).toBeVisible();
    await expect(alice.page.getByRole('button', { name: 'PROJETS', exact: true })).toBeVisible();
    await expect(alice.page.getByRole('button', { name: 'plans', exact: true })).toBeVisible();
  } finally {
    await alice.context.close();
  }
});

test('a refused category keeps its dialog open and shows the server’s text', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  try {
    const { id } = await community(alice);
    // The server holds at most 200 categories: fill them, then ask for one more on screen.
    const made = await alice.page.evaluate(async (sid) => {
      let ok = 0;
      for (let i = 0; i < 200; i++) {
        const r = await fetch(`/api/servers/${sid}/categories`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ name: `c${i}` }),
        });
        if (r.status === 201) ok++;
      }
      return ok;
    }, id);
    assert.equal(made, 200);
    await alice.page.goto(`${live.server.url}/servers/${id}`);
    await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await alice.page.getByRole('menuitem', { name: 'Créer une catégorie' }).click();
    const dialog = alice.page.getByRole('dialog', { name: 'Créer une catégorie' });
    await dialog.getByLabel('Nom de la catégorie').fill('De trop');
    const answer = alice.page.waitForResponse((r) => r.url().endsWith(`/api/servers/${id}/categories`) && r.request().method() === 'POST');
    await dialog.getByRole('button', { name: 'Créer', exact: true }).click();
    const refused = await answer;
    assert.equal(refused.status(), 400);
    await expect(alice.page.getByText((await refused.json()).error, { exact: true })).toBeVisible();
    await expect(dialog).toBeVisible();
    await expect(dialog.getByLabel('Nom de la catégorie')).toHaveValue('De trop');
  } finally {
    await alice.context.close();
  }
});

test('"Copier le lien" in a browser gives the page’s own address, which is the service', { timeout: 120_000 }, async () => {
  const alice = await person('alice', { clipboard: true });
  try {
    const { id, generalId } = await community(alice);
    await alice.page.goto(`${live.server.url}/servers/${id}`);
    await alice.page.getByRole('button', { name: 'général', exact: true }).click({ button: 'right' });
    await expectNoSeriousA11y(alice.page, 'the channel context menu');
    await alice.page.getByRole('menuitem', { name: 'Copier le lien' }).click();
    await expect(alice.page.getByText('Lien copié')).toBeVisible();
    assert.equal(await alice.page.evaluate(() => navigator.clipboard.readText()), `${live.server.url}/servers/${id}/channels/${generalId}`);
  } finally {
    await alice.context.close();
  }
});

test('"Copier le lien" in the desktop program gives the service’s address, not the program’s own', { timeout: 120_000 }, async () => {
  const world = await openWorld('desktop');
  try {
    assert.notEqual(world.pageOrigin, world.server.url);
    const { page, context } = await world.newPage();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: world.pageOrigin });
    await register(page, world, freshAccount());
    // Signed in from here on, whether or not the e-mail check is offered first.
    await page.waitForURL((u) => ['/friends', '/verify-email'].includes(u.pathname));
    const made = await apiFromPage(page, 'POST', '/servers', { name: 'Bureau' });
    assert.equal(made.status, 201);
    const detail = await apiFromPage(page, 'GET', `/servers/${made.data.id}`);
    const general = detail.data.channels.find((c) => c.name === 'général');
    await page.goto(world.url(`/servers/${made.data.id}/channels/${general.id}`));
    await page.getByRole('button', { name: 'général', exact: true }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Copier le lien' }).click();
    await expect(page.getByText('Lien copié')).toBeVisible();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${world.server.url}/servers/${made.data.id}/channels/${general.id}`);
  } finally {
    await world.close();
  }
});

test('the focus-mode button sends `enabled`, shows the bell-off icon and says what it did', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  try {
    await alice.page.goto(`${live.server.url}/friends`);
    const off = alice.page.getByRole('button', { name: 'Activer mode focus (muet notifications)' });
    await expect(off).toBeVisible();
    assert.equal(await off.locator('svg.lucide-bell-off').count(), 1, 'the bell-off icon');
    const sent = alice.page.waitForRequest((r) => r.url().endsWith('/api/user/focus-mode'));
    await off.click();
    assert.deepEqual((await sent).postDataJSON(), { enabled: true });
    await expect(alice.page.getByText('Mode focus activé 🔕')).toBeVisible();
    const on = alice.page.getByRole('button', { name: 'Mode focus actif — cliquer pour désactiver' });
    await expect(on).toBeVisible();

    // Kept by the server: a reload shows it on.
    await alice.page.reload();
    await on.click();
    await expect(alice.page.getByText('Mode focus désactivé 🔔')).toBeVisible();
    await expect(off).toBeVisible();
  } finally {
    await alice.context.close();
  }
});

test('the focus-mode button shows the server’s refusal and keeps its state', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  try {
    await alice.page.goto(`${live.server.url}/friends`);
    await alice.page.route('**/api/user/focus-mode', (route) =>
      route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ error: 'Service indisponible' }) }),
    );
    await alice.page.getByRole('button', { name: 'Activer mode focus (muet notifications)' }).click();
    await expect(alice.page.getByText('Service indisponible', { exact: true })).toBeVisible();
    await alice.page.route('**/api/user/focus-mode', (route) => route.fulfill({ status: 500, body: '' }));
    await alice.page.getByRole('button', { name: 'Activer mode focus (muet notifications)' }).click();
    await expect(alice.page.getByText('Erreur', { exact: true })).toBeVisible();
    await expect(alice.page.getByRole('button', { name: 'Activer mode focus (muet notifications)' })).toBeVisible();
  } finally {
    await alice.context.close();
  }
});

test('an open dialog keeps what is typed and the caret while another member renames the server', { timeout: 120_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id } = await community(alice, [bruno]);
    await bruno.page.goto(`${live.server.url}/servers/${id}`);
    await bruno.page.getByRole('button', { name: 'général', exact: true }).click({ button: 'right' });
    await bruno.page.getByRole('menuitem', { name: 'Paramètres du canal' }).click();
    const dialog = bruno.page.getByRole('dialog', { name: '#général' });
    await expect(dialog).toBeVisible();
    await expectNoSeriousA11y(bruno.page, 'the channel settings dialog');
    const topic = dialog.getByPlaceholder('Décrivez ce canal...');
    await topic.click();
    await bruno.page.keyboard.type('Sujet en ');

    // Alice renames the server through her own screens; Bruno's page hears of it live.
    await alice.page.goto(`${live.server.url}/servers/${id}`);
    await alice.page.getByRole('button', { name: 'Ouvrir le menu serveur' }).click();
    await alice.page.getByRole('menuitem', { name: 'Paramètres du serveur' }).click();
    await expect(alice.page.getByRole('dialog', { name: 'Paramètres du serveur' })).toBeVisible();
    await expectNoSeriousA11y(alice.page, 'the server settings dialog');
    await alice.page.getByLabel('Nom du serveur').fill('Forge Nord');
    await alice.page.getByRole('button', { name: 'Enregistrer', exact: true }).click();
    await expect(bruno.page.getByRole('button', { name: 'Forge Nord', exact: true })).toBeVisible({ timeout: 15_000 });

    await expect(topic).toBeFocused();
    await bruno.page.keyboard.type('cours');
    await expect(topic).toHaveValue('Sujet en cours');
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('menus and dialogs by keyboard: context-menu keys, arrows, Escape, a kept focus', { timeout: 180_000 }, async () => {
  const alice = await person('alice');
  try {
    const { id } = await community(alice);
    const { page } = alice;
    await page.goto(`${live.server.url}/servers/${id}`);

    // A channel row: Shift+F10 opens its menu on the first entry; arrows move, Escape closes.
    const row = page.getByRole('button', { name: 'général', exact: true });
    await row.focus();
    await page.keyboard.press('Shift+F10');
    await expect(page.getByRole('menu', { name: 'Canal général' })).toBeVisible();
    await expectFocusedName(page, 'Marquer comme lu');
    await expectNoSeriousA11y(page, 'the channel context menu opened from the keyboard');
    await page.keyboard.press('ArrowDown');
    await expectFocusedName(page, 'Désactiver les notifications');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await expectFocusedName(page, 'Supprimer le canal');
    await page.keyboard.press('Home');
    await expectFocusedName(page, 'Marquer comme lu');
    await page.keyboard.press('End');
    await expectFocusedName(page, 'Supprimer le canal');
    await page.keyboard.press('Escape');
    await expect(page.getByRole('menu')).toBeHidden();
    await expect(row).toBeFocused();

    // The context-menu key on a section heading.
    const section = page.getByRole('button', { name: 'TEXTE', exact: true });
    await section.focus();
    await page.keyboard.press('ContextMenu');
    await expect(page.getByRole('menu', { name: 'Section Texte' })).toBeVisible();
    await expectFocusedName(page, 'Créer un canal');
    await page.keyboard.press('Escape');
    await expect(section).toBeFocused();

    // The server's icon in the rail.
    const icon = page.getByRole('button', { name: 'Forge', exact: true });
    await icon.focus();
    await page.keyboard.press('Shift+F10');
    await expect(page.getByRole('menu', { name: 'Serveur Forge' })).toBeVisible();
    await expectFocusedName(page, 'Paramètres du serveur');
    await expectNoSeriousA11y(page, 'the server context menu of the rail');
    await page.keyboard.press('Escape');
    await expect(icon).toBeFocused();

    // The server menu by keyboard, into a dialog that keeps Tab inside and gives the focus back.
    const header = page.getByRole('button', { name: 'Ouvrir le menu serveur' });
    await header.focus();
    await page.keyboard.press('Enter');
    await expectFocusedName(page, 'Inviter des personnes');
    await page.keyboard.press('ArrowDown');
    await expectFocusedName(page, 'Créer un canal');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Créer un canal' });
    await expect(dialog).toBeVisible();
    await expect(page.getByPlaceholder('Nouveau canal 🎮')).toBeFocused();
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), `Tab ${i + 1} stays in the dialog`);
    }
    await page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();
    await expect(page.getByRole('button', { name: 'Ouvrir le menu serveur' })).toBeFocused();

    // A confirmation over a menu: Escape answers "no" and the focus goes back to the row.
    await row.focus();
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    const confirm = page.getByRole('alertdialog');
    await expect(confirm).toBeVisible();
    await expectFocusedName(page, 'Annuler');
    await expectNoSeriousA11y(page, 'the confirmation dialog');
    await page.keyboard.press('Escape');
    await expect(confirm).toBeHidden();
    await expect(row).toBeFocused();
    await expect(row).toBeVisible();
  } finally {
    await alice.context.close();
  }
});

test('the user panel at 1280 px shows a 12-character name and its status in full', { timeout: 120_000 }, async () => {
  const context = await live.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  try {
    await skipIntroduction(page);
    await page.goto(`${live.server.url}/login`);
    const name = `mathilde${String(++serial).padStart(4, '0')}`;
    assert.equal(name.length, 12);
    assert.equal((await registerInPage(page, name)).status, 201);
    await page.goto(`${live.server.url}/friends`);
    await page.getByRole('button', { name: new RegExp(name) }).click();
    await page.getByRole('radio', { name: 'En ligne', exact: true }).click();
    await page.keyboard.press('Escape');
    const shown = page.getByTestId('signed-in-user');
    const status = page.getByTestId('signed-in-status');
    await expect(shown).toHaveText(name);
    await expect(status).toHaveText('En ligne');
    for (const el of [shown, status]) {
      const { scroll, client } = await el.evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
      assert.ok(scroll <= client, `${await el.textContent()} is cut: ${scroll} > ${client}`);
    }
    await page.getByRole('button', { name: new RegExp(name) }).screenshot({ path: path.join(SHOTS, 'sidebar-user-panel-1280.png') });
  } finally {
    await context.close();
  }
});

test('a forum’s tags are listed, added and removed, and a refusal puts the chips back', { timeout: 180_000 }, async () => {
  const alice = await person('alice');
  const bruno = await person('bruno');
  try {
    const { id } = await community(alice, [bruno]);
    const forum = await api(alice.page, 'POST', `/servers/${id}/channels`, { name: 'idées', type: 'forum' });
    assert.equal(forum.status, 201);
    const tagsUrl = `/channels/${forum.body.id}/tags`;
    for (const name of ['bug', 'question']) assert.equal((await api(alice.page, 'POST', tagsUrl, { name })).status, 201);

    const openSettings = async (page) => {
      await page.goto(`${live.server.url}/servers/${id}`);
      // The row's own settings button shows on hover.
      await page.getByRole('button', { name: 'idées', exact: true }).hover();
      await page.getByRole('button', { name: 'Paramètres du canal idées' }).click();
      const dialog = page.getByRole('dialog', { name: '#idées' });
      await expect(dialog).toBeVisible();
      return dialog;
    };
    const chips = (dialog) =>
      dialog.getByRole('button', { name: /^Retirer le tag / }).evaluateAll((bs) => bs.map((b) => b.getAttribute('aria-label').slice('Retirer le tag '.length)));
    const chipsAre = async (dialog, expected) => {
      const deadline = Date.now() + 10_000;
      let got;
      do {
        got = await chips(dialog);
        if (JSON.stringify(got) === JSON.stringify(expected)) return;
        await new Promise((r) => setTimeout(r, 100));
      } while (Date.now() < deadline);
      assert.deepEqual(got, expected);
    };

    // The owner sees the forum's tags, adds one and removes one.
    const dialog = await openSettings(alice.page);
    await chipsAre(dialog, ['bug', 'question']);
    await expectNoSeriousA11y(alice.page, 'the forum settings dialog');
    await dialog.getByLabel('Nouveau tag').fill('  idée  ');
    await dialog.getByLabel('Nouveau tag').press('Enter');
    await chipsAre(dialog, ['bug', 'question', 'idée']);
    await dialog.getByRole('button', { name: 'Retirer le tag bug' }).click();
    await chipsAre(dialog, ['question', 'idée']);
    const deadline = Date.now() + 10_000;
    let stored;
    do {
      stored = (await api(alice.page, 'GET', tagsUrl)).body;
    } while (JSON.stringify(stored) !== JSON.stringify(['question', 'idée']) && Date.now() < deadline);
    assert.deepEqual(stored, ['question', 'idée']);

    // A member may look but not change: each refusal shows the server's text and undoes the chip.
    const theirs = await openSettings(bruno.page);
    await chipsAre(theirs, ['question', 'idée']);
    await theirs.getByLabel('Nouveau tag').fill('moi');
    const added = bruno.page.waitForResponse((r) => r.url().endsWith(`/api${tagsUrl}`) && r.request().method() === 'POST');
    await theirs.getByLabel('Nouveau tag').press('Enter');
    const addRefused = await added;
    assert.equal(addRefused.status(), 403);
    const { error } = await addRefused.json();
    await expect(bruno.page.getByText(error, { exact: true })).toBeVisible();
    await chipsAre(theirs, ['question', 'idée']);
    const removed = bruno.page.waitForResponse((r) => r.url().includes(`/api${tagsUrl}/`) && r.request().method() === 'DELETE');
    await theirs.getByRole('button', { name: 'Retirer le tag question' }).click();
    assert.equal((await removed).status(), 403);
    await chipsAre(theirs, ['question', 'idée']);
    assert.deepEqual((await api(alice.page, 'GET', tagsUrl)).body, ['question', 'idée']);
  } finally {
    await alice.context.close();
    await bruno.context.close();
  }
});

test('both resize handles answer a drag from their middle, keep the result and reset on double-click', { timeout: 120_000 }, async () => {
  const owner = await person('resize');
  const { page } = owner;
  const { id, generalId } = await community(owner);
  await page.goto(`${live.server.url}/servers/${id}/channels/${generalId}`);
  await page.getByRole('heading', { name: 'général' }).first().waitFor();
  await page.keyboard.press('Control+Shift+S');
  await page.getByRole('region', { name: 'Panneau split' }).waitFor();

  // What a person grabs is the handle's middle: nothing laid over it may take the pointer there.
  const dragFromMiddle = async (name, dx) => {
    const handle = page.getByRole('separator', { name });
    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const hit = await page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.getAttribute('aria-label') ?? '', [x, y]);
    assert.match(hit, name, 'the handle is what lies under the pointer at its middle');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 5 });
    await page.mouse.up();
    return handle;
  };
  const stored = (key) => page.evaluate((k) => localStorage.getItem(k), key);

  const side = await dragFromMiddle(/barre latérale/, 70);
  await page.waitForFunction(() => localStorage.getItem('lw_sidebar_width') === '370');
  const split = await dragFromMiddle(/panneau split/, -150);
  await page.waitForFunction(() => Number(localStorage.getItem('lw_split_ratio')) > 0.5);
  const ratio = await stored('lw_split_ratio');

  await page.reload();
  await page.getByRole('region', { name: 'Panneau split' }).waitFor();
  const nav = await page.getByRole('separator', { name: /barre latérale/ }).boundingBox();
  assert.ok(Math.abs(nav.x + nav.width - (72 + 370)) <= 2, `the sidebar keeps its width after a reload (handle at ${nav.x})`);
  assert.equal(await stored('lw_split_ratio'), ratio);
  await expectNoSeriousA11y(page, 'layout with the split pane');

  await side.dblclick();
  await page.waitForFunction(() => localStorage.getItem('lw_sidebar_width') === '300');
  await split.dblclick();
  await page.waitForFunction(() => localStorage.getItem('lw_split_ratio') === '0.5');
  await owner.context.close();
});
