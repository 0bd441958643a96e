import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { ApiClient } from '@/foundation/http/client';
import { makeChannel } from '@/foundation/testing/builders';
import { ChannelSettingsDialog } from './ChannelSettingsDialog';

const forum = makeChannel({ id: 'c1', name: 'idées', type: 'forum' });

function refusal(error?: string) {
  return Object.assign(new Error('refused'), { response: { status: 403, data: error ? { error } : {} } });
}

function chips(): string[] {
  return screen.queryAllByRole('button', { name: /^Retirer le tag / }).map((b) => b.getAttribute('aria-label')!.slice('Retirer le tag '.length));
}

function renderDialog() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <ChannelSettingsDialog serverId="s1" channel={forum} onClose={() => {}} />
    </QueryClientProvider>,
  );
}

describe('forum tags in the channel settings', () => {
  it('loads the forum’s tags, and each refusal puts the chips back with the server’s text', async () => {
    const get = vi.spyOn(ApiClient, 'get').mockResolvedValue({ data: ['bug', 'question', 'aide'] });
    let refuseAdd!: (e: unknown) => void;
    vi.spyOn(ApiClient, 'post').mockReturnValue(new Promise((_, reject) => (refuseAdd = reject)));
    let refuseRemove!: (e: unknown) => void;
    vi.spyOn(ApiClient, 'delete').mockReturnValue(new Promise((_, reject) => (refuseRemove = reject)));
    const error = vi.spyOn(toast, 'error').mockReturnValue('t');
    renderDialog();
    expect(get).toHaveBeenCalledWith('/channels/c1/tags');
    await waitFor(() => expect(chips()).toEqual(['bug', 'question', 'aide']));

    const field = screen.getByLabelText('Nouveau tag');
    fireEvent.change(field, { target: { value: ' idée ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(ApiClient.post).toHaveBeenCalledWith('/channels/c1/tags', { name: 'idée' });
    expect(chips()).toEqual(['bug', 'question', 'aide', 'idée']);
    fireEvent.click(screen.getByRole('button', { name: 'Retirer le tag question' }));
    expect(ApiClient.delete).toHaveBeenCalledWith(`/channels/c1/tags/${encodeURIComponent('question')}`);
    expect(chips()).toEqual(['bug', 'aide', 'idée']);

    await act(async () => refuseAdd(refusal('Permissions insuffisantes')));
    expect(chips()).toEqual(['bug', 'aide']);
    expect(error).toHaveBeenLastCalledWith('Permissions insuffisantes');
    await act(async () => refuseRemove(refusal()));
    expect(chips()).toEqual(['bug', 'question', 'aide']);
    expect(error).toHaveBeenLastCalledWith('Erreur');
  });

  it('keeps an empty list when the tags cannot be read', async () => {
    vi.spyOn(ApiClient, 'get').mockRejectedValue(refusal('Erreur interne'));
    const error = vi.spyOn(toast, 'error').mockReturnValue('t');
    renderDialog();
    await waitFor(() => expect(ApiClient.get).toHaveBeenCalled());
    expect(chips()).toEqual([]);
    expect(error).not.toHaveBeenCalled();
  });
});

describe('the permissions tab of the channel settings', () => {
  it('holds the overwrite editor of this channel', async () => {
    const get = vi
      .spyOn(ApiClient, 'get')
      .mockImplementation(
        (url: string) => Promise.resolve({ data: url === '/channels/c1/permissions' ? [{ target_id: 'r9', target_type: 'role', allow: 0, deny: 262144 }] : [] }) as never,
      );
    renderDialog();
    fireEvent.click(screen.getByRole('tab', { name: 'Permissions' }));
    const panel = screen.getByRole('tabpanel', { name: 'Permissions' });
    expect(await within(panel).findByText('Sélectionne un rôle pour modifier ses permissions dans ce canal')).toBeTruthy();
    expect(get).toHaveBeenCalledWith('/channels/c1/permissions');
    expect(get).toHaveBeenCalledWith('/servers/s1/roles');
    // A role missing from the list is named by the start of its id.
    expect(await within(panel).findByRole('button', { name: 'r9' })).toBeTruthy();
  });
});
