import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { qk } from '@/foundation/query/keys';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { ConfirmDialogHost } from '@/foundation/ui/confirmDialog';
import { createNotificationStores, NotificationStoresProvider } from '../notifications/stores';
import type { Message } from './message';
import { createMessageStore } from './messageStore';
import { MessageList, type MessageListProps } from './MessageList';
import { MessageStoreProvider } from './stores';
import { makeMessage } from './testing';

vi.mock('../MessageBody', () => ({ MessageBody: ({ content }: { content: string | null }) => <div>{content}</div> }));

const reactors = vi.hoisted(() => ({ calls: [] as [string, string][] }));
vi.mock('./api', async (original) => ({
  ...(await original<typeof import('./api')>()),
  fetchReactors: (messageId: string, emoji: string) => {
    reactors.calls.push([messageId, emoji]);
    return Promise.resolve([
      { user_id: 'u2', username: 'bob', avatar: null },
      { user_id: 'u3', username: 'carole', avatar: null },
    ]);
  },
}));

const toasts = vi.hoisted(() => ({ success: [] as string[] }));
vi.mock('sonner', () => ({ toast: Object.assign(() => {}, { success: (t: string) => toasts.success.push(t), error: () => {} }) }));

// The other screens' dialogs, standing in as what they were given.
const c2 = vi.hoisted(() => ({ translate: (_id: string): Promise<string> => Promise.resolve(''), save: (_t: unknown) => {} }));
vi.mock('../actions', () => {
  const stub =
    (name: string) =>
    ({ onClose, ...props }: { onClose(): void } & Record<string, unknown>) => (
      <div role="dialog" aria-label={name} data-props={JSON.stringify(props)}>
        <button type="button" onClick={onClose}>
          Fermer
        </button>
      </div>
    );
  return {
    useTranslate: () => ({ translate: (id: string) => c2.translate(id) }),
    useSaveMessage: () => ({ mutate: (t: unknown) => c2.save(t) }),
    ForwardDialog: stub('forward'),
    ReportDialog: stub('report'),
    ReminderPopover: stub('remind'),
    EditHistoryDialog: stub('history'),
    ProfilePopover: stub('profile'),
    AuthorMenu: stub('author'),
  };
});
const dialogProps = (name: string) => JSON.parse(screen.getByRole('dialog', { name }).dataset.props ?? '{}') as unknown;

const offline = () => Promise.reject(new Error('offline'));

function mount(messages: Message[], props: Partial<MessageListProps> = {}) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  queryClient.setQueryData(['user_settings'], {});
  queryClient.setQueryData(qk.customEmojis('s1'), []);
  const stores = createTestStores();
  stores.auth.setState({ user: { id: 'me', username: 'moi' } });
  const store = createMessageStore(stores.typing);
  store.getState().addMessages('c1', messages, false);
  const handlers = { onDeleteMessage: vi.fn(), onEditMessage: vi.fn(), onAddReaction: vi.fn(), onReply: vi.fn(), onPinMessage: vi.fn() };
  render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <NotificationStoresProvider value={createNotificationStores({ get: offline, post: offline })}>
          <MessageStoreProvider value={store}>
            <MessageList channelId="c1" serverId="s1" {...handlers} {...props} />
            <ConfirmDialogHost />
          </MessageStoreProvider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
  return { handlers, store };
}

const row = (id: string) => document.getElementById(`msg-${id}`) as HTMLElement;
const hover = (id: string) => {
  fireEvent.mouseEnter(row(id));
  return within(row(id));
};
const toolbarNames = (id: string) =>
  hover(id)
    .getAllByRole('button')
    .filter((b) => b.closest('[role="toolbar"]'))
    .map((b) => b.getAttribute('aria-label'));
const openMenu = (id: string) => {
  fireEvent.contextMenu(row(id), { clientX: 50, clientY: 60 });
  return screen.getByRole('menu', { name: 'Actions du message' });
};
const menuEntries = (menu: HTMLElement) =>
  within(menu)
    .getAllByRole('menuitem')
    .map((b) => b.textContent);
const touch = (el: Element, type: 'touchStart' | 'touchMove' | 'touchEnd', x: number, y: number) => {
  const point = [{ clientX: x, clientY: y }];
  fireEvent[type](el, type === 'touchEnd' ? { changedTouches: point, touches: [] } : { touches: point, changedTouches: point });
};

const mine = makeMessage(1, { author_id: 'me', content: 'le mien' });
const theirs = makeMessage(2, { author_id: 'u2', author_username: 'bob', content: '**gras**', reactions: [{ emoji: '👍', count: 2, me: true }] });

// A wide window: the menu floats.
beforeEach(() => {
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  reactors.calls = [];
  toasts.success = [];
});

describe('the row actions', () => {
  it('orders the toolbar, and shows editing and deletion to the author only', () => {
    mount([mine, theirs]);
    const common = ['Réagir', 'Sauvegarder', 'Copier en Markdown', 'Copier le lien', 'Transférer', 'Répondre', 'Épingler'];
    expect(toolbarNames('1')).toEqual([...common, 'Modifier', 'Traduire en français', 'Me rappeler', 'Supprimer']);
    expect(toolbarNames('2')).toEqual([...common, 'Traduire en français', 'Me rappeler', 'Signaler ce message']);
  });

  it('lets a moderator delete others’ messages from the toolbar and the menu', () => {
    mount([theirs], { canManageMessages: true });
    expect(toolbarNames('2')).toContain('Supprimer');
    expect(menuEntries(openMenu('2'))).toContain('Supprimer');
  });

  it('opens the menu on a right click: quick reactions, then the groups', () => {
    const { handlers } = mount([mine, theirs]);
    const menu = openMenu('2');
    expect(menuEntries(menu)).toEqual([
      ...['👍', '❤️', '😂', '😮', '😢', '🎉', '🔥', '👀'],
      'Choisir une autre réaction',
      ...['Copier le texte', 'Copier le lien', "Copier l'ID du message"],
      ...['Répondre', 'Transférer', 'Épingler'],
      'Signaler',
    ]);
    expect(within(menu).getAllByRole('separator')).toHaveLength(3);
    // The quick row toggles: 👍 is the user's, so it goes.
    fireEvent.click(within(menu).getByRole('menuitem', { name: '👍' }));
    expect(handlers.onAddReaction).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }), '👍', false);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('opens the full emoji picker from the menu, whose choice toggles', () => {
    const { handlers } = mount([theirs]);
    fireEvent.click(within(openMenu('2')).getByRole('menuitem', { name: 'Choisir une autre réaction' }));
    const picker = screen.getByRole('dialog', { name: 'Emojis' });
    fireEvent.change(within(picker).getByRole('searchbox', { name: 'Rechercher un emoji' }), { target: { value: '👍' } });
    fireEvent.click(within(picker).getAllByRole('button', { name: '👍' })[0]!);
    expect(handlers.onAddReaction).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }), '👍', false);
    expect(screen.queryByRole('dialog', { name: 'Emojis' })).toBeNull();
  });

  it('closes the menu on a press elsewhere', () => {
    mount([mine, theirs]);
    openMenu('2');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('copies the link with the toast of where it was asked', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    mount([mine, theirs]);
    fireEvent.click(hover('2').getByRole('button', { name: 'Copier le lien' }));
    await waitFor(() => expect(toasts.success).toEqual(['Lien copié !']));
    expect(writeText).toHaveBeenLastCalledWith(`${window.location.origin}/servers/s1/channels/c1?highlight=2`);
    fireEvent.click(within(openMenu('2')).getByRole('menuitem', { name: 'Copier le lien' }));
    await waitFor(() => expect(toasts.success).toEqual(['Lien copié !', 'Lien copié']));
    fireEvent.click(within(openMenu('2')).getByRole('menuitem', { name: 'Copier le texte' }));
    expect(writeText).toHaveBeenLastCalledWith('gras');
    fireEvent.click(hover('2').getByRole('button', { name: 'Copier en Markdown' }));
    expect(writeText).toHaveBeenLastCalledWith('**gras**');
    await waitFor(() => expect(toasts.success).toContain('Copié en Markdown !'));
  });

  it('asks before deleting', async () => {
    const { handlers } = mount([mine]);
    fireEvent.click(hover('1').getByRole('button', { name: 'Supprimer' }));
    const dialog = await screen.findByRole('alertdialog', { name: 'Supprimer le message' });
    expect(dialog.textContent).toContain('Êtes-vous sûr de vouloir supprimer ce message ? Cette action est irréversible.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(handlers.onDeleteMessage).toHaveBeenCalledWith(expect.objectContaining({ id: '1' })));
  });
});

describe('what opens the other screens', () => {
  it('saves the message of its channel', () => {
    const save = vi.spyOn(c2, 'save');
    mount([theirs]);
    fireEvent.click(hover('2').getByRole('button', { name: 'Sauvegarder' }));
    expect(save).toHaveBeenCalledWith({ messageId: '2', channelId: 'c1', serverId: 's1' });
  });

  it('opens one dialog at a time, each with its message', () => {
    mount([makeMessage(1, { author_id: 'u2', author_username: 'bob', edited_at: '2026-06-01T10:05:00.000Z' })]);
    fireEvent.click(hover('1').getByRole('button', { name: 'Transférer' }));
    expect(dialogProps('forward')).toEqual({ messageId: '1', sourceServerId: 's1', sourceChannelId: 'c1' });
    fireEvent.click(within(openMenu('1')).getByRole('menuitem', { name: 'Signaler' }));
    expect(dialogProps('report')).toEqual({ messageId: '1' });
    expect(screen.queryByRole('dialog', { name: 'forward' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '(modifié)' }));
    expect(dialogProps('history')).toEqual({ messageId: '1' });
    fireEvent.click(hover('1').getByRole('button', { name: 'Me rappeler' }));
    expect(dialogProps('remind')).toEqual({ messageId: '1' });
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens the author’s profile from the avatar or the name, and the author menu on a right click', () => {
    mount([theirs]);
    fireEvent.click(screen.getByRole('button', { name: 'Profil de bob' }), { clientX: 30, clientY: 40 });
    expect(dialogProps('profile')).toEqual({ userId: 'u2', anchor: { x: 30, y: 40 } });
    // A click elsewhere in the list closes it.
    fireEvent.click(screen.getByText('**gras**'));
    expect(screen.queryByRole('dialog', { name: 'profile' })).toBeNull();
    fireEvent.click(within(row('2')).getByRole('button', { name: 'bob' }), { clientX: 5, clientY: 6 });
    expect(dialogProps('profile')).toEqual({ userId: 'u2', anchor: { x: 5, y: 6 } });
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Profil de bob' }), { clientX: 7, clientY: 8 });
    expect(dialogProps('author')).toEqual({ user: { id: 'u2', username: 'bob' }, own: false, position: { x: 7, y: 8 } });
    expect(screen.queryByRole('menu', { name: 'Actions du message' })).toBeNull();
  });

  it('shows the translation under the content, asks once while it runs, and hides it again', async () => {
    let answer: (text: string) => void = () => {};
    const translate = vi.spyOn(c2, 'translate').mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    mount([theirs]);
    const button = () => within(hover('2').getByRole('toolbar')).getByRole('button', { name: /Traduire en français|Masquer la traduction/ });
    fireEvent.click(button());
    fireEvent.click(button());
    expect(translate).toHaveBeenCalledTimes(1);
    expect(translate).toHaveBeenCalledWith('2');
    await act(async () => answer('en gras'));
    const box = screen.getByText('Traduction :').parentElement?.parentElement as HTMLElement;
    expect(box.textContent).toContain('en gras');
    expect(button().getAttribute('aria-label')).toBe('Masquer la traduction');
    fireEvent.click(within(box).getByRole('button', { name: 'Masquer la traduction' }));
    expect(screen.queryByText('Traduction :')).toBeNull();
    // Asking again after hiding asks the server again.
    fireEvent.click(button());
    expect(translate).toHaveBeenCalledTimes(2);
  });
});

describe('reactions', () => {
  it('removes with a chip of the user’s reaction, but the hover quick bar adds it again', () => {
    const { handlers } = mount([theirs]);
    fireEvent.click(screen.getByTitle('2 personnes ont réagi'));
    expect(handlers.onAddReaction).toHaveBeenLastCalledWith(expect.objectContaining({ id: '2' }), '👍', false);
    fireEvent.click(hover('2').getByRole('button', { name: 'Réagir' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Réactions rapides' })).getByRole('button', { name: '👍' }));
    expect(handlers.onAddReaction).toHaveBeenLastCalledWith(expect.objectContaining({ id: '2' }), '👍', true);
    expect(screen.queryByRole('group', { name: 'Réactions rapides' })).toBeNull();
  });

  it('toggles from the "+" palette and adds from the double-click bar', () => {
    const { handlers } = mount([theirs]);
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter une réaction' }));
    const palette = screen.getByRole('group', { name: 'Ajouter une réaction' });
    expect(within(palette).getAllByRole('button')).toHaveLength(20);
    fireEvent.click(within(palette).getByRole('button', { name: '👍' }));
    expect(handlers.onAddReaction).toHaveBeenLastCalledWith(expect.objectContaining({ id: '2' }), '👍', false);
    fireEvent.doubleClick(row('2'), { clientX: 300, clientY: 300 });
    const bar = screen.getByRole('group', { name: 'Réactions rapides' });
    expect(
      within(bar)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['👍', '❤️', '😂', '🎉', '🔥']);
    fireEvent.click(within(bar).getByRole('button', { name: '👍' }));
    expect(handlers.onAddReaction).toHaveBeenLastCalledWith(expect.objectContaining({ id: '2' }), '👍', true);
  });

  it('shows who reacted after resting on a chip, and nothing once the pointer left early', async () => {
    vi.useFakeTimers();
    mount([theirs]);
    const chip = screen.getByTitle('2 personnes ont réagi');
    fireEvent.mouseEnter(chip, { clientX: 200, clientY: 300 });
    act(() => vi.advanceTimersByTime(299));
    fireEvent.mouseLeave(chip);
    act(() => vi.advanceTimersByTime(500));
    expect(reactors.calls).toEqual([]);

    fireEvent.mouseEnter(chip, { clientX: 200, clientY: 300 });
    await act(async () => vi.advanceTimersByTime(300));
    expect(reactors.calls).toEqual([['2', '👍']]);
    const popup = screen.getByRole('dialog', { name: 'Réactions 👍' });
    expect(popup.textContent).toContain('2 réactions');
    expect(
      within(popup)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Bbob', 'Ccarole']);
    fireEvent.mouseLeave(chip);
    expect(screen.queryByRole('dialog', { name: 'Réactions 👍' })).toBeNull();
  });

  it('shows who reacted on a touch hold, and the tap ending it does not toggle', async () => {
    vi.useFakeTimers();
    const { handlers } = mount([theirs]);
    const chip = screen.getByTitle('2 personnes ont réagi');
    touch(chip, 'touchStart', 10, 10);
    await act(async () => vi.advanceTimersByTime(450));
    touch(chip, 'touchEnd', 10, 10);
    fireEvent.click(chip);
    expect(screen.getByRole('dialog', { name: 'Réactions 👍' })).toBeTruthy();
    expect(handlers.onAddReaction).not.toHaveBeenCalled();
    // A plain tap afterwards toggles as usual.
    touch(chip, 'touchStart', 10, 10);
    touch(chip, 'touchEnd', 10, 10);
    fireEvent.click(chip);
    expect(handlers.onAddReaction).toHaveBeenCalledTimes(1);
  });
});

describe('touch gestures', () => {
  it('answers on a swipe right and toggles ❤️ on a double tap', () => {
    const { handlers } = mount([theirs]);
    const r = row('2');
    touch(r, 'touchStart', 10, 100);
    touch(r, 'touchMove', 80, 110);
    expect(r.style.transform).toBe('translateX(31.5px)');
    touch(r, 'touchEnd', 80, 110);
    expect(handlers.onReply).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }));
    expect(r.style.transform).toBe('');

    touch(r, 'touchStart', 10, 100);
    touch(r, 'touchEnd', 12, 101);
    touch(r, 'touchStart', 10, 100);
    touch(r, 'touchEnd', 11, 100);
    expect(handlers.onAddReaction).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }), '❤️', true);
  });

  it('opens the menu after a 500 ms hold without moving, not after one that moved', () => {
    vi.useFakeTimers();
    mount([theirs]);
    const r = row('2');
    touch(r, 'touchStart', 10, 100);
    touch(r, 'touchMove', 30, 100);
    act(() => vi.advanceTimersByTime(600));
    touch(r, 'touchEnd', 30, 100);
    expect(screen.queryByRole('menu')).toBeNull();
    touch(r, 'touchStart', 10, 100);
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getByRole('menu', { name: 'Actions du message' })).toBeTruthy();
  });
});

describe('editing in place', () => {
  const edit = () => {
    fireEvent.click(hover('1').getByRole('button', { name: 'Modifier' }));
    return screen.getByRole('textbox', { name: 'Modifier le message' }) as HTMLTextAreaElement;
  };

  it('sends a changed text on Enter, with the caret first at the end', () => {
    const { handlers } = mount([mine]);
    const box = edit();
    expect(box.value).toBe('le mien');
    expect(box.selectionStart).toBe(7);
    expect(screen.getByText('Entrée pour confirmer · Échap pour annuler')).toBeTruthy();
    expect(within(row('1')).queryByRole('toolbar')).toBeNull();
    fireEvent.change(box, { target: { value: '  le nôtre ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(handlers.onEditMessage).toHaveBeenCalledWith(expect.objectContaining({ id: '1' }), 'le nôtre');
    expect(screen.queryByRole('textbox', { name: 'Modifier le message' })).toBeNull();
  });

  it.each([
    ['an unchanged text', 'le mien', { key: 'Enter' }],
    ['an emptied text', '   ', { key: 'Enter' }],
    ['Escape', 'autre chose', { key: 'Escape' }],
  ])('sends nothing for %s and closes the box', (_case, value, key) => {
    const { handlers } = mount([mine]);
    const box = edit();
    fireEvent.change(box, { target: { value } });
    fireEvent.keyDown(box, key);
    expect(screen.queryByRole('textbox', { name: 'Modifier le message' })).toBeNull();
    expect(handlers.onEditMessage).not.toHaveBeenCalled();
    expect(handlers.onDeleteMessage).not.toHaveBeenCalled();
  });

  it('wraps the selection with the Markdown shortcuts', () => {
    mount([mine]);
    const box = edit();
    box.setSelectionRange(3, 7);
    fireEvent.keyDown(box, { key: 'b', ctrlKey: true });
    expect(box.value).toBe('le **mien**');
    fireEvent.keyDown(box, { key: 'X', ctrlKey: true, shiftKey: true });
    expect(box.value).toBe('le **~~mien~~**');
  });
});
