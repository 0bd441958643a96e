import { ApiClient } from '@/foundation/http/client';

/** A channel's latest page of messages, as the server sends it. */
export async function fetchChannelMessages(serverId: string, channelId: string): Promise<unknown> {
  return (await ApiClient.get(`/servers/${serverId}/channels/${channelId}/messages`)).data;
}
