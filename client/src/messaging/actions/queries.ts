import { queryOptions } from '@tanstack/react-query';
import { fetchEdits, fetchRelationship, fetchServerChannels, fetchUser } from './api';

export const editsQuery = (messageId: string) =>
  queryOptions({ queryKey: ['message_edits', messageId] as const, queryFn: () => fetchEdits(messageId), staleTime: 30_000, retry: false });

/** Every channel of a server, for the forward dialog; the dialog keeps the text ones. */
export const serverChannelsQuery = (serverId: string) =>
  queryOptions({ queryKey: ['server_channels', serverId] as const, queryFn: () => fetchServerChannels(serverId), staleTime: 30_000 });

export const userQuery = (userId: string) => queryOptions({ queryKey: ['user', userId] as const, queryFn: () => fetchUser(userId), staleTime: 60_000, retry: false });

export const relationshipQuery = (userId: string) =>
  queryOptions({ queryKey: ['user_profile', userId] as const, queryFn: () => fetchRelationship(userId), staleTime: 30_000, retry: false });
