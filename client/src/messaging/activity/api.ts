import { ApiClient } from '@/foundation/http/client';
import { asObject, id, list, textOrNull } from '@/foundation/decode';

export interface ActivityEntry {
  id: string;
  type: string | null;
  text: string | null;
  content: string | null;
  created_at: string | null;
}

function decodeEntry(raw: Record<string, unknown>): ActivityEntry {
  const e = asObject(raw);
  return { id: id(e.id), type: textOrNull(e.type), text: textOrNull(e.text), content: textOrNull(e.content), created_at: textOrNull(e.created_at) };
}

export async function fetchActivityFeed(limit: number): Promise<ActivityEntry[]> {
  return list((await ApiClient.get<unknown>('/activity-feed', { params: { limit } })).data, decodeEntry);
}
