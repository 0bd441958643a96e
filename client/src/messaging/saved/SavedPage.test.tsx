import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation } from 'react-router';
import type { SavedEntry } from './api';
import { RichContentContext } from '../markdown/context';
import { SavedPage } from './SavedPage';
import { fakeScreen } from '@/foundation/testing/screen';

const { fetchSaved, unsave, toastSuccess, toastError } = vi.hoisted(() => ({ fetchSaved: vi.fn(), unsave: vi.fn(), toastSuccess: vi.fn(), toastError: vi.fn() }));
vi.mock('./api', async (original) => ({ ...(await original<typeof import('./api')>()), fetchSaved, unsaveMessage: unsave }));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), { error: toastError, success: toastSuccess }) }));

const display = fakeScreen();
afterEach(cleanup);
beforeEach(() => {
  fetchSaved.mockReset();
  unsave.mockReset();
  toastSuccess.mockReset();
  toastError.mockReset();
});

const hoursAgo = (h: number) => new Date(Date.now() - h * 3_600_000).toISOString();

function entry(id: string, fields: Partial<SavedEntry> = {}): SavedEntry {
  return {
    id,
    message_id: `m${id}`,
    channel_id: 'c1',
    server_id: 's1',
    server_name: 'Atelier',
    channel_name: 'général',
    author_username: 'lea',
    author_avatar: null,
    content: `texte ${id}`,
    attachments: [],
    created_at: hoursAgo(0),
    saved_at: hoursAgo(0),
    ...fields,
  };
}

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

function show(props: Parameters<typeof SavedPage>[0] = {}, serviceOrigin = '') {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  queryClient.setQueryData(['user_settings'], {});
  render(
    <QueryClientProvider client={queryClient}>
      <RichContentContext.Provider value={{ serviceOrigin }}>
        <MemoryRouter initialEntries={['/saved']}>
          <SavedPage {...props} />
          <Where />
        </MemoryRouter>
      </RichContentContext.Provider>
    </QueryClientProvider>,
  );
}

describe('the saved messages page', () => {
  it('says how to save when nothing is saved, and names the kind under a filter', async () => {
    fetchSaved.mockResolvedValue([]);
    show();
    expect(await screen.findByText('Aucun message sauvegardé')).toBeTruthy();
    expect(screen.getByText("Survole un message et clique sur l'icône Bookmark pour le sauvegarder.")).toBeTruthy();
    fireEvent.click(within(screen.getByRole('tablist', { name: 'Filtrer les messages sauvegardés' })).getByRole('tab', { name: 'Liens' }));
    expect(screen.getByText('Aucun message de type "link"')).toBeTruthy();
  });

  it('on narrow screens draws its own "Retour" to the navigation, and claims the layout\'s button', async () => {
    fetchSaved.mockResolvedValue([]);
    const release = vi.fn();
    const claim = vi.fn(() => release);
    const openSidebar = vi.fn();
    display.narrow = true;
    show({ onOpenSidebar: openSidebar, claimNavigationButton: claim });
    fireEvent.click(screen.getByRole('button', { name: 'Retour' }));
    expect([openSidebar.mock.calls.length, claim.mock.calls.length]).toEqual([1, 1]);
    cleanup();
    expect(release).toHaveBeenCalledTimes(1);
    display.narrow = false;
    show({ onOpenSidebar: openSidebar, claimNavigationButton: claim });
    expect(screen.queryByRole('button', { name: 'Retour' })).toBeNull();
    expect(claim).toHaveBeenCalledTimes(1);
  });

  it('filters by kind and shows the count of the period', async () => {
    fetchSaved.mockResolvedValue([
      entry('1'),
      entry('2', { content: 'https://ex.fr/page' }),
      entry('3', { attachments: [{ url: '/uploads/p.png', filename: 'p.png', content_type: 'image/png', size: 2048 }] }),
      entry('4', { attachments: [{ url: '/uploads/r.pdf', filename: 'rapport.pdf', content_type: 'application/pdf', size: 3000 }] }),
    ]);
    show();
    const today = await screen.findByRole('region', { name: "Aujourd'hui — 4" });
    expect(within(today).getAllByRole('article')).toHaveLength(4);
    const tabs = screen.getByRole('tablist', { name: 'Filtrer les messages sauvegardés' });
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Fichiers' }));
    expect(screen.getByRole('region', { name: "Aujourd'hui — 1" })).toBeTruthy();
    expect(screen.getByText('rapport.pdf')).toBeTruthy();
    expect(screen.getByText('2.9 Ko')).toBeTruthy();
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Images' }));
    const link = screen.getByRole('link', { name: 'Ouvrir p.png' });
    expect([link.getAttribute('href'), link.getAttribute('target')]).toEqual(['/uploads/p.png', '_blank']);
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Messages' }));
    expect(screen.getByText('texte 1')).toBeTruthy();
    expect(screen.queryByText('https://ex.fr/page')).toBeNull();
  });

  it('in the desktop program takes uploads and avatars from the service origin', async () => {
    fetchSaved.mockResolvedValue([
      entry('1', { author_avatar: '/uploads/lea.png', attachments: [{ url: '/uploads/p.png', filename: 'p.png', content_type: 'image/png', size: 1 }] }),
    ]);
    show({}, 'http://svc.test');
    const link = await screen.findByRole('link', { name: 'Ouvrir p.png' });
    expect(link.getAttribute('href')).toBe('http://svc.test/uploads/p.png');
    expect([...screen.getByRole('article').querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([
      'http://svc.test/uploads/lea.png',
      'http://svc.test/uploads/p.png',
    ]);
  });

  it('orders by the chosen direction', async () => {
    fetchSaved.mockResolvedValue([entry('old', { saved_at: hoursAgo(20 / 3600) }), entry('new', { saved_at: hoursAgo(10 / 3600) })]);
    show();
    await screen.findByText('texte old');
    const order = () => screen.getAllByRole('article').map((a) => /texte (old|new)/.exec(a.textContent ?? '')?.[1]);
    expect(order()).toEqual(['new', 'old']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Ordre' }), { target: { value: 'oldest' } });
    expect(order()).toEqual(['old', 'new']);
  });

  it('cuts a long text until "Voir plus", and "Réduire" cuts it again', async () => {
    const long = 'a'.repeat(240) + 'FIN';
    fetchSaved.mockResolvedValue([entry('1', { content: long })]);
    show();
    const more = await screen.findByRole('button', { name: 'Voir plus' });
    const card = screen.getByRole('article');
    expect(card.textContent).toContain('a'.repeat(200) + '…');
    expect(card.textContent).not.toContain('FIN');
    fireEvent.click(more);
    expect(card.textContent).toContain('FIN');
    fireEvent.click(screen.getByRole('button', { name: 'Réduire' }));
    expect(card.textContent).not.toContain('FIN');
  });

  it('shows where the message lives and goes to it', async () => {
    fetchSaved.mockResolvedValue([entry('1')]);
    show();
    const card = await screen.findByRole('article');
    expect(card.textContent).toContain('Atelier›#général');
    fireEvent.click(within(card).getByRole('button', { name: 'Aller au message' }));
    expect(screen.getByTestId('where').textContent).toBe('/servers/s1/channels/c1?highlight=m1');
  });

  it('"Retirer" removes by message id and reloads; a refusal says so', async () => {
    fetchSaved.mockResolvedValueOnce([entry('1'), entry('2')]).mockResolvedValue([entry('2')]);
    unsave.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('réseau'));
    show();
    const first = (await screen.findByText('texte 1')).closest('article')!;
    fireEvent.click(within(first).getByRole('button', { name: 'Retirer' }));
    await waitFor(() => expect(screen.queryByText('texte 1')).toBeNull());
    expect(unsave.mock.calls[0]![0]).toBe('m1');
    expect(toastSuccess).toHaveBeenCalledWith('Message retiré des sauvegardés');
    fireEvent.click(within(screen.getByRole('article')).getByRole('button', { name: 'Retirer' }));
    await waitFor(() => expect(toastError).toHaveBeenCalledWith('Erreur lors de la suppression'));
    expect(screen.getByText('texte 2')).toBeTruthy();
  });
});
