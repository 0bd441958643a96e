// The read markers the mentions popover sets.
import { ApiClient } from '@/foundation/http/client';

export async function markChannelRead(channelId: string): Promise<void> {
  await ApiClient.post(`/channels/${channelId}/read`);
}

export async function markEverythingRead(): Promise<void> {
  await ApiClient.post('/unread/mark-all');
}
