import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchChannelNotif, fetchMembers, fetchPins } from './api';

export const pinnedQuery = (serverId: string, channelId: string) =>
  queryOptions({ queryKey: qk.pinned(channelId), queryFn: () => fetchPins(serverId, channelId), ...freshness(qk.pinned(channelId)) });

/** Refetched every 30 s while a panel shows it. */
export const membersQuery = (serverId: string) =>
  queryOptions({ queryKey: qk.members(serverId), queryFn: () => fetchMembers(serverId), ...freshness(qk.members(serverId)), enabled: serverId !== '' });

export const channelNotifQuery = (channelId: string) =>
  queryOptions({ queryKey: ['channel_notif', channelId] as const, queryFn: () => fetchChannelNotif(channelId), retry: false });
