import { queryOptions } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { fetchBotCommands, fetchCustomEmojis, searchUsers } from './api';

// Sources the composer can live without: a failure reads as an empty list.
const orNone = async <T>(load: () => Promise<T[]>): Promise<T[]> => {
  try {
    return await load();
  } catch {
    return [];
  }
};

export const customEmojisQuery = (serverId: string) =>
  queryOptions({
    queryKey: qk.customEmojis(serverId),
    queryFn: () => orNone(() => fetchCustomEmojis(serverId)),
    staleTime: 60_000,
    enabled: serverId !== '',
  });

export const botCommandsQuery = (serverId: string) =>
  queryOptions({
    queryKey: ['bot_commands', serverId] as const,
    queryFn: () => orNone(() => fetchBotCommands(serverId)),
    staleTime: 60_000,
    enabled: serverId !== '',
  });

export const userSearchQuery = (query: string, serverId: string) =>
  queryOptions({
    queryKey: ['user_search', serverId, query] as const,
    queryFn: () => orNone(() => searchUsers(query, serverId)),
    staleTime: 30_000,
    enabled: query !== '',
  });
