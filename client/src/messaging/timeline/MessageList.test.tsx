import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { qk } from '@/foundation/query/keys';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { createNotificationStores, NotificationStoresProvider } from '../notifications/stores';
import { createMessageStore } from './messageStore';
import { MessageList, type MessageListProps } from './MessageList';
import { MessageStoreProvider } from './stores';
import { makeMessage, range } from './testing';

// Counts the drawings of message bodies: one new message must not re-draw the others.
const bodyDraws = vi.hoisted(() => ({ count: 0 }));
vi.mock('../MessageBody', () => ({
  MessageBody: ({ content }: { content: string | null }) => {
    bodyDraws.count++;
    return <div>{content}</div>;
  },
}));

// The members list the filter needs arrives when the test says so.
const members = vi.hoisted(() => ({ resolve: (_: unknown) => {} }));
vi.mock('./api', async (original) => ({
  ...(await original<typeof import('./api')>()),
  fetchMembersDetailed: () => new Promise((resolve) => (members.resolve = resolve)),
}));

const offline = () => Promise.reject(new Error('offline'));

interface Setup {
  messages?: ReturnType<typeof range>;
  unread?: number;
  settings?: Record<string, unknown>;
  props?: Partial<MessageListProps>;
}

function mount({ messages = [], unread = 0, settings = {}, props = {} }: Setup = {}) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  queryClient.setQueryData(['user_settings'], settings);
  queryClient.setQueryData(qk.customEmojis('s1'), []);
  const stores = createTestStores();
  stores.auth.setState({ user: { id: 'me', username: 'moi' } });
  const notifications = createNotificationStores({ get: offline, post: offline });
  if (unread) notifications.unread.setState({ counts: { c1: unread } });
  const store = createMessageStore(stores.typing);
  store.getState().addMessages('c1', messages, false);
  const handlers = { onDeleteMessage: vi.fn(), onEditMessage: vi.fn(), onAddReaction: vi.fn(), onReply: vi.fn(), onPinMessage: vi.fn() };
  const view = render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <NotificationStoresProvider value={notifications}>
          <MessageStoreProvider value={store}>
            <MessageList channelId="c1" serverId="s1" {...handlers} {...props} />
          </MessageStoreProvider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
  return { store, queryClient, handlers, stores, view };
}

/** Puts the reader `distance` px above the bottom of a 2 000 px list and tells the list. */
function scrollTo(distance: number) {
  const el = screen.getByTestId('timeline');
  Object.defineProperty(el, 'scrollHeight', { configurable: true, value: 2000 });
  Object.defineProperty(el, 'clientHeight', { configurable: true, value: 400 });
  el.scrollTop = 2000 - 400 - distance;
  fireEvent.scroll(el);
}

/** Lets the list draw what came after its drawing of this frame. */
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

const jumpButton = () => screen.queryByRole('button', { name: /^Aller en bas/ });
const liveRegion = (container: HTMLElement) => container.querySelector('[aria-live="polite"]')?.textContent;

describe('MessageList', () => {
  let centred: string[];
  beforeEach(() => {
    centred = [];
    bodyDraws.count = 0;
    Element.prototype.scrollIntoView = function (this: Element) {
      centred.push(this.id);
    };
  });
  afterEach(() => vi.useRealTimers());

  it('opens on the first unread message, at max(0, length − count), with the divider above it', () => {
    mount({ messages: range(1, 50), unread: 3 });
    expect(centred[0]).toBe('msg-48');
    const divider = screen.getByRole('separator', { name: 'Nouveaux messages' });
    expect(divider.parentElement?.querySelector('[id^="msg-"]')?.id).toBe('msg-48');
  });

  it('starts at the first loaded message when more are unread than loaded', () => {
    mount({ messages: range(1, 10), unread: 30 });
    expect(centred[0]).toBe('msg-1');
  });

  it('counts appended messages only while the reader is away from the bottom', async () => {
    const { store, view } = mount({ messages: range(1, 20) });
    act(() => void store.getState().addMessage(makeMessage(21)));
    expect(jumpButton()).toBeNull();
    expect(liveRegion(view.container)).toBe('');

    act(() => scrollTo(500));
    act(() => void store.getState().addMessage(makeMessage(22)));
    act(() => void store.getState().addMessage(makeMessage(23)));
    await nextFrame();
    expect(jumpButton()?.getAttribute('aria-label')).toBe('Aller en bas — 2 nouveaux messages');
    expect(liveRegion(view.container)).toBe('2 nouveaux messages non lus');

    // an older page and a deletion change nothing
    act(() => store.getState().addMessages('c1', [makeMessage(0)], true));
    act(() => store.getState().deleteMessage('c1', '5'));
    await nextFrame();
    expect(jumpButton()?.getAttribute('aria-label')).toBe('Aller en bas — 2 nouveaux messages');

    act(() => scrollTo(10));
    expect(liveRegion(view.container)).toBe('');
  });

  it('counts live messages a window away from the live end lets pass, and reloads the latest page from the button', async () => {
    const onJumpToLatest = vi.fn(async () => {});
    const { store } = mount({ messages: range(1, 20), props: { onJumpToLatest } });
    act(() => store.getState().applyAroundPage('c1', range(1, 20)));
    act(() => void store.getState().addMessage(makeMessage(30)));
    await nextFrame();
    const button = jumpButton();
    expect(button?.getAttribute('aria-label')).toBe('Aller en bas — 1 nouveau message');
    await act(async () => button?.click());
    expect(onJumpToLatest).toHaveBeenCalledTimes(1);
  });

  it('asks for an older page when the wheel turns up at the very top, where no scroll event comes', async () => {
    const onLoadMore = vi.fn(async () => false);
    mount({ messages: range(1, 20), props: { onLoadMore } });
    const el = screen.getByTestId('timeline');
    el.scrollTop = 0;
    fireEvent.wheel(el, { deltaY: 120 });
    expect(onLoadMore).not.toHaveBeenCalled();
    fireEvent.wheel(el, { deltaY: -120 });
    await waitFor(() => expect(onLoadMore).toHaveBeenCalledTimes(1));
  });

  it('re-draws only the new row when a message arrives', async () => {
    const { store } = mount({ messages: range(1, 200) });
    await nextFrame();
    const before = bodyDraws.count;
    act(() => void store.getState().addMessage(makeMessage(201)));
    expect(bodyDraws.count - before).toBe(1);
    await nextFrame();
    act(() => store.getState().updateMessage('c1', '180', { content: 'changé' }));
    await nextFrame();
    expect(bodyDraws.count - before).toBe(2);
  });

  it('glides to a lone new message but jumps straight to the end of a burst', async () => {
    const { store } = mount({ messages: range(1, 20) });
    await nextFrame();
    const el = screen.getByTestId('timeline');
    const glides: unknown[] = [];
    el.scrollTo = ((options: ScrollToOptions) => void glides.push(options.behavior)) as typeof el.scrollTo;
    act(() => void store.getState().addMessage(makeMessage(21)));
    expect(glides).toEqual(['smooth']);
    await nextFrame();
    act(() => {
      for (let id = 22; id <= 30; id++) store.getState().addMessage(makeMessage(id));
    });
    expect(glides).toEqual(['smooth']);
  });

  it('draws a burst of messages once per frame, the first at once and the rest with the next frame', async () => {
    const { store } = mount({ messages: range(1, 20) });
    await nextFrame();
    const rows = () => document.querySelectorAll('[data-message-id]').length;
    act(() => void store.getState().addMessage(makeMessage(21)));
    expect(rows()).toBe(21);
    const before = bodyDraws.count;
    act(() => {
      for (let id = 22; id <= 40; id++) store.getState().addMessage(makeMessage(id));
    });
    for (let id = 41; id <= 45; id++) act(() => void store.getState().addMessage(makeMessage(id)));
    expect(rows()).toBe(21);
    await nextFrame();
    expect(rows()).toBe(45);
    expect(bodyDraws.count - before).toBe(24);
  });

  it('draws the newest rows first and draws back to a quoted message before jumping to it', () => {
    const messages = [...range(1, 299), makeMessage(300, { reply_to: '10', reply_to_username: 'alice', reply_to_content: 'message 10' })];
    mount({ messages });
    expect(document.getElementById('msg-10')).toBeNull();
    expect(document.getElementById('msg-300')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /message 10/ }));
    expect(document.getElementById('msg-10')).toBeTruthy();
    expect(centred).toContain('msg-10');
    expect(document.getElementById('msg-10')?.className).toMatch(/highlighted/);
  });

  it('shows the error with a retry while nothing is stored, and the empty state after 400 ms', () => {
    vi.useFakeTimers();
    const onRetryLoad = vi.fn();
    const first = mount({ props: { loadError: true, onRetryLoad } });
    expect(screen.getByText('Impossible de charger les messages')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(onRetryLoad).toHaveBeenCalled();
    first.view.unmount();

    mount();
    expect(screen.getByTestId('timeline-placeholder')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(400));
    expect(screen.getByText("Aucun message ici… pour l'instant.")).toBeTruthy();
    expect(screen.getByText('Soyez le premier à envoyer un message !')).toBeTruthy();
  });

  it('removes ephemeral messages at their time', () => {
    vi.useFakeTimers();
    const soon = new Date(Date.now() + 3000).toISOString();
    const { store } = mount({ messages: [makeMessage(1), makeMessage(2, { expires_at: soon })] });
    act(() => void vi.advanceTimersByTime(5000));
    expect(store.getState().messagesByChannel.c1?.map((m) => m.id)).toEqual(['1']);
  });

  it('groups messages and draws one avatar per group', () => {
    const base = Date.UTC(2026, 5, 1, 10);
    const at = (n: number, ms: number, author = 'u1') => makeMessage(n, { created_at: new Date(base + ms).toISOString(), author_id: author });
    mount({ messages: [at(1, 0), at(2, 299_000), at(3, 599_000), at(4, 600_000, 'u2')] });
    const grouped = ['1', '2', '3', '4'].map((id) => document.getElementById(`msg-${id}`)?.hasAttribute('data-grouped'));
    expect(grouped).toEqual([false, true, false, false]);
    expect(screen.getAllByTitle('Profil de alice')).toHaveLength(3);
  });
});

describe('MessageRow drawing', () => {
  beforeEach(() => {
    Element.prototype.scrollIntoView = () => {};
  });

  it('draws quotes, forwards, stickers, files, reactions and badges', () => {
    const file = { id: 'f1', url: '/uploads/abc.pdf', filename: 'rapport.pdf', content_type: 'application/pdf', size: 1536, expires_at: null };
    const { handlers } = mount({
      messages: [
        makeMessage(1, { reply_to: '0', reply_to_username: null, reply_to_content: null, content: 'réponse', pinned: true, edited_at: '2026-12-16T10:02:00.000Z' }),
        makeMessage(2, { author_id: 'u2', author_username: 'bob', content: '[sticker:🐱:chat]', forward_from_id: '9', forward_from_username: null }),
        makeMessage(3, {
          author_id: 'u3',
          author_username: 'robot',
          author_is_bot: true,
          author_verified: true,
          content: null,
          attachments: [file],
          reactions: [{ emoji: '👍', count: 2, me: true }],
        }),
      ],
    });
    expect(screen.getByText('Message original supprimé')).toBeTruthy();
    expect(screen.getByText('Épinglé')).toBeTruthy();
    expect(screen.getByTitle("Voir l'historique des modifications").textContent).toBe('(modifié)');
    expect(screen.getByText('Transféré de @inconnu')).toBeTruthy();
    expect(screen.getByText('🐱')).toBeTruthy();
    expect(screen.queryByText('[sticker:🐱:chat]')).toBeNull();
    expect(screen.getByText('BOT')).toBeTruthy();
    expect(screen.getByTitle('Utilisateur vérifié')).toBeTruthy();
    const link = screen.getByRole('link', { name: /rapport\.pdf/ });
    expect(link.getAttribute('href')).toBe('/uploads/abc.pdf');
    expect(within(link).getByText('1.5 KB')).toBeTruthy();
    const chip = screen.getByTitle('2 personnes ont réagi');
    expect(chip.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTitle('Ajouter une réaction'));
    fireEvent.click(within(screen.getByRole('group', { name: 'Ajouter une réaction' })).getByRole('button', { name: '🔥' }));
    expect(handlers.onAddReaction).toHaveBeenCalledWith(expect.objectContaining({ id: '3' }), '🔥', true);
  });

  it('offers editing on own messages only and deletion on own ones or with the right', () => {
    const messages = [makeMessage(1, { author_id: 'me' }), makeMessage(2, { author_id: 'u2', created_at: '2026-12-16T12:00:00.000Z' })];
    const first = mount({ messages });
    const own = document.getElementById('msg-1') as HTMLElement;
    const other = document.getElementById('msg-2') as HTMLElement;
    fireEvent.mouseEnter(own);
    fireEvent.mouseEnter(other);
    expect(within(own).queryByRole('button', { name: 'Modifier' })).toBeTruthy();
    expect(within(own).queryByRole('button', { name: 'Supprimer' })).toBeTruthy();
    expect(within(other).queryByRole('button', { name: 'Modifier' })).toBeNull();
    expect(within(other).queryByRole('button', { name: 'Supprimer' })).toBeNull();
    fireEvent.click(within(other).getByRole('button', { name: 'Répondre' }));
    expect(first.handlers.onReply).toHaveBeenCalledWith(expect.objectContaining({ id: '2' }));
    first.view.unmount();

    mount({ messages, props: { canManageMessages: true } });
    const row = document.getElementById('msg-2') as HTMLElement;
    expect(within(row).queryByRole('toolbar')).toBeNull();
    fireEvent.mouseEnter(row);
    expect(within(row).queryByRole('button', { name: 'Supprimer' })).toBeTruthy();
  });

  it('keeps others’ media covered until the members needed by the filter are known', async () => {
    const image = { id: 'i1', url: '/uploads/p.png', filename: 'p.png', content_type: 'image/png', size: 10, expires_at: null };
    mount({
      settings: { explicit_content_filter: 'members_without_roles' },
      messages: [makeMessage(1, { author_id: 'u2', attachments: [image] }), makeMessage(2, { author_id: 'me', attachments: [{ ...image, id: 'i2' }] })],
    });
    const cover = 'Contenu potentiellement explicite — cliquer pour afficher';
    expect(screen.getAllByText(cover)).toHaveLength(1);
    act(() => members.resolve([{ user_id: 'u2', roles: ['r1'] }]));
    await waitFor(() => expect(screen.queryByText(cover)).toBeNull());
  });

  it('reveals a role-less author’s media on request', async () => {
    const image = { id: 'i1', url: '/uploads/p.png', filename: 'p.png', content_type: 'image/png', size: 10, expires_at: null };
    mount({ settings: { explicit_content_filter: 'members_without_roles' }, messages: [makeMessage(1, { author_id: 'u2', attachments: [image] })] });
    act(() => members.resolve([{ user_id: 'u2', roles: [] }]));
    await waitFor(() => expect(screen.getByRole('button', { name: 'p.png' }).tabIndex).toBe(-1));
    fireEvent.click(screen.getByText('Contenu potentiellement explicite — cliquer pour afficher'));
    expect(screen.queryByText('Contenu potentiellement explicite — cliquer pour afficher')).toBeNull();
  });
});
