// The composer's requests: completion sources and multipart uploads.
import { asObject, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import type { BotCommand, CustomEmoji } from './completion.pure';

export interface FoundUser {
  id: string;
  username: string;
  avatar: string | null;
  discriminator: string;
}

export async function searchUsers(query: string, serverId: string): Promise<FoundUser[]> {
  const params: Record<string, string> = { q: query };
  if (serverId !== '') params.server_id = serverId;
  const { data } = await ApiClient.get<unknown>('/users/search', { params });
  return list(data, (raw) => ({
    id: id(raw.id),
    username: text(raw.username),
    avatar: textOrNull(raw.avatar),
    discriminator: typeof raw.discriminator === 'number' ? String(raw.discriminator) : text(raw.discriminator),
  }));
}

export async function fetchCustomEmojis(serverId: string): Promise<CustomEmoji[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/emojis`);
  return list(data, (raw) => ({ id: id(raw.id), name: text(raw.name), url: text(raw.url) })).filter((e) => e.name !== '');
}

export async function fetchBotCommands(serverId: string): Promise<BotCommand[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/commands`);
  return list(data, (raw) => ({ name: text(raw.name), description: text(raw.description), bot_name: textOrNull(raw.bot_name) })).filter((c) => c.name !== '');
}

/**
 * Posts a multipart body. No time-out: a large file on a slow link takes longer than the
 * client's default, and the progress toast shows it is moving.
 */
export async function postForm(path: string, form: FormData, onProgress?: (loaded: number, total: number | undefined) => void): Promise<unknown> {
  const { data } = await ApiClient.post<unknown>(path, form, {
    timeout: 0,
    onUploadProgress: onProgress ? (event) => onProgress(event.loaded, event.total) : undefined,
  });
  return asObject(data);
}
