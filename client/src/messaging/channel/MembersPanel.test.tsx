import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { qk } from '@/foundation/query/keys';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { ConfirmDialogHost } from '@/foundation/ui/confirmDialog';
import type { PanelMember } from './channelView.pure';
import { MembersPanel } from './MembersPanel';

const { kick, toastError } = vi.hoisted(() => ({ kick: vi.fn(), toastError: vi.fn() }));
vi.mock('./api', async (original) => ({ ...(await original<typeof import('./api')>()), kickMember: kick }));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), { error: toastError, success: vi.fn() }) }));

const member = (user_id: string, fields: Partial<PanelMember> = {}): PanelMember => ({
  user_id,
  username: user_id,
  nickname: null,
  avatar: null,
  status: 'offline',
  is_owner: false,
  activity_type: null,
  activity_name: null,
  custom_status: null,
  ...fields,
});

function show(viewerOwns: boolean) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  queryClient.setQueryData(qk.members('s1'), [
    member('me', { is_owner: true, status: 'online' }),
    member('bo', { nickname: 'Bohème', activity_type: 'playing', activity_name: 'Échecs' }),
    member('cy', { status: 'idle' }),
  ]);
  const stores = createTestStores();
  stores.presence.getState().setStatus('bo', 'dnd');
  render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <MemoryRouter>
          <MembersPanel serverId="s1" selfId="me" viewerOwns={viewerOwns} />
          <ConfirmDialogHost />
        </MemoryRouter>
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
}

describe('the members panel', () => {
  beforeEach(() => {
    kick.mockReset();
    toastError.mockReset();
  });

  it('groups by live status with labelled rows, and filters', () => {
    show(false);
    const online = screen.getByRole('region', { name: 'En ligne — 3' });
    expect(
      within(online)
        .getAllByRole('button')
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual(['me — En ligne (propriétaire)', 'Bohème — Ne pas déranger', 'cy — Absent']);
    expect(screen.queryByRole('region', { name: /Hors ligne/ })).toBeNull();
    expect(screen.getByText('🎮 Échecs')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Rechercher un membre…' }), { target: { value: 'zz' } });
    expect(screen.getByText('Aucun membre trouvé')).toBeTruthy();
  });

  it('offers "Expulser" only to the owner, and never on their own row', () => {
    show(false);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'cy — Absent' }));
    expect(screen.getByRole('menuitem', { name: 'Mentionner' })).toBeTruthy();
    expect(screen.queryByRole('menuitem', { name: 'Expulser' })).toBeNull();
  });

  it('a refused kick, once confirmed, shows the server’s text', async () => {
    kick.mockRejectedValue(Object.assign(new Error('refused'), { response: { status: 403, data: { error: 'Hiérarchie insuffisante' } } }));
    show(true);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'me — En ligne (propriétaire)' }));
    expect(screen.queryByRole('menuitem', { name: 'Expulser' })).toBeNull();
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    fireEvent.contextMenu(screen.getByRole('button', { name: 'cy — Absent' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Expulser' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(within(dialog).getByText('Expulser cy ?')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Expulser' }));
    await waitFor(() => expect(toastError).toHaveBeenCalledWith('Hiérarchie insuffisante'));
    expect(kick).toHaveBeenCalledWith('s1', 'cy');
  });
});
