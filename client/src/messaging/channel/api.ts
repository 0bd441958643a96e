// The channel screen's server calls: sending and changing messages, pins, members, the rules gate
// and the channel's notification setting.
import { asObject, flag, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import { asPresence } from '@/foundation/events/presenceStore';
import { decodeMessages, type Message } from '../timeline/message';
import type { PanelMember } from './channelView.pure';

const channelPath = (serverId: string, channelId: string) => `/servers/${serverId}/channels/${channelId}`;
const messagePath = (serverId: string, channelId: string, messageId: string) => `${channelPath(serverId, channelId)}/messages/${messageId}`;

export interface NewMessage {
  content: string | null;
  reply_to: string | null;
  expires_at_seconds: number | null;
  has_attachments: boolean;
}

/** Answers the new message's id (empty when the answer carries none). */
export async function postMessage(serverId: string, channelId: string, body: NewMessage): Promise<string> {
  const { data } = await ApiClient.post<unknown>(`${channelPath(serverId, channelId)}/messages`, body);
  return id(asObject(data).id);
}

export async function editMessage(serverId: string, channelId: string, messageId: string, content: string): Promise<void> {
  await ApiClient.patch(messagePath(serverId, channelId, messageId), { content });
}

export async function deleteMessage(serverId: string, channelId: string, messageId: string): Promise<void> {
  await ApiClient.delete(messagePath(serverId, channelId, messageId));
}

export async function setPinned(serverId: string, channelId: string, messageId: string, pinned: boolean): Promise<void> {
  const path = `${messagePath(serverId, channelId, messageId)}/pin`;
  if (pinned) await ApiClient.put(path);
  else await ApiClient.delete(path);
}

export async function fetchPins(serverId: string, channelId: string): Promise<Message[]> {
  return decodeMessages((await ApiClient.get<unknown>(`${channelPath(serverId, channelId)}/pins`)).data);
}

export async function fetchMembers(serverId: string): Promise<PanelMember[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/members`);
  return list(data, (raw) => ({
    user_id: id(raw.user_id ?? raw.id),
    username: text(raw.username),
    nickname: textOrNull(raw.nickname) || null,
    avatar: textOrNull(raw.avatar),
    status: asPresence(raw.status),
    is_owner: flag(raw.is_owner),
    activity_type: textOrNull(raw.activity_type),
    activity_name: textOrNull(raw.activity_name),
    custom_status: textOrNull(raw.custom_status),
  })).filter((m) => m.user_id !== '');
}

export async function kickMember(serverId: string, userId: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/members/${userId}/kick`);
}

export async function verifyMembership(serverId: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/verify`);
}

export type NotifLevel = 'inherit' | 'all' | 'mentions' | 'nothing';
export interface ChannelNotif {
  level: NotifLevel;
  muted: boolean;
}

const LEVELS = new Set<string>(['inherit', 'all', 'mentions', 'nothing']);

/**
 * The channel's setting, found in the user's list of channel settings (the server keeps no
 * single-channel reading). A missing or unreadable one reads as the server's default, not muted.
 */
export async function fetchChannelNotif(channelId: string): Promise<ChannelNotif> {
  const rows = list((await ApiClient.get<unknown>('/user/channel-notif')).data, (raw) => raw);
  const raw = rows.find((r) => id(r.channel_id) === channelId) ?? {};
  const level = typeof raw.level === 'string' && LEVELS.has(raw.level) ? (raw.level as NotifLevel) : 'inherit';
  return { level, muted: flag(raw.muted) };
}

export async function saveChannelNotif(channelId: string, setting: ChannelNotif): Promise<void> {
  await ApiClient.post(`/user/channel-notif/${channelId}`, setting);
}

/** Opens (or finds) the direct conversation with a user; answers its id. */
export async function openConversation(userId: string): Promise<string> {
  const { data } = await ApiClient.post<unknown>('/dms', { user_id: userId });
  const raw = asObject(data);
  const found = id(raw.id ?? raw.dm_id);
  if (!found) throw new Error('no conversation');
  return found;
}
