import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { describe, expect, it, vi } from 'vitest';
import { ApiClient } from '@/foundation/http/client';
import { ServerSettingsDialog } from './ServerSettingsDialog';

function renderDialog(onClose = () => {}) {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <ServerSettingsDialog serverId="s1" name="Forge" description="" onClose={onClose} />
    </QueryClientProvider>,
  );
}

describe('server settings dialog', () => {
  it('opens on the general tab, lists "Rôles" under "Communauté", and shows the role editor there', async () => {
    const get = vi.spyOn(ApiClient, 'get').mockResolvedValue({ data: [{ id: 1, name: '@everyone', is_everyone: true, position: 0, permissions: 0 }] });
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Paramètres du serveur' });
    expect(within(dialog).getByRole('tab', { name: 'Général' }).getAttribute('aria-selected')).toBe('true');
    expect(within(dialog).getByLabelText('Nom du serveur')).toBeTruthy();
    expect(screen.getByRole('tablist', { name: 'Communauté' })).toBeTruthy();
    expect(get).not.toHaveBeenCalled();

    fireEvent.click(within(screen.getByRole('tablist', { name: 'Communauté' })).getByRole('tab', { name: 'Rôles' }));
    const panel = screen.getByRole('tabpanel', { name: 'Rôles' });
    expect(within(panel).getByText('Sélectionne un rôle pour le modifier')).toBeTruthy();
    await waitFor(() => expect(within(panel).getByRole('button', { name: '@everyone' })).toBeTruthy());
    expect(get).toHaveBeenCalledWith('/servers/s1/roles');
    expect(screen.queryByLabelText('Nom du serveur')).toBeNull();
  });

  it('closes on Escape and on its close button', () => {
    const onClose = vi.fn();
    renderDialog(onClose);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
