import { queryOptions } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { fetchAround, fetchLatest } from './api';
import type { Message } from './message';

const FRESH_MS = 30_000;

/**
 * The first page of a channel: with a highlight, the window around it (falling back to the latest
 * page when that fails or is empty) and never fresh; without one, the latest page, fresh 30 s.
 */
export const channelMessagesQuery = (serverId: string, channelId: string, highlight: string | null = null) =>
  queryOptions({
    queryKey: qk.messages(serverId, channelId, highlight),
    queryFn: async (): Promise<Message[]> => {
      if (highlight) {
        const around = await fetchAround(serverId, channelId, highlight).catch(() => []);
        if (around.length > 0) return around;
      }
      return fetchLatest(serverId, channelId);
    },
    staleTime: highlight ? 0 : FRESH_MS,
  });
