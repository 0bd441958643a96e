// The pickers' requests to our server: a server's stickers.
import { id, list, text, asObject } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import type { Sticker } from './stickers.pure';

function decodeSticker(raw: Record<string, unknown>): Sticker {
  return { id: id(raw.id), name: text(raw.name), url: text(raw.url) };
}

export async function fetchStickers(serverId: string): Promise<Sticker[]> {
  const { data } = await ApiClient.get<unknown>(`/servers/${serverId}/stickers`);
  // A sticker is drawn from its image: one without an address cannot be sent.
  return list(data, decodeSticker).filter((s) => s.name !== '' && s.url !== '');
}

export async function uploadSticker(serverId: string, name: string, file: File): Promise<Sticker> {
  const form = new FormData();
  form.append('name', name.trim());
  form.append('file', file, file.name);
  const { data } = await ApiClient.post<unknown>(`/servers/${serverId}/stickers`, form);
  return decodeSticker(asObject(data));
}
