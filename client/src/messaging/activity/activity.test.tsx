import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { decodeActivityItem, type ActivityItem } from './api';
import { activitySentence, closesPanel, nextActivityOffset, pageItems, panelBadge, panelItems, relativeTime } from './activity.pure';
import { ActivityPage } from './ActivityPage';
import { ActivityPanel } from './ActivityPanel';

const { fetchFeed } = vi.hoisted(() => ({ fetchFeed: vi.fn() }));
vi.mock('./api', async (original) => ({ ...(await original<typeof import('./api')>()), fetchActivityFeed: fetchFeed }));

afterEach(cleanup);
beforeEach(() => fetchFeed.mockReset());

const item = (id: string, type: string, fields: Record<string, unknown> = {}): ActivityItem =>
  decodeActivityItem({ id, type, actor: { username: `u${id}` }, timestamp: new Date().toISOString(), ...fields });

const sentence = (i: ActivityItem) =>
  activitySentence(i)
    .map((r) => (r.bold ? `[${r.text}]` : r.text))
    .join('');

describe('activity sentences', () => {
  it.each([
    ['server_join', { actor: { username: 'léa' }, server: { name: 'Atelier' } }, '[@léa] a rejoint [Atelier]'],
    ['server_join', { actor: { username: 'léa' }, server: null }, '[@léa] a rejoint un serveur'],
    ['friend_join_server', { actor: { username: 'max' }, server: { name: 'Jeux' } }, '[@max] (ami) a rejoint [Jeux]'],
    ['friend_join_server', { actor: { username: 'max' } }, '[@max] (ami) a rejoint un serveur'],
    [
      'message_pin',
      { actor: { username: 'léa' }, channel: { name: 'général' }, server: { name: 'Atelier' } },
      '[@léa] a épinglé un message dans [#général] sur [Atelier]',
    ],
    ['message_pin', { actor: { username: 'léa' }, channel: { name: 'général' } }, '[@léa] a épinglé un message dans [#général]'],
    ['message_pin', { actor: { username: 'léa' }, server: { name: 'Atelier' } }, '[@léa] a épinglé un message dans un canal sur [Atelier]'],
  ])('%s %o', (type, fields, expected) => {
    expect(sentence(item('1', type, fields))).toBe(expected);
  });

  it('reads both shapes of an item', () => {
    const raw = {
      id: 7,
      type: 'mention',
      user: { username: 'max', avatar: '/a.png' },
      channel_name: 'général',
      content: 'salut @léa',
      timestamp: '2026-01-01T00:00:00Z',
    };
    expect(decodeActivityItem(raw)).toEqual({
      id: '7',
      type: 'mention',
      actor: null,
      user: { username: 'max', avatar: '/a.png' },
      server: null,
      channel: null,
      channel_name: 'général',
      content: 'salut @léa',
      timestamp: '2026-01-01T00:00:00Z',
    });
  });
});

describe('activity rules', () => {
  it.each([
    [20, 40, 40],
    [19, 39, undefined],
    [0, 0, undefined],
  ])('a last page of %i after %i loaded asks next for %s', (last, loaded, next) => {
    expect(nextActivityOffset(last, loaded)).toBe(next);
  });

  it('the page keeps its three kinds, filtered by chip', () => {
    const items = [item('1', 'server_join'), item('2', 'mention'), item('3', 'friend_join_server'), item('4', 'message_pin'), item('5', 'reaction')];
    const ids = (f: Parameters<typeof pageItems>[1]) => pageItems(items, f).map((i) => i.id);
    expect([ids('all'), ids('friends'), ids('servers')]).toEqual([['1', '3', '4'], ['3'], ['1', '4']]);
  });

  it('the panel shows 50 at most and says so', () => {
    const many = Array.from({ length: 53 }, (_, i) => item(String(i), i % 2 ? 'mention' : 'reaction'));
    expect([panelItems(many, 'all').shown.length, panelItems(many, 'all').capped]).toEqual([50, true]);
    expect([panelItems(many, 'mention').shown.length, panelItems(many, 'mention').capped]).toEqual([26, false]);
    expect([panelBadge('mention'), panelBadge('reaction'), panelBadge('message'), panelBadge('autre')]).toEqual(['mention', 'réaction', 'message', 'message']);
  });

  it('relative times are French with their suffix', () => {
    const now = new Date('2026-03-10T12:00:00Z');
    expect(relativeTime('2026-03-10T11:55:00Z', now)).toBe('il y a 5 minutes');
    expect(relativeTime('2026-03-08T12:00:00Z', now)).toBe('il y a 2 jours');
    expect(relativeTime('2026-03-10T12:00:20Z', now)).toBe('il y a moins d’une minute');
    expect(relativeTime('pas une date', now)).toBe('');
  });

  it.each([
    [71, 0, true],
    [70, 0, false],
    [120, 59, true],
    [120, -60, false],
    [-100, 0, false],
  ])('a swipe of %i, %i closes the panel: %s', (dx, dy, closes) => {
    expect(closesPanel(dx, dy)).toBe(closes);
  });
});

function mount(ui: React.ReactNode) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={queryClient}>{ui}</QueryClientProvider>);
}

const page = (from: number, n: number, type = 'server_join') => Array.from({ length: n }, (_, i) => item(String(from + i), type, { server: { name: 'Atelier' } }));

describe('the activity page', () => {
  it('pages by 20 from the number loaded, and stops after a short page', async () => {
    fetchFeed.mockImplementation((_limit: number, offset: number) => Promise.resolve(offset === 0 ? page(0, 20) : page(20, 19)));
    mount(<ActivityPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Voir plus' }));
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(39));
    expect(fetchFeed.mock.calls).toEqual([
      [20, 0],
      [20, 20],
    ]);
    expect(screen.queryByRole('button', { name: 'Voir plus' })).toBeNull();
  });

  it('offers no "Voir plus" after a first page of 19, and filters what is loaded', async () => {
    // 19 items, one of a kind the page does not show.
    fetchFeed.mockResolvedValue([...page(0, 17), item('f', 'friend_join_server', { server: { name: 'Jeux' } }), item('x', 'mention')]);
    mount(<ActivityPage />);
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(18));
    expect(screen.queryByRole('button', { name: 'Voir plus' })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Amis' }));
    expect(screen.getByRole('listitem').textContent).toContain('@uf (ami) a rejoint Jeux');
    expect(fetchFeed).toHaveBeenCalledTimes(1);
  });

  it('says when a filter shows nothing, and when a page fails', async () => {
    fetchFeed.mockResolvedValueOnce(page(0, 20)).mockRejectedValueOnce(new Error('réseau'));
    mount(<ActivityPage />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Amis' }));
    expect(screen.getByText('Aucune activité pour ce filtre')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voir plus' }));
    expect(await screen.findByText("Erreur lors du chargement de l'activité.")).toBeTruthy();
  });
});

describe('the activity panel', () => {
  it('shows six placeholders while loading, then the items with their badge and channel', async () => {
    let answer: (items: ActivityItem[]) => void = () => {};
    fetchFeed.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    mount(<ActivityPanel narrow={false} onClose={() => {}} />);
    expect(screen.getAllByTestId('activity-placeholder')).toHaveLength(6);
    answer([item('1', 'mention', { user: { username: 'max' }, channel_name: 'général', content: 'salut' }), item('2', 'message', { user: null })]);
    await waitFor(() => expect(screen.queryAllByTestId('activity-placeholder')).toHaveLength(0));
    const rows = screen.getAllByRole('listitem');
    // Each row: the initial, the name, the kind, the channel, the content.
    expect(rows.map((r) => r.textContent?.replace(/il y a.*$/, ''))).toEqual(['Mmaxmention#généralsalut', 'UUtilisateurmessage']);
    expect(fetchFeed).toHaveBeenCalledWith(50);
  });

  it('has an empty text for each tab, and its close button and swipe close it', async () => {
    fetchFeed.mockResolvedValue([item('1', 'reaction', { user: { username: 'max' } })]);
    const onClose = vi.fn();
    mount(<ActivityPanel narrow onClose={onClose} />);
    const tabs = await screen.findByRole('tablist', { name: "Filtrer l'activité" });
    await screen.findByText('max');
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Mentions' }));
    expect(screen.getByText('Aucune activité récente')).toBeTruthy();
    expect(screen.getByText('Essayez le filtre "Tout"')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: "Fermer l'activité récente" }));
    const panel = screen.getByRole('complementary', { name: 'Activité récente' });
    fireEvent.touchStart(panel, { touches: [{ clientX: 10, clientY: 100 }] });
    fireEvent.touchEnd(panel, { changedTouches: [{ clientX: 90, clientY: 120 }] });
    fireEvent.touchStart(panel, { touches: [{ clientX: 10, clientY: 100 }] });
    fireEvent.touchEnd(panel, { changedTouches: [{ clientX: 50, clientY: 100 }] });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('with nothing at all, points to where activity will come from', async () => {
    fetchFeed.mockResolvedValue([]);
    mount(<ActivityPanel narrow={false} onClose={() => {}} />);
    expect(await screen.findByText('Les messages et mentions apparaîtront ici')).toBeTruthy();
  });
});
