import type { ReactNode } from 'react';
import { act, renderHook, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { AxiosError, type AxiosResponse } from 'axios';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { createMessageStore } from './messageStore';
import { MessageStoreProvider } from './stores';
import { range } from './testing';
import { useChannelTimeline } from './useChannelTimeline';
import type { Message } from './message';

const server = vi.hoisted(() => ({
  latest: [] as Message[],
  around: null as Message[] | Error | null,
  before: [] as (Message[] | Error)[],
  calls: [] as string[],
}));

vi.mock('./api', async (original) => ({
  ...(await original<typeof import('./api')>()),
  fetchLatest: async () => {
    server.calls.push('latest');
    return server.latest;
  },
  fetchAround: async (_s: string, _c: string, id: string) => {
    server.calls.push(`around ${id}`);
    if (server.around instanceof Error) throw server.around;
    return server.around ?? [];
  },
  fetchBefore: async (_s: string, _c: string, id: string) => {
    server.calls.push(`before ${id}`);
    const next = server.before.shift() ?? [];
    if (next instanceof Error) throw next;
    return next;
  },
}));

const notFound = () => new AxiosError('404', '404', undefined, undefined, { status: 404 } as AxiosResponse);

function setup(highlight: string | null = null) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const stores = createTestStores();
  const store = createMessageStore(stores.typing);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <MessageStoreProvider value={store}>{children}</MessageStoreProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>
  );
  const hook = renderHook(() => useChannelTimeline('s1', 'c1', highlight), { wrapper });
  const ids = () => (store.getState().messagesByChannel.c1 ?? []).map((m) => Number(m.id));
  return { hook, store, ids };
}

beforeEach(() => {
  server.latest = range(951, 1000);
  server.around = null;
  server.before = [];
  server.calls = [];
});

describe('the channel timeline', () => {
  it('loads the latest page, then pages back until a short page ends paging', async () => {
    server.before = [range(901, 950), range(852, 900)];
    const { hook, ids } = setup();
    await waitFor(() => expect(ids()).toHaveLength(50));
    expect(await act(() => hook.result.current.onLoadMore())).toBe(true); // a full page: more may exist
    expect(await act(() => hook.result.current.onLoadMore())).toBe(true); // 49: the last one
    expect(await act(() => hook.result.current.onLoadMore())).toBe(false);
    expect(server.calls).toEqual(['latest', 'before 951', 'before 901']);
    expect(ids()[0]).toBe(852);
  });

  it.each([
    ['an empty page', () => []],
    ['a 404', notFound],
  ])('%s ends paging', async (_name, answer) => {
    server.before = [answer()];
    const { hook, ids } = setup();
    await waitFor(() => expect(ids()).toHaveLength(50));
    expect(await act(() => hook.result.current.onLoadMore())).toBe(false);
    expect(await act(() => hook.result.current.onLoadMore())).toBe(false);
    expect(server.calls.filter((c) => c.startsWith('before'))).toHaveLength(1);
  });

  it('keeps paging after another failure', async () => {
    server.before = [new Error('réseau'), range(901, 950)];
    const { hook, ids } = setup();
    await waitFor(() => expect(ids()).toHaveLength(50));
    expect(await act(() => hook.result.current.onLoadMore())).toBe(false);
    expect(await act(() => hook.result.current.onLoadMore())).toBe(true);
  });

  it('opens a highlight on the window around it, away from the live end', async () => {
    server.around = range(100, 149);
    const { ids, store } = setup('125');
    await waitFor(() => expect(ids()).toEqual(range(100, 149).map((m) => Number(m.id))));
    expect(store.getState().awayFromLiveEnd.c1).toBe(true);
    expect(server.calls).toEqual(['around 125']);
  });

  it.each([
    ['fails', () => new Error('réseau')],
    ['finds nothing', () => []],
  ])('falls back to the latest page when the window around the highlight %s', async (_name, around) => {
    server.around = around();
    const { ids, store } = setup('125');
    await waitFor(() => expect(ids()).toHaveLength(50));
    expect(ids()[0]).toBe(951);
    expect(store.getState().awayFromLiveEnd.c1).toBeUndefined();
    expect(server.calls).toEqual(['around 125', 'latest']);
  });

  it('returns to the live end on request', async () => {
    server.around = range(100, 149);
    const { hook, ids } = setup('125');
    await waitFor(() => expect(ids()[0]).toBe(100));
    await act(() => hook.result.current.onJumpToLatest());
    expect(ids()[0]).toBe(951);
  });
});
