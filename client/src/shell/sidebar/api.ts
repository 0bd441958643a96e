// Every server call of the channel sidebar and its dialogs.
import { ApiClient } from '@/foundation/http/client';

export type ChannelBody = Record<string, unknown>;

export async function setChannelHidden(channelId: string, hide: boolean): Promise<void> {
  if (hide) await ApiClient.post(`/channels/${channelId}/hide`);
  else await ApiClient.delete(`/channels/${channelId}/hide`);
}

/** Archives an active channel, restores an archived one. */
export async function toggleChannelArchive(serverId: string, channelId: string): Promise<void> {
  await ApiClient.patch(`/servers/${serverId}/channels/${channelId}/archive`);
}

export async function deleteChannel(serverId: string, channelId: string): Promise<void> {
  await ApiClient.delete(`/servers/${serverId}/channels/${channelId}`);
}

export async function deleteCategory(serverId: string, categoryId: string): Promise<void> {
  await ApiClient.delete(`/servers/${serverId}/categories/${categoryId}`);
}

export async function reorderChannels(serverId: string, channelIds: string[]): Promise<void> {
  await ApiClient.patch(`/servers/${serverId}/channels/reorder`, { channel_ids: channelIds });
}

export async function moveChannel(channelId: string, categoryId: string | null): Promise<void> {
  await ApiClient.patch(`/channels/${channelId}/move`, { category_id: categoryId });
}

export async function boostServer(serverId: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/boost`);
}

export async function createChannel(serverId: string, body: ChannelBody): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/channels`, body);
}

export async function updateChannel(serverId: string, channelId: string, body: ChannelBody): Promise<void> {
  await ApiClient.patch(`/servers/${serverId}/channels/${channelId}`, body);
}

export async function createCategory(serverId: string, name: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/categories`, { name });
}

export async function fetchForumTags(channelId: string): Promise<string[]> {
  const { data } = await ApiClient.get<unknown>(`/channels/${channelId}/tags`);
  return Array.isArray(data) ? data.filter((t): t is string => typeof t === 'string') : [];
}

export async function addForumTag(channelId: string, name: string): Promise<void> {
  await ApiClient.post(`/channels/${channelId}/tags`, { name });
}

export async function removeForumTag(channelId: string, name: string): Promise<void> {
  await ApiClient.delete(`/channels/${channelId}/tags/${encodeURIComponent(name)}`);
}
