// Query keys of the shared server data, with their freshness. Handlers invalidate by prefix.

export const qk = {
  servers: () => ['servers'] as const,
  server: (serverId: string) => ['server', serverId] as const,
  categories: (serverId: string) => ['categories', serverId] as const,
  roles: (serverId: string) => ['roles', serverId] as const,
  members: (serverId: string) => ['members', serverId] as const,
  membersDetailed: (serverId: string) => ['members_detailed', serverId] as const,
  bans: (serverId: string) => ['bans', serverId] as const,
  tags: (serverId: string) => ['tags', serverId] as const,
  customEmojis: (serverId: string) => ['custom_emojis', serverId] as const,
  channelPermissions: (channelId: string) => ['channel-permissions', channelId] as const,
  messages: (serverId: string, channelId: string, highlight: string | null) => ['messages', serverId, channelId, highlight] as const,
  dmMessages: (conversationId: string, highlight: string | null) => ['dm_messages', conversationId, highlight] as const,
  dms: () => ['dms'] as const,
  userMentions: () => ['user_mentions'] as const,
  friends: () => ['friends'] as const,
  callHistory: () => ['call_history'] as const,
  pinned: (channelId: string) => ['pinned', channelId] as const,
  serverEvents: (serverId: string, filter: string) => ['server_events', serverId, filter] as const,
  tickets: (serverId: string) => ['tickets', serverId] as const,
  ticketCategories: (serverId: string) => ['ticket-categories', serverId] as const,
  activityFeedPanel: () => ['activity-feed-panel'] as const,
  channelTags: (channelId: string) => ['channel-tags', channelId] as const,
  templates: () => ['templates'] as const,
  invite: (code: string) => ['invite', code] as const,
};

/** Cache-wide freshness; the kinds below override it. */
export const DEFAULT_STALE_MS = 30_000;

export const STALE_TIME_MS: Record<string, number> = {
  servers: 30_000,
  server: 60_000,
  categories: 60_000,
  roles: 60_000,
  'channel-permissions': 30_000,
  messages: 30_000,
  dm_messages: 30_000,
  dms: 30_000,
  'activity-feed-panel': 15_000,
  sessions: 60_000,
};

export const REFETCH_INTERVAL_MS: Record<string, number> = {
  members: 30_000,
  user_mentions: 30_000,
  server_events: 60_000,
  'activity-feed-panel': 30_000,
};

export interface Freshness {
  staleTime?: number;
  refetchInterval?: number;
}

/** A query's freshness from the tables above, by the kind its key starts with. */
export function freshness(queryKey: readonly unknown[]): Freshness {
  const kind = String(queryKey[0]);
  const out: Freshness = {};
  if (kind in STALE_TIME_MS) out.staleTime = STALE_TIME_MS[kind];
  if (kind in REFETCH_INTERVAL_MS) out.refetchInterval = REFETCH_INTERVAL_MS[kind];
  return out;
}
