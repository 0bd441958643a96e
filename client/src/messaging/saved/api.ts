import { asObject, count, id, list, text, textOrNull } from '@/foundation/decode';
import { idText } from '@/foundation/records';
import { ApiClient } from '@/foundation/http/client';

export interface SavedAttachment {
  url: string;
  filename: string;
  content_type: string;
  size: number;
}

export interface SavedEntry {
  id: string;
  message_id: string;
  channel_id: string;
  /** Null for a direct conversation. */
  server_id: string | null;
  server_name: string | null;
  channel_name: string | null;
  author_username: string;
  author_avatar: string | null;
  content: string;
  attachments: SavedAttachment[];
  created_at: string;
  saved_at: string;
}

export function decodeSavedEntry(value: unknown): SavedEntry {
  const raw = asObject(value);
  return {
    id: id(raw.id),
    message_id: id(raw.message_id),
    channel_id: id(raw.channel_id),
    server_id: idText(raw.server_id),
    server_name: textOrNull(raw.server_name),
    channel_name: textOrNull(raw.channel_name),
    author_username: text(raw.author_username),
    author_avatar: textOrNull(raw.author_avatar),
    content: text(raw.content),
    attachments: list(raw.attachments, (a) => ({ url: text(a.url), filename: text(a.filename), content_type: text(a.content_type), size: count(a.size) })),
    created_at: text(raw.created_at),
    saved_at: text(raw.saved_at),
  };
}

export async function fetchSaved(): Promise<SavedEntry[]> {
  return list((await ApiClient.get<unknown>('/saved')).data, decodeSavedEntry);
}

export async function unsaveMessage(messageId: string): Promise<void> {
  await ApiClient.delete(`/saved/${messageId}`);
}
