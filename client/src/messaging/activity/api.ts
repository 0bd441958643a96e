import { ApiClient } from '@/foundation/http/client';
import { asObject, id, list, text, textOrNull } from '@/foundation/decode';

export interface ActivityPerson {
  username: string;
  avatar: string | null;
}

/** One event of the feed; the page reads `actor`, `server` and `channel`, the panel `user`, `channel_name` and `content`. */
export interface ActivityItem {
  id: string;
  type: string;
  actor: ActivityPerson | null;
  user: ActivityPerson | null;
  server: { name: string } | null;
  channel: { name: string } | null;
  channel_name: string | null;
  content: string | null;
  timestamp: string;
}

const person = (value: unknown): ActivityPerson | null => {
  if (!value || typeof value !== 'object') return null;
  const raw = asObject(value);
  return { username: text(raw.username), avatar: textOrNull(raw.avatar) };
};

const named = (value: unknown): { name: string } | null => (value && typeof value === 'object' ? { name: text(asObject(value).name) } : null);

export function decodeActivityItem(raw: Record<string, unknown>): ActivityItem {
  return {
    id: id(raw.id),
    type: text(raw.type),
    actor: person(raw.actor),
    user: person(raw.user),
    server: named(raw.server),
    channel: named(raw.channel),
    channel_name: textOrNull(raw.channel_name),
    content: textOrNull(raw.content),
    timestamp: text(raw.timestamp),
  };
}

/** Without `offset` the newest `limit` items (the panel's call). */
export async function fetchActivityFeed(limit: number, offset?: number): Promise<ActivityItem[]> {
  const params = offset === undefined ? { limit } : { offset, limit };
  return list((await ApiClient.get<unknown>('/activity-feed', { params })).data, decodeActivityItem);
}
