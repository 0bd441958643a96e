import { queryOptions } from '@tanstack/react-query';
import { fetchScheduled } from './api';

export const scheduledKey = (serverId: string, channelId: string) => ['scheduled', serverId, channelId] as const;

/** The caller's pending messages of a channel; only read while the scheduler is open. */
export const scheduledQuery = (serverId: string, channelId: string) =>
  queryOptions({
    queryKey: scheduledKey(serverId, channelId),
    queryFn: () => fetchScheduled(serverId, channelId),
    staleTime: 15_000,
  });
