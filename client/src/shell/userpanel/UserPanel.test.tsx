import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation } from 'react-router';
import type { ReactNode } from 'react';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { createNotificationStores, NotificationStoresProvider, RichContentContext } from '@/messaging';
import { UserPanel } from './UserPanel';
import { fakeScreen } from '@/foundation/testing/screen';

const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn() }));
const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('@/foundation/http/client', async (original) => ({ ...(await original<typeof import('@/foundation/http/client')>()), ApiClient: http }));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), toasts) }));

const NOW = Date.parse('2026-03-10T12:00:00Z');
const mention = (n: number, fields: Record<string, unknown> = {}) => ({
  message_id: `m${n}`,
  channel_id: `c${n}`,
  server_id: 's1',
  channel_name: `canal-${n}`,
  server_name: 'Atelier',
  author_username: 'bruno',
  author_avatar: null,
  content: `Salut @alice numéro ${n}`,
  created_at: new Date(NOW - 5 * 60_000).toISOString(),
  ...fields,
});

const display = fakeScreen();
afterEach(cleanup);

let mentions: unknown[];
beforeEach(() => {
  Object.values(http).forEach((f) => f.mockReset());
  toasts.success.mockReset();
  toasts.error.mockReset();
  mentions = [];
  http.get.mockImplementation(async (path: string) => {
    if (path === '/user/mentions') return { data: mentions };
    throw new Error(`unexpected GET ${path}`);
  });
  http.post.mockResolvedValue({ data: {} });
});

function Where() {
  const l = useLocation();
  return <output data-testid="where">{`${l.pathname}${l.search}`}</output>;
}

function mount(user: Record<string, unknown> = {}) {
  const stores = createTestStores();
  stores.auth.setState({ user: { id: 'u1', username: 'alice', status: 'online', focus_mode: false, ...user } });
  const notifications = createNotificationStores({ get: async () => [], post: async () => ({}) });
  notifications.unread.setState({ counts: { c1: 2, c9: 1 }, serverCounts: { s1: 3 } });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const Wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <NotificationStoresProvider value={notifications}>
          <RichContentContext.Provider value={{ serviceOrigin: '', now: () => NOW }}>
            <MemoryRouter initialEntries={['/servers/s1/channels/c0']}>
              {children}
              <Where />
            </MemoryRouter>
          </RichContentContext.Provider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>
  );
  render(<UserPanel />, { wrapper: Wrapper });
  return { stores, notifications, queryClient };
}

const bell = () => screen.getByRole('button', { name: /^Mentions — / });
const mentionCalls = () => http.get.mock.calls.filter(([p]) => p === '/user/mentions').length;

async function openPopover() {
  fireEvent.click(bell());
  return screen.findByRole('dialog', { name: 'Mentions récentes' });
}

describe('the mentions bell', () => {
  it.each([
    [0, 'Mentions — 0 non lue', null],
    [1, 'Mentions — 1 non lue', '1'],
    [3, 'Mentions — 3 non lues', '3'],
    [100, 'Mentions — 100 non lues', '99+'],
  ])('with %i entries reads %s and shows %s', async (n, label, badge) => {
    mentions = Array.from({ length: n }, (_, i) => mention(i));
    mount();
    await screen.findByRole('button', { name: label });
    expect(screen.queryByTestId('mentions-badge')?.textContent ?? null).toBe(badge);
  });

  it('lists each entry with its author, channel, age, cut content and server', async () => {
    mentions = [mention(1, { content: `${'x'.repeat(85)}`, created_at: new Date(NOW - 3 * 3_600_000).toISOString() }), mention(2, { author_avatar: '/uploads/b.png' })];
    mount();
    await screen.findByRole('button', { name: 'Mentions — 2 non lues' });
    const popover = await openPopover();
    const [first, second] = within(popover).getAllByRole('listitem');
    expect(first!.textContent).toBe(`Bbruno dans canal-1il y a 3h${'x'.repeat(80)}…Atelier`);
    expect(second!.querySelector('img')?.getAttribute('src')).toBe('/uploads/b.png');
    expect(second!.textContent).toContain('il y a 5min');
  });

  it('says so when there is nothing, without the link under the list', async () => {
    mount();
    await waitFor(() => expect(mentionCalls()).toBe(1));
    const popover = await openPopover();
    expect(within(popover).getByText('Aucune mention récente')).toBeTruthy();
    expect(within(popover).getAllByRole('button', { name: 'Tout marquer comme lu' })).toHaveLength(1);
  });

  it('choosing an entry opens the message, reads its channel, refreshes the list and closes', async () => {
    mentions = [mention(1), mention(2)];
    mount();
    await screen.findByRole('button', { name: 'Mentions — 2 non lues' });
    const popover = await openPopover();
    let settle!: () => void;
    http.post.mockImplementation(() => new Promise((resolve) => (settle = () => resolve({ data: {} }))));
    mentions = [mention(1)];
    fireEvent.click(within(popover).getByText(/numéro 2/));
    expect(screen.getByTestId('where').textContent).toBe('/servers/s1/channels/c2?highlight=m2');
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(http.post).toHaveBeenCalledWith('/channels/c2/read'));
    // The list is asked again only once the server has the read marker.
    expect(mentionCalls()).toBe(1);
    await act(async () => settle());
    await screen.findByRole('button', { name: 'Mentions — 1 non lue' });
  });

  it('a refused read marker leaves the list alone and says nothing', async () => {
    mentions = [mention(1)];
    mount();
    await screen.findByRole('button', { name: 'Mentions — 1 non lue' });
    http.post.mockRejectedValue(new Error('refused'));
    fireEvent.click(within(await openPopover()).getByText(/numéro 1/));
    await waitFor(() => expect(http.post).toHaveBeenCalledTimes(1));
    await act(async () => {});
    expect(mentionCalls()).toBe(1);
    expect(toasts.error).not.toHaveBeenCalled();
  });

  it('the header button reads everything: counts emptied, the server told, then the list fetched again', async () => {
    mentions = [mention(1), mention(2)];
    const { notifications } = mount();
    await screen.findByRole('button', { name: 'Mentions — 2 non lues' });
    const popover = await openPopover();
    let settle!: () => void;
    http.post.mockImplementation(() => new Promise((resolve) => (settle = () => resolve({ data: {} }))));
    mentions = [];
    fireEvent.click(within(within(popover).getByRole('banner')).getByRole('button', { name: 'Tout marquer comme lu' }));
    await waitFor(() => expect(http.post).toHaveBeenCalled());
    // Counts go at once; the list waits for the server, or it could come back unchanged.
    expect(notifications.unread.getState().counts).toEqual({});
    expect(mentionCalls()).toBe(1);
    await act(async () => settle());
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Tout marqué comme lu'));
    expect(http.post.mock.calls).toEqual([['/unread/mark-all']]);
    expect(notifications.unread.getState().counts).toEqual({});
    expect(notifications.unread.getState().serverCounts).toEqual({});
    expect(within(popover).getByText('Aucune mention récente')).toBeTruthy();
    expect(bell().getAttribute('aria-label')).toBe('Mentions — 0 non lue');
  });

  it('the link under the list reads each listed channel once and drops only their counts', async () => {
    mentions = [mention(1), mention(2), mention(3, { channel_id: 'c1' })];
    const { notifications } = mount();
    await screen.findByRole('button', { name: 'Mentions — 3 non lues' });
    const popover = await openPopover();
    http.post.mockImplementation(async (path: string) => {
      if (path === '/channels/c2/read') throw new Error('refused');
      return { data: {} };
    });
    mentions = [mention(2)];
    fireEvent.click(within(within(popover).getByRole('contentinfo')).getByRole('button', { name: 'Tout marquer comme lu' }));
    await screen.findByRole('button', { name: 'Mentions — 1 non lue' });
    expect(http.post.mock.calls.map(([p]) => p)).toEqual(['/channels/c1/read', '/channels/c2/read']);
    expect(notifications.unread.getState().counts).toEqual({ c9: 1 });
    expect(notifications.unread.getState().serverCounts).toEqual({ s1: 1 });
  });

  it('Escape and the close button close it, and the focus goes back to the bell', async () => {
    mount();
    await waitFor(() => expect(mentionCalls()).toBe(1));
    bell().focus();
    const popover = await openPopover();
    expect(popover.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(bell());
    fireEvent.click(within(await openPopover()).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is a bottom sheet over a backdrop on a narrow screen', async () => {
    display.narrow = true;
    mount();
    const sheet = await openPopover();
    expect(sheet.style.left).toBe('');
    expect(sheet.previousElementSibling?.getAttribute('aria-hidden')).toBe('true');
  });
});

describe('focus mode', () => {
  const focusButton = () => screen.getByRole('button', { name: /mode focus/i });

  it.each([
    [false, true, 'Mode focus activé 🔕', 'Mode focus actif — cliquer pour désactiver'],
    [true, false, 'Mode focus désactivé 🔔', 'Activer mode focus (muet notifications)'],
  ])('from %s asks for %s, keeps the answer and says so', async (from, to, said, title) => {
    http.patch.mockResolvedValue({ data: { id: 'u1', username: 'alice', focus_mode: to } });
    const { stores } = mount({ focus_mode: from });
    expect(focusButton().getAttribute('aria-pressed')).toBe(String(from));
    fireEvent.click(focusButton());
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith(said));
    expect(http.patch).toHaveBeenCalledWith('/user/focus-mode', { enabled: to });
    expect(stores.auth.getState().user?.focus_mode).toBe(to);
    expect(focusButton().getAttribute('aria-pressed')).toBe(String(to));
    expect(focusButton().getAttribute('title')).toBe(title);
  });

  it('a refusal says "Erreur" and leaves the mode as it was', async () => {
    http.patch.mockRejectedValue(new Error('offline'));
    const { stores } = mount({ focus_mode: false });
    fireEvent.click(focusButton());
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith('Erreur'));
    expect(toasts.success).not.toHaveBeenCalled();
    expect(stores.auth.getState().user?.focus_mode).toBe(false);
    expect(focusButton().getAttribute('aria-pressed')).toBe('false');
  });
});
