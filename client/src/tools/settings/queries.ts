import { queryOptions } from '@tanstack/react-query';
import { fetchMe, fetchSessions } from './api';

export const settingsKeys = {
  me: () => ['me'] as const,
  sessions: () => ['sessions'] as const,
};

export const meQuery = () => queryOptions({ queryKey: settingsKeys.me(), queryFn: fetchMe });

export const sessionsQuery = () =>
  queryOptions({ queryKey: settingsKeys.sessions(), queryFn: fetchSessions, staleTime: 60_000 });
