import { fireEvent, render, screen, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter } from 'react-router';
import { beforeAll, describe, expect, it } from 'vitest';
import { qk } from '@/foundation/query/keys';
import { FoundationStoresProvider } from '@/foundation/stores';
import { makeServerDetail } from '@/foundation/testing/builders';
import { createTestStores } from '@/foundation/testing/stores';
import { createNotificationStores, NotificationStoresProvider } from '../notifications/stores';
import { createMessageStore } from '../timeline/messageStore';
import { MessageStoreProvider } from '../timeline/stores';
import { ChannelView } from './ChannelView';

const NOTICE = "Seuls les modérateurs peuvent publier dans ce canal d'annonces.";
const offline = () => Promise.reject(new Error('offline'));

function show(
  channelType: string,
  rolePermissions: number,
  slowmode = 0,
  server: Record<string, unknown> = {},
  member: unknown = { verified_at: '2026-01-01T00:00:00.000Z' },
) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  queryClient.setQueryData(
    qk.server('s1'),
    makeServerDetail({
      server: { id: 's1', name: 'Forge', owner_id: 'owner', ...server },
      channels: [{ id: 'c1', name: 'nouveautés', type: channelType, slowmode_delay: slowmode, topic: 'Les nouvelles' }],
      roles: [{ id: 'r0', name: '@everyone', permissions: rolePermissions, is_everyone: true }],
      my_role_ids: [],
      member,
    }),
  );
  // The members panel opens on wide windows: its list is already known.
  queryClient.setQueryData(qk.members('s1'), []);
  queryClient.setQueryData(qk.messages('s1', 'c1', null), []);
  queryClient.setQueryData(['user_settings'], {});
  queryClient.setQueryData(qk.customEmojis('s1'), []);
  const stores = createTestStores();
  stores.auth.setState({ user: { id: 'me', username: 'moi' } });
  render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <NotificationStoresProvider value={createNotificationStores({ get: offline, post: offline })}>
          <MessageStoreProvider value={createMessageStore(stores.typing)}>
            <MemoryRouter>
              <ChannelView serverId="s1" channelId="c1" highlight={null} split={false} sidebarOpen={false} onOpenSidebar={() => {}} />
            </MemoryRouter>
          </MessageStoreProvider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
}

describe('the channel view', () => {
  beforeAll(() => {
    // A wide window: jsdom has no media queries.
    window.matchMedia = ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  });

  it('an announcement channel without the right to post shows the notice instead of a composer', () => {
    show('announcement', 0);
    expect(screen.getByText(NOTICE)).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Message dans #nouveautés' })).toBeNull();
    expect(screen.getByText('Annonces')).toBeTruthy();
  });

  it('a text channel offers the composer to the same member', () => {
    show('text', 0);
    expect(screen.queryByText(NOTICE)).toBeNull();
    expect(screen.getByRole('textbox', { name: 'Message dans #nouveautés' })).toBeTruthy();
  });

  it('an administrator may post in the announcement channel', () => {
    show('announcement', 1);
    expect(screen.queryByText(NOTICE)).toBeNull();
  });

  it('the header shows the slow-mode badge with its exact delay in the title', () => {
    show('text', 0, 90);
    const badge = screen.getByTitle('Mode lent: 90s');
    expect(badge.textContent).toBe('1.5m');
    expect(screen.getByRole('heading', { level: 1, name: 'nouveautés' })).toBeTruthy();
  });

  it.each([
    ['with rules', 'Soyez courtois.', 'Soyez courtois.'],
    ['without rules', null, 'Aucune règle spécifiée.'],
  ])('a server requiring its rules shows the gate instead of the channel, %s', (_name, rules, shown) => {
    show('text', 0, 0, { verification_enabled: true, verification_rules: rules }, { verified_at: null });
    const gate = screen.getByRole('dialog', { name: 'Vérification requise' });
    expect(within(gate).getByText(shown)).toBeTruthy();
    expect(screen.queryByRole('heading', { level: 1, name: 'nouveautés' })).toBeNull();
    const enter = within(gate).getByRole('button', { name: 'Accéder au serveur' }) as HTMLButtonElement;
    expect(enter.disabled).toBe(true);
    fireEvent.click(within(gate).getByRole('checkbox', { name: "J'ai lu et j'accepte les règles du serveur" }));
    expect(enter.disabled).toBe(false);
  });

  it('an accepted member passes the gate', () => {
    show('text', 0, 0, { verification_enabled: true, verification_rules: 'Soyez courtois.' });
    expect(screen.queryByRole('dialog', { name: 'Vérification requise' })).toBeNull();
    expect(screen.getByRole('heading', { level: 1, name: 'nouveautés' })).toBeTruthy();
  });
});
