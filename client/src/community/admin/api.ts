import { ApiClient } from '@/foundation/http/client';

export async function updateServer(serverId: string, fields: { name: string; description: string | null }): Promise<void> {
  await ApiClient.patch(`/servers/${serverId}`, fields);
}
