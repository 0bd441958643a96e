import { queryOptions } from '@tanstack/react-query';
import { freshness } from '@/foundation/query/keys';
import { fetchMe, fetchSessions } from './api';

export const settingsKeys = {
  me: () => ['me'] as const,
  sessions: () => ['sessions'] as const,
};

export const meQuery = () => queryOptions({ queryKey: settingsKeys.me(), queryFn: fetchMe, ...freshness(settingsKeys.me()) });

export const sessionsQuery = () => queryOptions({ queryKey: settingsKeys.sessions(), queryFn: fetchSessions, ...freshness(settingsKeys.sessions()) });
