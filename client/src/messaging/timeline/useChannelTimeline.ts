// What the channel view hands the list: the first page applied to the store, older pages on
// demand, the way back to the live end, and the shown channel's gateway handlers.
import { useCallback, useEffect, useRef } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { systemClock } from '@/foundation/clock';
import { qk } from '@/foundation/query/keys';
import { useFoundationStores } from '@/foundation/stores';
import { fetchBefore, fetchLatest, isNotFound, PAGE_SIZE } from './api';
import { registerTimelineEvents } from './events';
import type { Message } from './message';
import { channelMessagesQuery } from './queries';
import { useMessageStore } from './stores';

// Pages already merged: a cached page applied again would bring back what live events removed.
const applied = new WeakSet<Message[]>();

export interface ChannelTimeline {
  loadError: boolean;
  onRetryLoad(): void;
  /** Loads one older page; answers whether anything was added. */
  onLoadMore(): Promise<boolean>;
  /** Back to the live end when the window left it: the latest page replaces it. */
  onJumpToLatest(): Promise<void>;
}

export function useChannelTimeline(serverId: string, channelId: string, highlightId: string | null): ChannelTimeline {
  const store = useMessageStore();
  const queryClient = useQueryClient();
  const query = useQuery({ ...channelMessagesQuery(serverId, channelId, highlightId), enabled: Boolean(serverId && channelId) });
  const hasMore = useRef(true);

  useEffect(() => {
    hasMore.current = true;
  }, [serverId, channelId, highlightId]);

  const { data, refetch } = query;
  useEffect(() => {
    if (!data || applied.has(data)) return;
    applied.add(data);
    if (data.length === 0) {
      if (!highlightId) store.getState().applyLatestPage(channelId, data);
      return;
    }
    if (highlightId && data.some((m) => m.id === highlightId)) store.getState().applyAroundPage(channelId, data);
    else store.getState().applyLatestPage(channelId, data);
  }, [data, highlightId, channelId, store]);

  // A cached latest page over a window left away from the live end: ask again instead.
  useEffect(() => {
    if (!highlightId && store.getState().awayFromLiveEnd[channelId]) void refetch();
  }, [highlightId, channelId, store, refetch]);

  const onLoadMore = useCallback(async (): Promise<boolean> => {
    if (!serverId || !channelId || !hasMore.current) return false;
    const oldest = store.getState().messagesByChannel[channelId]?.[0];
    if (!oldest) return false;
    try {
      const page = await fetchBefore(serverId, channelId, oldest.id);
      if (page.length === 0) {
        hasMore.current = false;
        return false;
      }
      store.getState().addMessages(channelId, page, true);
      if (page.length < PAGE_SIZE) hasMore.current = false;
      return true;
    } catch (error) {
      if (isNotFound(error)) hasMore.current = false;
      return false;
    }
  }, [serverId, channelId, store]);

  const onJumpToLatest = useCallback(async () => {
    if (!serverId || !channelId) return;
    try {
      const page = await fetchLatest(serverId, channelId);
      applied.add(page);
      queryClient.setQueryData(qk.messages(serverId, channelId, null), page);
      store.getState().applyLatestPage(channelId, page);
    } catch {
      // The window stays; the reader may press again.
    }
  }, [serverId, channelId, store, queryClient]);

  const onRetryLoad = useCallback(() => void refetch(), [refetch]);

  useTimelineEvents(serverId, channelId);

  return { loadError: query.isError && !data, onRetryLoad, onLoadMore, onJumpToLatest };
}

/** The shown channel's gateway handlers, removed with their typing timers when it changes. */
export function useTimelineEvents(serverId: string, channelId: string): void {
  const store = useMessageStore();
  const { gateway, auth } = useFoundationStores();
  const queryClient = useQueryClient();
  useEffect(() => {
    if (!channelId) return;
    return registerTimelineEvents(gateway.getState().on, {
      channelId,
      messages: () => store.getState(),
      selfId: () => auth.getState().user?.id ?? null,
      invalidateHistory: () => void queryClient.invalidateQueries({ queryKey: ['messages', serverId, channelId] }),
      invalidatePinned: () => void queryClient.invalidateQueries({ queryKey: qk.pinned(channelId) }),
      clock: systemClock,
    });
  }, [gateway, auth, store, queryClient, serverId, channelId]);
}
