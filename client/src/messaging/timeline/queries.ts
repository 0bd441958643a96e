import { queryOptions } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { fetchAround, fetchLatest, fetchMembersDetailed, fetchServerEmojis, fetchUserSettings } from './api';
import { decodeDisplaySettings } from './timeline.pure';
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

/** The user's display settings for the list, cached 5 min. */
export const displaySettingsQuery = () =>
  queryOptions({
    queryKey: ['user_settings'] as const,
    queryFn: fetchUserSettings,
    staleTime: 5 * 60_000,
    select: decodeDisplaySettings,
  });

/** The server's custom emoji, name → url. */
export const serverEmojisQuery = (serverId: string) =>
  queryOptions({
    queryKey: qk.customEmojis(serverId),
    queryFn: () => fetchServerEmojis(serverId),
    staleTime: 60_000,
  });

/** Authors without a role, for the explicit-content filter. */
export const membersDetailedQuery = (serverId: string) =>
  queryOptions({
    queryKey: qk.membersDetailed(serverId),
    queryFn: () => fetchMembersDetailed(serverId),
    staleTime: 60_000,
  });
