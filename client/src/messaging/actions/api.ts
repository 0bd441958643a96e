// The server calls of a message's actions (save, forward, report, reminder, translation, edit
// history) and of the author's profile.
import { asObject, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';

export interface SaveTarget {
  messageId: string;
  channelId: string;
  /** Null in a direct conversation. */
  serverId: string | null;
}

export async function saveMessage(t: SaveTarget): Promise<void> {
  await ApiClient.post('/saved', { message_id: t.messageId, channel_id: t.channelId, server_id: t.serverId });
}

export async function forwardMessage(messageId: string, channelId: string): Promise<void> {
  await ApiClient.post(`/messages/${messageId}/forward`, { channel_id: channelId });
}

export type ReportReason = 'spam' | 'harassment' | 'nsfw' | 'other';

export async function reportMessage(messageId: string, reason: ReportReason, comment: string): Promise<void> {
  await ApiClient.post(`/messages/${messageId}/report`, comment ? { reason, comment } : { reason });
}

export async function remindMessage(messageId: string, at: Date): Promise<void> {
  await ApiClient.post(`/messages/${messageId}/remind`, { remind_at: at.toISOString() });
}

export async function translateMessage(messageId: string): Promise<string> {
  const { data } = await ApiClient.post<unknown>(`/messages/${messageId}/translate`, { target_lang: 'fr' });
  const translated = asObject(data).translated;
  if (typeof translated !== 'string') throw new Error('no translation');
  return translated;
}

export interface EditVersion {
  edited_at: string;
  content: string;
}

export async function fetchEdits(messageId: string): Promise<EditVersion[]> {
  const { data } = await ApiClient.get<unknown>(`/messages/${messageId}/edits`);
  return list(data, (raw) => ({ edited_at: text(raw.edited_at), content: text(raw.content) }));
}

export interface UserCard {
  id: string;
  username: string;
  discriminator: string | null;
  avatar: string | null;
  banner: string | null;
  status: string | null;
  custom_status: string | null;
  activity_type: string | null;
  activity_name: string | null;
  activity_detail: string | null;
  bio: string | null;
  created_at: string | null;
}

export async function fetchUser(userId: string): Promise<UserCard> {
  const raw = asObject((await ApiClient.get<unknown>(`/users/${userId}`)).data);
  const discriminator = typeof raw.discriminator === 'number' ? String(raw.discriminator) : textOrNull(raw.discriminator);
  return {
    id: id(raw.id) || userId,
    username: text(raw.username),
    discriminator,
    avatar: textOrNull(raw.avatar),
    banner: textOrNull(raw.banner),
    status: textOrNull(raw.status),
    custom_status: textOrNull(raw.custom_status),
    activity_type: textOrNull(raw.activity_type),
    activity_name: textOrNull(raw.activity_name),
    activity_detail: textOrNull(raw.activity_detail),
    bio: textOrNull(raw.bio),
    created_at: textOrNull(raw.created_at),
  };
}

export type Relationship = 'none' | 'friend' | 'pending_sent' | 'other';

export async function fetchRelationship(userId: string): Promise<Relationship> {
  const rel = asObject((await ApiClient.get<unknown>(`/users/${userId}/profile`)).data).relationship;
  return rel === 'none' || rel === 'friend' || rel === 'pending_sent' ? rel : 'other';
}

export async function addFriend(userId: string): Promise<void> {
  await ApiClient.post('/friends', { user_id: userId });
}

/** Opens (or finds) the direct conversation with a user; answers its id. */
export async function openConversation(userId: string): Promise<string> {
  const raw = asObject((await ApiClient.post<unknown>(`/dms/${userId}`)).data);
  const found = id(raw.dm_id ?? raw.id);
  if (!found) throw new Error('no conversation');
  return found;
}
