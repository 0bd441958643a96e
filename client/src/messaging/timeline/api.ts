// The timeline's server calls: pages of a channel's history (decoded where they enter), reactions and pins.
import { isAxiosError } from 'axios';
import { asObject, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import { decodeMessages, type Message } from './message';

export const PAGE_SIZE = 50;

const messagesPath = (serverId: string, channelId: string) => `/servers/${serverId}/channels/${channelId}/messages`;

/** The latest page, oldest first; its size is the server's. */
export async function fetchLatest(serverId: string, channelId: string): Promise<Message[]> {
  return decodeMessages((await ApiClient.get<unknown>(messagesPath(serverId, channelId))).data);
}

/** Up to 50 messages older than the given one. */
export async function fetchBefore(serverId: string, channelId: string, messageId: string): Promise<Message[]> {
  const { data } = await ApiClient.get<unknown>(messagesPath(serverId, channelId), { params: { before: messageId, limit: PAGE_SIZE } });
  return decodeMessages(data);
}

/** Up to 50 messages around the given one. */
export async function fetchAround(serverId: string, channelId: string, messageId: string): Promise<Message[]> {
  const { data } = await ApiClient.get<unknown>(messagesPath(serverId, channelId), { params: { around: messageId, limit: PAGE_SIZE } });
  return decodeMessages(data);
}

/** Kept for the callers that prefetch the latest page. */
export const fetchChannelMessages = fetchLatest;

export const isNotFound = (error: unknown): boolean => isAxiosError(error) && error.response?.status === 404;

export async function fetchUserSettings(): Promise<unknown> {
  return (await ApiClient.get<unknown>('/user/settings')).data;
}

/** Same shape as the composer's reading of the list: {id, name, url}. */
export async function fetchServerEmojis(serverId: string): Promise<{ id: string; name: string; url: string }[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/emojis`);
  return list(data, (raw) => ({ id: id(raw.id), name: text(raw.name), url: text(raw.url) })).filter((e) => e.name !== '');
}

export interface MemberRoles {
  user_id: string;
  roles: string[];
}

export async function fetchMembersDetailed(serverId: string): Promise<MemberRoles[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/members/detailed`);
  return list(data, (raw) => ({ user_id: id(raw.user_id), roles: Array.isArray(raw.roles) ? raw.roles.map(String) : [] }));
}

const messagePath = (serverId: string, channelId: string, messageId: string) => `${messagesPath(serverId, channelId)}/${messageId}`;

/** Adds (on) or removes the user's reaction; the emoji travels as one path segment. */
export async function setReaction(serverId: string, channelId: string, messageId: string, emoji: string, on: boolean): Promise<void> {
  const path = `${messagePath(serverId, channelId, messageId)}/reactions/${encodeURIComponent(emoji)}`;
  if (on) await ApiClient.put(path);
  else await ApiClient.delete(path);
}

export interface Reactor {
  user_id: string;
  username: string;
  avatar: string | null;
}

/** Who reacted with this emoji, in reaction order. */
export async function fetchReactors(messageId: string, emoji: string): Promise<Reactor[]> {
  const { data } = await ApiClient.get<unknown>('/reactions', { params: { message_id: messageId, emoji } });
  return list(asObject(data).users, (raw) => ({ user_id: id(raw.user_id), username: text(raw.username), avatar: textOrNull(raw.avatar) || null }));
}

export async function setPinned(serverId: string, channelId: string, messageId: string, pinned: boolean): Promise<void> {
  const path = `${messagePath(serverId, channelId, messageId)}/pin`;
  if (pinned) await ApiClient.post(path);
  else await ApiClient.delete(path);
}
