import { queryOptions } from '@tanstack/react-query';
import { fetchEdits, fetchRelationship, fetchUser } from './api';

export const editsQuery = (messageId: string) =>
  queryOptions({ queryKey: ['message_edits', messageId] as const, queryFn: () => fetchEdits(messageId), staleTime: 30_000, retry: false });

export const userQuery = (userId: string) => queryOptions({ queryKey: ['user', userId] as const, queryFn: () => fetchUser(userId), staleTime: 60_000, retry: false });

export const relationshipQuery = (userId: string) =>
  queryOptions({ queryKey: ['user_profile', userId] as const, queryFn: () => fetchRelationship(userId), staleTime: 30_000, retry: false });
