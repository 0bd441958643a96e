import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { ApiClient } from '@/foundation/http/client';
import { ConfirmDialogHost } from '@/foundation/ui/confirmDialog';
import { OverwriteEditor } from './OverwriteEditor';
import { RoleEditor } from './RoleEditor';

// A small in-memory server behind the HTTP client: roles, their members and one channel's
// overwrites, answering the calls the editors make and recording their bodies.
export interface FakeRole {
  id: string;
  name: string;
  color: number;
  permissions: number;
  position: number;
  hoisted: boolean;
  mentionable: boolean;
  is_everyone: boolean;
}

export interface FakeOverwrite {
  target_id: string;
  target_type: 'role' | 'member';
  allow: number;
  deny: number;
}

export function refusal(status: number, error?: string) {
  return Object.assign(new Error('refused'), { response: { status, data: error ? { error } : {} } });
}

export function role(fields: Partial<FakeRole> & Pick<FakeRole, 'id' | 'name'>): FakeRole {
  return { color: 0, permissions: 0, position: 1, hoisted: false, mentionable: false, is_everyone: false, ...fields };
}

export function fakeServer(init: { roles: FakeRole[]; members?: Record<string, unknown[]>; overwrites?: FakeOverwrite[] }) {
  const state = {
    roles: init.roles.map((r) => ({ ...r })),
    members: init.members ?? {},
    overwrites: (init.overwrites ?? []).map((o) => ({ ...o })),
    calls: [] as { method: string; url: string; body?: unknown }[],
    /** Set to make the next matching call fail once. */
    failNext: null as null | { method: string; url: RegExp; error: unknown },
  };
  let nextId = 100;
  const ok = (data: unknown) => Promise.resolve({ data });

  function handle(method: string, url: string, body?: unknown): Promise<{ data: unknown }> {
    state.calls.push({ method, url, body });
    const fail = state.failNext;
    if (fail && fail.method === method && fail.url.test(url)) {
      state.failNext = null;
      return Promise.reject(fail.error);
    }
    let m: RegExpExecArray | null;
    if (method === 'get' && /^\/servers\/\w+\/roles$/.test(url)) return ok(state.roles.map((r) => ({ ...r })));
    if (method === 'post' && /^\/servers\/\w+\/roles$/.test(url)) {
      const made = role({ id: String(nextId++), name: (body as { name: string }).name, position: 1 });
      state.roles.forEach((r) => !r.is_everyone && (r.position += 1));
      state.roles.push(made);
      return ok(made);
    }
    if ((m = /^\/servers\/\w+\/roles\/(\w+)\/members$/.exec(url)) && method === 'get') return ok(state.members[m[1]!] ?? []);
    if ((m = /^\/servers\/\w+\/roles\/(\w+)$/.exec(url))) {
      const id = m[1]!;
      const found = state.roles.find((r) => r.id === id);
      if (!found) return Promise.reject(refusal(404, 'Rôle introuvable'));
      if (method === 'patch') {
        Object.assign(found, body);
        return ok({ ...found });
      }
      if (method === 'delete') {
        state.roles = state.roles.filter((r) => r.id !== id);
        return ok({ ok: true });
      }
    }
    if (method === 'get' && /^\/channels\/\w+\/permissions$/.test(url)) return ok(state.overwrites.map((o) => ({ ...o })));
    if ((m = /^\/channels\/\w+\/permissions\/(\w+)$/.exec(url))) {
      const id = m[1]!;
      state.overwrites = state.overwrites.filter((o) => o.target_id !== id);
      if (method === 'put') state.overwrites.push({ target_id: id, ...(body as Omit<FakeOverwrite, 'target_id'>) });
      return ok(method === 'put' ? { target_id: id, ...(body as object) } : { ok: true });
    }
    return Promise.reject(refusal(404, `no route ${method} ${url}`));
  }

  vi.spyOn(ApiClient, 'get').mockImplementation((url: string) => handle('get', url) as never);
  vi.spyOn(ApiClient, 'post').mockImplementation((url: string, body?: unknown) => handle('post', url, body) as never);
  vi.spyOn(ApiClient, 'patch').mockImplementation((url: string, body?: unknown) => handle('patch', url, body) as never);
  vi.spyOn(ApiClient, 'put').mockImplementation((url: string, body?: unknown) => handle('put', url, body) as never);
  vi.spyOn(ApiClient, 'delete').mockImplementation((url: string) => handle('delete', url) as never);
  return state;
}

const bit = (n: number) => 2 ** n;
const VOICE = bit(49) - bit(38);

function mount(ui: React.ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      {ui}
      <ConfirmDialogHost />
    </QueryClientProvider>,
  );
}

function toasts() {
  return { success: vi.spyOn(toast, 'success').mockReturnValue('t'), error: vi.spyOn(toast, 'error').mockReturnValue('t') };
}

const group = (label: string) => screen.getByRole('region', { name: new RegExp(`^${label.replace(/[&]/g, '\\$&')}`) });
const switchOf = (name: string) => screen.getByRole('switch', { name });

async function openRole(name: string) {
  const list = await screen.findByRole('list', { name: 'Rôles' });
  fireEvent.click(await within(list).findByRole('button', { name: new RegExp(`^${name}`) }));
  await screen.findByRole('heading', { name });
}

describe('role editor', () => {
  const roles = () => [
    role({ id: '1', name: '@everyone', is_everyone: true, position: 0, permissions: bit(18) + bit(20) }),
    role({ id: '2', name: 'Modo', position: 2, color: 0x3498db, hoisted: true, mentionable: true, permissions: bit(22) + bit(33) }),
    role({ id: '3', name: 'Admin', position: 1, permissions: bit(0) }),
  ];

  it('lists the roles by position with their marks, and says what to do with none chosen', async () => {
    fakeServer({ roles: roles() });
    mount(<RoleEditor serverId="s1" />);
    const list = await screen.findByRole('list', { name: 'Rôles' });
    await waitFor(() => expect(within(list).getAllByRole('button')).toHaveLength(3));
    expect(
      within(list)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['ModoH@', 'Admin', '@everyone']);
    expect(screen.getByText('Sélectionne un rôle pour le modifier')).toBeTruthy();
    expect(screen.getByText('ou crée-en un nouveau à gauche')).toBeTruthy();
  });

  it('an administrator role counts 1/53, wears the badge, and dims every other group', async () => {
    fakeServer({ roles: roles() });
    mount(<RoleEditor serverId="s1" />);
    await openRole('Admin');
    expect(screen.getByText('1/53 permissions')).toBeTruthy();
    expect(screen.getByText('ADMIN')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Permissions' }));
    expect(screen.getByText('Permission Administrateur active')).toBeTruthy();
    expect(screen.getByText('Ce rôle a toutes les permissions automatiquement')).toBeTruthy();

    const voice = group('Vocal & Vidéo');
    expect(within(voice).queryByRole('button', { name: 'Tout' })).toBeNull();
    expect(within(voice).queryByRole('button', { name: 'Aucun' })).toBeNull();
    const speak = switchOf('Parler');
    expect(speak.getAttribute('aria-checked')).toBe('true');
    expect(speak.getAttribute('aria-disabled')).toBe('true');
    expect(speak.closest('label')!.className).toMatch(/dimmed/);
    fireEvent.click(speak);
    expect(screen.getByText('1/53 permissions')).toBeTruthy();
    expect(within(voice).getByText('(0/11)')).toBeTruthy();

    // The administration group stays live: its own switches and buttons still work.
    const admin = group('Administration');
    expect(within(admin).getByRole('button', { name: 'Tout' })).toBeTruthy();
    expect(switchOf("Voir le journal d'audit").getAttribute('aria-checked')).toBe('false');
    fireEvent.click(switchOf('Administrateur'));
    expect(screen.getByText('0/53 permissions')).toBeTruthy();
    expect(screen.queryByText('ADMIN')).toBeNull();
    expect(switchOf('Parler').getAttribute('aria-checked')).toBe('false');
    expect(within(group('Vocal & Vidéo')).getByRole('button', { name: 'Tout' })).toBeTruthy();
  });

  it('"Tout" in "Vocal & Vidéo" sets bits 38 to 48, saves them past 2^32, and they come back set', async () => {
    const server = fakeServer({ roles: roles() });
    const t = toasts();
    mount(<RoleEditor serverId="s1" />);
    await openRole('Modo');
    expect(screen.getByText('2/53 permissions')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Permissions' }));
    fireEvent.click(within(group('Vocal & Vidéo')).getByRole('button', { name: 'Tout' }));
    expect(screen.getByText('13/53 permissions')).toBeTruthy();
    expect(within(group('Vocal & Vidéo')).getByText('(11/11)')).toBeTruthy();
    expect(within(group('Salons texte')).getByText('(1/15)')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Rôle sauvegardé'));
    const patch = server.calls.find((c) => c.method === 'patch');
    expect(patch).toEqual({
      method: 'patch',
      url: '/servers/s1/roles/2',
      body: { name: 'Modo', color: 0x3498db, permissions: bit(22) + bit(33) + VOICE, hoisted: true, mentionable: true },
    });
    expect((patch!.body as { permissions: number }).permissions).toBeGreaterThan(2 ** 32);

    // Another role, then this one again: its saved flags are read back from the server.
    await openRole('Admin');
    await openRole('Modo');
    fireEvent.click(screen.getByRole('tab', { name: 'Permissions' }));
    expect(within(group('Vocal & Vidéo')).getByText('(11/11)')).toBeTruthy();
    expect(switchOf('Demander la parole (Stage)').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(group('Vocal & Vidéo')).getByRole('button', { name: 'Aucun' }));
    expect(screen.getByText('2/53 permissions')).toBeTruthy();
  });

  it('edits the information tab; the everyone role keeps its name and cannot be deleted', async () => {
    const server = fakeServer({ roles: roles() });
    toasts();
    mount(<RoleEditor serverId="s1" />);
    await openRole('Modo');
    expect((screen.getByLabelText('Couleur hexadécimale') as HTMLInputElement).value).toBe('#3498db');
    fireEvent.change(screen.getByLabelText('Nom du rôle'), { target: { value: 'Modérateurs' } });
    fireEvent.change(screen.getByLabelText('Couleur hexadécimale'), { target: { value: '#E91E63' } });
    fireEvent.click(switchOf('Afficher séparément dans la liste'));
    expect(screen.getByRole('heading', { name: 'Modérateurs' })).toBeTruthy();
    expect(screen.getByText('Aperçu')).toBeTruthy();
    expect(screen.getByText('Exemple de message')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(server.calls.some((c) => c.method === 'patch')).toBe(true));
    expect(server.calls.find((c) => c.method === 'patch')!.body).toMatchObject({ name: 'Modérateurs', color: 0xe91e63, hoisted: false, mentionable: true });

    await openRole('@everyone');
    expect((screen.getByLabelText('Nom du rôle') as HTMLInputElement).readOnly).toBe(true);
    expect(screen.queryByRole('button', { name: 'Supprimer le rôle' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(server.calls.filter((c) => c.method === 'patch')).toHaveLength(2));
    expect(server.calls.filter((c) => c.method === 'patch')[1]!.body).not.toHaveProperty('name');
  });

  it('a refused save shows the server’s text and keeps what was edited', async () => {
    const server = fakeServer({ roles: roles() });
    const t = toasts();
    server.failNext = { method: 'patch', url: /roles\/2$/, error: refusal(403, 'Tu ne peux pas donner une permission que tu n’as pas') };
    mount(<RoleEditor serverId="s1" />);
    await openRole('Modo');
    fireEvent.click(screen.getByRole('tab', { name: 'Permissions' }));
    fireEvent.click(switchOf('Bannir des membres'));
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(t.error).toHaveBeenCalledWith('Tu ne peux pas donner une permission que tu n’as pas'));
    expect(t.success).not.toHaveBeenCalled();
    expect(switchOf('Bannir des membres').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('3/53 permissions')).toBeTruthy();
  });

  it('creates a role with Enter (ignoring blanks) and opens it', async () => {
    const server = fakeServer({ roles: roles() });
    toasts();
    mount(<RoleEditor serverId="s1" />);
    const field = await screen.findByLabelText('Nouveau rôle');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.submit(field.closest('form')!);
    expect(server.calls.some((c) => c.method === 'post')).toBe(false);
    fireEvent.change(field, { target: { value: ' Helpers ' } });
    fireEvent.submit(field.closest('form')!);
    await screen.findByRole('heading', { name: 'Helpers' });
    expect(server.calls.find((c) => c.method === 'post')).toEqual({ method: 'post', url: '/servers/s1/roles', body: { name: 'Helpers' } });
    expect(screen.getByText('0/53 permissions')).toBeTruthy();
    expect((field as HTMLInputElement).value).toBe('');
  });

  it('deletes only after the confirmation, then clears the selection', async () => {
    const server = fakeServer({ roles: roles() });
    const t = toasts();
    mount(<RoleEditor serverId="s1" />);
    await openRole('Modo');
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer le rôle' }));
    const box = await screen.findByRole('alertdialog', { name: 'Supprimer « Modo »' });
    expect(within(box).getByText('Ce rôle sera retiré de tous les membres. Cette action est irréversible.')).toBeTruthy();
    fireEvent.click(within(box).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(server.calls.some((c) => c.method === 'delete')).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Supprimer le rôle' }));
    fireEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Rôle supprimé'));
    expect(server.calls.find((c) => c.method === 'delete')!.url).toBe('/servers/s1/roles/2');
    expect(screen.getByText('Sélectionne un rôle pour le modifier')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Modo/ })).toBeNull();
  });

  it('lists the members holding the role, or says there are none', async () => {
    fakeServer({
      roles: roles(),
      members: {
        '2': [
          { id: 'u1', username: 'bob', nick: 'Bobby', discriminator: '0042', avatar: null },
          { id: 'u2', username: 'eve', nick: null, discriminator: '7' },
        ],
      },
    });
    mount(<RoleEditor serverId="s1" />);
    await openRole('Modo');
    fireEvent.click(screen.getByRole('tab', { name: 'Membres' }));
    expect(await screen.findByText('Membres avec le rôle Modo · 2')).toBeTruthy();
    expect(screen.getByText('Bobby')).toBeTruthy();
    expect(screen.getByText('bob#0042')).toBeTruthy();
    expect(screen.getByText('eve#7')).toBeTruthy();
    await openRole('Admin');
    fireEvent.click(screen.getByRole('tab', { name: 'Membres' }));
    expect(await screen.findByText('Aucun membre avec ce rôle.')).toBeTruthy();
    expect(screen.getByText('Membres avec le rôle Admin · 0')).toBeTruthy();
  });
});

describe('channel overwrite editor', () => {
  const roles = () => [
    role({ id: '1', name: '@everyone', is_everyone: true, position: 0 }),
    role({ id: '2', name: 'Modo', position: 2, color: 0x3498db }),
    role({ id: '3', name: 'Muets', position: 1 }),
  ];
  const existing = (): FakeOverwrite[] => [
    { target_id: '2', target_type: 'role', allow: bit(20) + bit(25), deny: bit(24) },
    { target_id: '987654321012', target_type: 'member', allow: 0, deny: bit(18) },
  ];
  const row = (label: string) => screen.getByRole('radiogroup', { name: label });
  const stateOf = (label: string) =>
    within(row(label))
      .getAllByRole('radio')
      .find((r) => (r as HTMLInputElement).checked)
      ?.getAttribute('aria-label');

  it('names the targets, shows the legend and the 19 rows in order, and offers only roles without an overwrite', async () => {
    fakeServer({ roles: roles(), overwrites: existing() });
    mount(<OverwriteEditor serverId="s1" channelId="c1" />);
    expect(screen.getByText('Rôles / Membres')).toBeTruthy();
    const list = screen.getByRole('list', { name: 'Overrides' });
    await waitFor(() =>
      expect(
        within(list)
          .getAllByRole('button')
          .map((b) => b.textContent),
      ).toEqual(['Modo', '98765432']),
    );
    expect(screen.getByText('Sélectionne un rôle pour modifier ses permissions dans ce canal')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    expect(
      within(screen.getByRole('list', { name: 'Ajouter un rôle' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Muets', '@everyone']);

    fireEvent.click(within(list).getByRole('button', { name: 'Modo' }));
    expect(screen.getByRole('heading', { name: 'Modo' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sauvegarder' })).toBeTruthy();
    expect(screen.getByRole('button', { name: "Supprimer l'override" })).toBeTruthy();
    for (const text of ['Autorisé', 'Refusé', 'Hérité']) expect(screen.getByText(text)).toBeTruthy();
    expect(
      screen
        .getAllByRole('radiogroup')
        .map((g) => g.textContent === '' && g.getAttribute('aria-labelledby') && document.getElementById(g.getAttribute('aria-labelledby')!)!.textContent),
    ).toEqual([
      'Voir le salon',
      'Envoyer des messages',
      "Lire l'historique",
      'Gérer les messages',
      'Joindre des fichiers',
      'Ajouter des réactions',
      'Intégrer des liens',
      'Mentionner @everyone',
      'Slash commands',
      'Messages TTS',
      'Gérer les fils',
      'Créer fils publics',
      'Rejoindre la voix',
      'Parler',
      "Partager l'écran",
      'Rendre muet',
      'Rendre sourd',
      'Déplacer des membres',
      'Orateur prioritaire',
    ]);
    expect([stateOf('Envoyer des messages'), stateOf('Joindre des fichiers'), stateOf('Voir le salon')]).toEqual(['Autorisé', 'Refusé', 'Hérité']);
  });

  it('denying "Rejoindre la voix" sends deny 274877906944 with the other bits kept; allow→deny leaves allow', async () => {
    const server = fakeServer({ roles: roles(), overwrites: existing() });
    const t = toasts();
    mount(<OverwriteEditor serverId="s1" channelId="c1" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Modo' }));
    fireEvent.click(within(row('Rejoindre la voix')).getByRole('radio', { name: 'Refusé' }));
    // From allowed to denied in one step: it leaves allow at once.
    fireEvent.click(within(row('Envoyer des messages')).getByRole('radio', { name: 'Refusé' }));
    expect(stateOf('Envoyer des messages')).toBe('Refusé');
    fireEvent.click(within(row('Envoyer des messages')).getByRole('radio', { name: 'Autorisé' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Permissions sauvegardées'));
    expect(server.calls.find((c) => c.method === 'put')).toEqual({
      method: 'put',
      url: '/channels/c1/permissions/2',
      body: { target_type: 'role', allow: bit(20) + bit(25), deny: bit(24) + 274877906944 },
    });

    fireEvent.click(within(row('Envoyer des messages')).getByRole('radio', { name: 'Refusé' }));
    fireEvent.click(within(row("Lire l'historique")).getByRole('radio', { name: 'Hérité' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(server.calls.filter((c) => c.method === 'put')).toHaveLength(2));
    expect(server.calls.filter((c) => c.method === 'put')[1]!.body).toEqual({ target_type: 'role', allow: 0, deny: bit(20) + bit(24) + 274877906944 });
  });

  it('a member overwrite is saved as a member; deleting clears the selection', async () => {
    const server = fakeServer({ roles: roles(), overwrites: existing() });
    const t = toasts();
    mount(<OverwriteEditor serverId="s1" channelId="c1" />);
    fireEvent.click(await screen.findByRole('button', { name: '98765432' }));
    expect(stateOf('Voir le salon')).toBe('Refusé');
    fireEvent.click(within(row('Voir le salon')).getByRole('radio', { name: 'Hérité' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Permissions sauvegardées'));
    expect(server.calls.find((c) => c.method === 'put')!.body).toEqual({ target_type: 'member', allow: 0, deny: 0 });

    fireEvent.click(screen.getByRole('button', { name: "Supprimer l'override" }));
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Override supprimé'));
    expect(server.calls.find((c) => c.method === 'delete')!.url).toBe('/channels/c1/permissions/987654321012');
    expect(screen.getByText('Sélectionne un rôle pour modifier ses permissions dans ce canal')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '98765432' })).toBeNull();
  });

  it('adding a role sends empty sets, lists it and selects it', async () => {
    const server = fakeServer({ roles: roles(), overwrites: existing() });
    mount(<OverwriteEditor serverId="s1" channelId="c1" />);
    await screen.findByRole('button', { name: 'Modo' });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    fireEvent.click(within(screen.getByRole('list', { name: 'Ajouter un rôle' })).getByRole('button', { name: 'Muets' }));
    await screen.findByRole('heading', { name: 'Muets' });
    expect(server.calls.find((c) => c.method === 'put')).toEqual({ method: 'put', url: '/channels/c1/permissions/3', body: { target_type: 'role', allow: 0, deny: 0 } });
    expect(
      within(screen.getByRole('list', { name: 'Overrides' }))
        .getByRole('button', { name: 'Muets' })
        .getAttribute('aria-pressed'),
    ).toBe('true');
    expect(stateOf('Voir le salon')).toBe('Hérité');
  });

  it('a list that failed to load is not shown as empty: an error, a retry, and no way to add', async () => {
    const server = fakeServer({ roles: roles(), overwrites: existing() });
    server.failNext = { method: 'get', url: /\/channels\/c1\/permissions$/, error: refusal(500, 'Erreur interne') };
    mount(<OverwriteEditor serverId="s1" channelId="c1" />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Impossible de charger les permissions de ce salon.');
    const add = screen.getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.click(add);
    expect(screen.queryByRole('list', { name: 'Ajouter un rôle' })).toBeNull();
    expect(server.calls.some((c) => c.method === 'put')).toBe(false);

    await act(async () => fireEvent.click(within(alert).getByRole('button', { name: 'Réessayer' })));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Overrides' })).getAllByRole('button')).toHaveLength(2));
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
