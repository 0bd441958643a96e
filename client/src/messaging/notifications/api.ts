// The server calls of unread state, mentions, mutes and focus mode.
import { ApiClient } from '@/foundation/http/client';
import { idOf } from '@/foundation/records';
import type { NotificationMutePorts } from './notificationMuteStore';
import type { UnreadPorts } from './unreadStore';

/** The stores name their own paths; this is the transport they are handed. */
export const notificationHttp: UnreadPorts & NotificationMutePorts = {
  get: (path) => ApiClient.get(path).then((r) => r.data as unknown),
  post: (path) => ApiClient.post(path),
};

export interface MentionEntry {
  message_id: string;
  channel_id: string;
  server_id: string;
  channel_name?: string;
  server_name?: string;
  author_username?: string;
  author_avatar?: string | null;
  content?: string;
  created_at?: string;
}

/** Ids arrive as numbers from some servers: they are text from here on. */
function decodeMention(raw: unknown): MentionEntry | null {
  if (!raw || typeof raw !== 'object') return null;
  const m = raw as Record<string, unknown>;
  return {
    ...(m as Partial<MentionEntry>),
    message_id: idOf(m.message_id as string | number | undefined),
    channel_id: idOf(m.channel_id as string | number | undefined),
    server_id: idOf(m.server_id as string | number | undefined),
  };
}

export async function fetchMentions(): Promise<MentionEntry[]> {
  const { data } = await ApiClient.get<unknown>('/user/mentions');
  return Array.isArray(data) ? data.map(decodeMention).filter((m): m is MentionEntry => m !== null) : [];
}

export async function setChannelMuted(channelId: string, muted: boolean): Promise<void> {
  await ApiClient.post(`/user/channel-notif/${channelId}`, muted ? { level: 'nothing', muted: true } : { level: 'inherit', muted: false });
}

export async function setServerMuted(serverId: string, muted: boolean): Promise<void> {
  await ApiClient.post('/user/notification-overrides', { server_id: serverId, level: 'all', muted });
}

export async function markServerRead(serverId: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/read`);
}

/** The server's answer may carry the new flag; it wins over the one asked for. */
export async function setFocusMode(enabled: boolean): Promise<boolean> {
  const { data } = await ApiClient.patch<{ focus_mode?: unknown } | null>('/user/focus-mode', { enabled });
  return typeof data?.focus_mode === 'boolean' ? data.focus_mode : enabled;
}
