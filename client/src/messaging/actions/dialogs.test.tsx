import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation } from 'react-router';
import type { ReactNode } from 'react';
import { qk } from '@/foundation/query/keys';
import { makeChannel, makeServerDetail } from '@/foundation/testing/builders';
import { INSERT_MENTION_EVENT } from '../composer/mentionBridge';
import { AuthorMenu } from './AuthorMenu';
import { EditHistoryDialog } from './EditHistoryDialog';
import { ForwardDialog } from './ForwardDialog';
import { ProfilePopover } from './ProfilePopover';
import { ReminderPopover } from './ReminderPopover';
import { ReportDialog } from './ReportDialog';
import { useSaveMessage, useTranslate } from './mutations';
import { fakeScreen } from '@/foundation/testing/screen';

const api = vi.hoisted(() => ({
  forwardMessage: vi.fn(),
  reportMessage: vi.fn(),
  remindMessage: vi.fn(),
  fetchEdits: vi.fn(),
  translateMessage: vi.fn(),
  saveMessage: vi.fn(),
  fetchUser: vi.fn(),
  fetchRelationship: vi.fn(),
  addFriend: vi.fn(),
  openConversation: vi.fn(),
}));
const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('./api', async (original) => ({ ...(await original<typeof import('./api')>()), ...api }));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), toasts) }));

const display = fakeScreen();
afterEach(cleanup);
beforeEach(() => {
  Object.values(api).forEach((f) => f.mockReset());
  toasts.success.mockReset();
  toasts.error.mockReset();
});

/** A refusal as the HTTP client raises it. */
const refusal = (data: unknown) => Object.assign(new Error('refused'), { response: { status: 409, data } });

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname}</output>;
}

function wrapper(queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } })) {
  queryClient.setQueryData(['user_settings'], {});
  return function Wrapper({ children }: { children: ReactNode }) {
    return (
      <QueryClientProvider client={queryClient}>
        <MemoryRouter>
          {children}
          <Where />
        </MemoryRouter>
      </QueryClientProvider>
    );
  };
}

const mount = (ui: ReactNode, queryClient?: QueryClient) => render(ui, { wrapper: wrapper(queryClient) });

describe('the forward dialog', () => {
  function open(onClose = vi.fn()) {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
    queryClient.setQueryData(qk.servers(), [
      { id: 's1', name: 'Atelier', icon: null, owner_id: null },
      { id: 's2', name: 'Jeux', icon: null, owner_id: null },
    ]);
    queryClient.setQueryData(
      qk.server('s1'),
      makeServerDetail({
        server: { id: 's1', name: 'Atelier' },
        channels: [
          makeChannel({ id: 'c1', name: 'général', type: 'text' }),
          makeChannel({ id: 'c2', name: 'salon', type: 'voice' }),
          makeChannel({ id: 'c3', name: 'projets', type: 'text' }),
        ],
      }),
    );
    queryClient.setQueryData(
      qk.server('s2'),
      makeServerDetail({ server: { id: 's2', name: 'Jeux' }, channels: [makeChannel({ id: 'c9', name: 'parties', type: 'text' })] }),
    );
    mount(<ForwardDialog messageId="m1" sourceServerId="s1" sourceChannelId="c1" onClose={onClose} />, queryClient);
    return onClose;
  }

  it('lists text channels of the source server, the current one disabled; other servers start folded', async () => {
    open();
    const list = await screen.findByRole('list', { name: 'Canaux de Atelier' });
    const rows = await within(list).findAllByRole('button');
    expect(rows.map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ['général (canal actuel)', true],
      ['projets', false],
    ]);
    expect(screen.queryByRole('list', { name: 'Canaux de Jeux' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Jeux' }));
    expect(await screen.findByRole('list', { name: 'Canaux de Jeux' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Atelier' }));
    expect(screen.queryByRole('list', { name: 'Canaux de Atelier' })).toBeNull();
  });

  it('searches servers and channels, with "Aucun résultat" when nothing matches', async () => {
    open();
    await screen.findByRole('list', { name: 'Canaux de Atelier' });
    const search = screen.getByRole('searchbox', { name: 'Rechercher un serveur ou canal...' });
    fireEvent.change(search, { target: { value: 'PART' } });
    expect(screen.queryByRole('button', { name: 'Atelier' })).toBeNull();
    expect(within(screen.getByRole('list', { name: 'Canaux de Jeux' })).getByRole('button').textContent).toBe('parties');
    fireEvent.change(search, { target: { value: 'salon' } });
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
  });

  it('forwards to the chosen channel and closes; a refusal shows the server text', async () => {
    const onClose = open();
    const send = screen.getByRole('button', { name: 'Transférer' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    expect(screen.getByText('Sélectionne un canal de destination')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'projets' }));
    expect(screen.getByText('Canal sélectionné')).toBeTruthy();
    api.forwardMessage.mockRejectedValueOnce(refusal({ error: 'Vous ne pouvez pas écrire dans ce canal' })).mockResolvedValueOnce(undefined);
    fireEvent.click(send);
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith('Vous ne pouvez pas écrire dans ce canal'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(send);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(api.forwardMessage.mock.calls).toEqual([
      ['m1', 'c3'],
      ['m1', 'c3'],
    ]);
    expect(toasts.success).toHaveBeenCalledWith('Message transféré');
  });

  it('says "Transfert..." while sending', async () => {
    open();
    api.forwardMessage.mockReturnValue(new Promise(() => {}));
    fireEvent.click(await screen.findByRole('button', { name: 'projets' }));
    fireEvent.click(screen.getByRole('button', { name: 'Transférer' }));
    expect(((await screen.findByRole('button', { name: 'Transfert...' })) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the report dialog', () => {
  it('needs a reason, trims the comment and closes on success', async () => {
    const onClose = vi.fn();
    api.reportMessage.mockResolvedValue(undefined);
    mount(<ReportDialog messageId="m1" onClose={onClose} />);
    const send = screen.getByRole('button', { name: 'Signaler' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    expect(screen.getAllByRole('radio').map((r) => r.textContent)).toEqual(['🚫 Spam', '😡 Harcèlement', '🔞 Contenu NSFW', '⚠️ Autre']);
    fireEvent.click(screen.getByRole('radio', { name: '😡 Harcèlement' }));
    fireEvent.change(screen.getByPlaceholderText('Commentaire optionnel...'), { target: { value: '  insultes  ' } });
    fireEvent.click(send);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(api.reportMessage).toHaveBeenCalledWith('m1', 'harassment', 'insultes');
    expect(toasts.success).toHaveBeenCalledWith('Signalement envoyé aux modérateurs');
    expect((screen.getByPlaceholderText('Commentaire optionnel...') as HTMLTextAreaElement).maxLength).toBe(500);
  });

  it.each([
    ['the answer’s message', { message: 'Déjà signalé', error: 'autre' }, 'Déjà signalé'],
    ['else its error', { error: 'Vous avez déjà signalé ce message' }, 'Vous avez déjà signalé ce message'],
    ['else the fallback', {}, 'Erreur lors du signalement'],
  ])('a refusal shows %s and keeps the dialog', async (_n, data, text) => {
    const onClose = vi.fn();
    api.reportMessage.mockRejectedValue(refusal(data));
    mount(<ReportDialog messageId="m1" onClose={onClose} />);
    fireEvent.click(screen.getByRole('radio', { name: '🚫 Spam' }));
    fireEvent.click(screen.getByRole('button', { name: 'Signaler' }));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(text));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('the reminder popover', () => {
  const seven = () => new Date(2026, 5, 2, 19, 0, 0);

  it('refuses "Ce soir (18h)" at 19:00 without asking the server', () => {
    mount(<ReminderPopover messageId="m1" onClose={() => {}} now={seven} />);
    fireEvent.click(screen.getByRole('button', { name: 'Ce soir (18h)' }));
    expect(screen.getByRole('alert').textContent).toBe('La date doit être dans le futur');
    expect(api.remindMessage).not.toHaveBeenCalled();
  });

  it('sends a preset read at the click, disables the buttons meanwhile and closes on success', async () => {
    let clock = seven();
    let finish: () => void = () => {};
    api.remindMessage.mockReturnValue(new Promise<void>((r) => (finish = r)));
    const onClose = vi.fn();
    mount(<ReminderPopover messageId="m1" onClose={onClose} now={() => clock} />);
    clock = new Date(2026, 5, 2, 19, 5, 0);
    fireEvent.click(screen.getByRole('button', { name: 'Dans 20 min' }));
    await waitFor(() => expect(api.remindMessage).toHaveBeenCalledWith('m1', new Date(2026, 5, 2, 19, 25, 0)));
    await waitFor(() => expect((screen.getByRole('button', { name: 'Dans 1 heure' }) as HTMLButtonElement).disabled).toBe(true));
    await act(async () => finish());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(toasts.success).toHaveBeenCalledWith('Rappel programmé');
  });

  it('takes a custom time, refusing one in the past; a server refusal is toasted', async () => {
    api.remindMessage.mockRejectedValue(refusal({}));
    mount(<ReminderPopover messageId="m1" onClose={() => {}} now={seven} />);
    fireEvent.click(screen.getByRole('button', { name: 'Personnalisé' }));
    const field = screen.getByLabelText('Date et heure du rappel');
    fireEvent.change(field, { target: { value: '2026-06-02T18:59' } });
    fireEvent.click(screen.getByRole('button', { name: 'Définir' }));
    expect(screen.getByRole('alert').textContent).toBe('La date doit être dans le futur');
    fireEvent.change(field, { target: { value: '2026-06-03T08:30' } });
    fireEvent.click(screen.getByRole('button', { name: 'Définir' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await waitFor(() => expect(api.remindMessage).toHaveBeenCalledWith('m1', new Date(2026, 5, 3, 8, 30)));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith('Impossible de définir le rappel'));
  });

  it('closes on Escape and on a press outside', () => {
    const onClose = vi.fn();
    mount(<ReminderPopover messageId="m1" onClose={onClose} now={seven} />);
    fireEvent.keyDown(screen.getByRole('dialog', { name: 'Me rappeler' }), { key: 'Escape' });
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the edit history dialog', () => {
  it('shows each earlier version as plain text, oldest first', async () => {
    api.fetchEdits.mockResolvedValue([
      { edited_at: '2026-01-05T12:00:00Z', content: 'premier **jet**' },
      { edited_at: '2026-01-05T13:00:00Z', content: 'second\njet' },
    ]);
    mount(<EditHistoryDialog messageId="m1" onClose={() => {}} />);
    const versions = await screen.findAllByRole('listitem');
    expect(versions.map((v) => v.querySelector('pre')!.textContent)).toEqual(['premier **jet**', 'second\njet']);
    expect(versions[0]!.querySelector('time')!.textContent).toMatch(/^05\/01\/2026 \d\d:\d\d$/);
    expect(api.fetchEdits).toHaveBeenCalledWith('m1');
  });

  it('is empty when there is no history or it cannot be read; "Fermer" and Escape close', async () => {
    api.fetchEdits.mockRejectedValue(new Error('404'));
    const onClose = vi.fn();
    mount(<EditHistoryDialog messageId="m1" onClose={onClose} />);
    expect(await screen.findByText('Aucun historique disponible.')).toBeTruthy();
    const dialog = screen.getByRole('dialog', { name: 'Historique des modifications' });
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Fermer' }).at(-1)!);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('saving and translating', () => {
  it('saves with the message place and says so, or shows the refusal', async () => {
    api.saveMessage.mockResolvedValueOnce(undefined).mockRejectedValueOnce(refusal({}));
    const { result } = renderHook(() => useSaveMessage(), { wrapper: wrapper() });
    await act(() => result.current.mutateAsync({ messageId: 'm1', channelId: 'c1', serverId: 's1' }));
    expect(api.saveMessage.mock.calls[0]![0]).toEqual({ messageId: 'm1', channelId: 'c1', serverId: 's1' });
    expect(toasts.success).toHaveBeenCalledWith('Message sauvegardé');
    await act(() => result.current.mutateAsync({ messageId: 'm2', channelId: 'c1', serverId: null }).catch(() => {}));
    expect(toasts.error).toHaveBeenCalledWith('Erreur lors de la sauvegarde');
  });

  it('translates, or toasts and rejects', async () => {
    api.translateMessage
      .mockResolvedValueOnce('hello → bonjour')
      .mockRejectedValueOnce(refusal({ error: 'Traduction indisponible : aucun service' }))
      .mockRejectedValueOnce(new Error('réseau'));
    const { result } = renderHook(() => useTranslate(), { wrapper: wrapper() });
    await expect(result.current.translate('m1')).resolves.toBe('hello → bonjour');
    await expect(result.current.translate('m1')).rejects.toBeTruthy();
    await expect(result.current.translate('m1')).rejects.toBeTruthy();
    expect(toasts.error.mock.calls).toEqual([['Traduction indisponible : aucun service'], ['Traduction indisponible']]);
  });
});

describe('the profile popover', () => {
  const user = {
    id: 'u2',
    username: 'ab',
    discriminator: '0042',
    avatar: null,
    banner: null,
    status: 'dnd',
    custom_status: 'En réunion',
    activity_type: 'listening',
    activity_name: 'Radio',
    activity_detail: 'Jazz',
    bio: 'Bonjour à tous',
    created_at: '2024-03-01T00:00:00Z',
  };

  it('shows the user with a banner from the name, and offers friendship when there is none', async () => {
    api.fetchUser.mockResolvedValue(user);
    api.fetchRelationship.mockResolvedValue('none');
    api.addFriend.mockResolvedValue(undefined);
    mount(<ProfilePopover userId="u2" anchor={{ x: 10, y: 10 }} onClose={() => {}} />);
    const dialog = await screen.findByRole('dialog', { name: /^ab\s*#0042$/ });
    expect(dialog.textContent).toContain('Ne pas déranger');
    expect(dialog.textContent).toContain('En réunion');
    expect(dialog.textContent).toContain('Écoute Radio — Jazz');
    expect(dialog.textContent).toContain('À proposBonjour à tous');
    expect(dialog.textContent).toContain('Membre depuismars 2024');
    // "ab" hashes to 3105: hue 225.
    expect(screen.getByTestId('profile-banner').style.background).toContain('hsl(225, 65%, 45%)');
    fireEvent.click(await screen.findByRole('button', { name: 'Ajouter en ami' }));
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Demande envoyée !'));
    expect(api.addFriend).toHaveBeenCalledWith('u2');
  });

  it.each([
    ['friend', 'Déjà amis'],
    ['pending_sent', 'Demande envoyée'],
  ])('a relationship "%s" reads "%s" without a button', async (relationship, text) => {
    api.fetchUser.mockResolvedValue(user);
    api.fetchRelationship.mockResolvedValue(relationship);
    mount(<ProfilePopover userId="u2" anchor={{ x: 10, y: 10 }} onClose={() => {}} />);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Ajouter en ami' })).toBeNull();
  });

  it('without a loadable user still offers its ways out, and opens the conversation', async () => {
    api.fetchUser.mockRejectedValue(refusal({ error: 'Introuvable' }));
    api.fetchRelationship.mockRejectedValue(refusal({}));
    api.openConversation.mockResolvedValue('d7');
    const onClose = vi.fn();
    mount(<ProfilePopover userId="u2" anchor={{ x: 10, y: 10 }} onClose={onClose} />);
    expect(await screen.findByText('Profil indisponible')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Envoyer un message' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/dms/d7'));
    expect(onClose).toHaveBeenCalled();
  });

  it('is a sheet over a dimmed backdrop on narrow screens, a card at the anchor otherwise', async () => {
    api.fetchUser.mockResolvedValue(user);
    api.fetchRelationship.mockResolvedValue('friend');
    display.narrow = true;
    mount(<ProfilePopover userId="u2" anchor={{ x: 5000, y: 1 }} onClose={() => {}} />);
    const sheet = await screen.findByRole('dialog');
    expect(sheet.style.left).toBe('');
    expect(sheet.parentElement).toBe(screen.getByTestId('profile-backdrop'));
    cleanup();
    display.narrow = false;
    mount(<ProfilePopover userId="u2" anchor={{ x: 5000, y: 1 }} onClose={() => {}} />);
    const card = await screen.findByRole('dialog');
    expect([card.style.left, card.style.top]).toEqual([`${window.innerWidth - 280}px`, '8px']);
  });

  it('closes on Escape and on a press outside, not on a press inside', async () => {
    api.fetchUser.mockResolvedValue(user);
    api.fetchRelationship.mockResolvedValue('friend');
    const onClose = vi.fn();
    mount(<ProfilePopover userId="u2" anchor={{ x: 10, y: 10 }} onClose={onClose} />);
    const dialog = await screen.findByRole('dialog');
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the author menu', () => {
  it('cannot message oneself; mentions through the composer; shows the profile', () => {
    const mentions: string[] = [];
    const listen = (e: Event) => mentions.push((e as CustomEvent<{ username: string }>).detail.username);
    window.addEventListener(INSERT_MENTION_EVENT, listen);
    const onClose = vi.fn();
    mount(<AuthorMenu user={{ id: 'u2', username: 'léa' }} own position={{ x: 5, y: 5 }} onClose={onClose} />);
    const menu = screen.getByRole('menu', { name: 'Actions pour léa' });
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => [i.textContent, (i as HTMLButtonElement).disabled]),
    ).toEqual([
      ['Voir le profil', false],
      ['Envoyer un message', true],
      ['Mentionner @léa', false],
      ["Copier l'ID", false],
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Mentionner @léa' }));
    window.removeEventListener(INSERT_MENTION_EVENT, listen);
    expect(mentions).toEqual(['léa']);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('opens the conversation with another author, or says it could not', async () => {
    api.openConversation.mockRejectedValueOnce(new Error('x')).mockResolvedValueOnce('d3');
    const { unmount } = mount(<AuthorMenu user={{ id: 'u2', username: 'léa' }} own={false} position={{ x: 5, y: 5 }} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Envoyer un message' }));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith("Impossible d'ouvrir la conversation"));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Envoyer un message' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/dms/d3'));
    expect(api.openConversation).toHaveBeenCalledWith('u2');
    unmount();
  });
});
