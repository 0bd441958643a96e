// The server calls of invitations: the preview of a code, joining by it, and making one.
import { asObject, count, id, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';

export interface InvitePreview {
  /** Null when the answer names no server: the invitation is shown as invalid. */
  server: { name: string; icon: string | null; member_count: number } | null;
}

export async function fetchInvite(code: string): Promise<InvitePreview> {
  const raw = asObject((await ApiClient.get<unknown>(`/invites/${encodeURIComponent(code)}`)).data);
  if (!raw.server || typeof raw.server !== 'object') return { server: null };
  const server = asObject(raw.server);
  return { server: { name: text(server.name), icon: textOrNull(server.icon), member_count: count(server.member_count) } };
}

export interface JoinedServer {
  id: string;
  name: string | null;
}

export async function joinByInvite(code: string): Promise<JoinedServer> {
  const raw = asObject((await ApiClient.post<unknown>(`/servers/join/${encodeURIComponent(code)}`)).data);
  return { id: id(raw.id), name: textOrNull(raw.name) };
}

export async function createInvite(serverId: string, options: { maxAge: number; maxUses: number }): Promise<string> {
  const { data } = await ApiClient.post<{ code: string }>(`/servers/${serverId}/invites`, { max_age: options.maxAge, max_uses: options.maxUses });
  return data.code;
}
