// Where the composer's tools send: scheduled messages and voice messages.
import { asObject, id, list, text } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';

export type PostTarget = { kind: 'channel'; serverId: string; channelId: string } | { kind: 'dm'; channelId: string } | { kind: 'group'; groupId: string };

/** Where a message of the target is posted. */
export function postPath(target: PostTarget): string {
  switch (target.kind) {
    case 'channel':
      return `/servers/${target.serverId}/channels/${target.channelId}/messages`;
    case 'dm':
      return `/dms/${target.channelId}/messages`;
    case 'group':
      return `/dms/groups/${target.groupId}/messages`;
  }
}

export const messagePath = (target: PostTarget, messageId: string) => `${postPath(target)}/${messageId}`;
export const uploadPath = (target: PostTarget, messageId: string) => `${messagePath(target, messageId)}/attachments`;

/** Posts a message whose files follow; answers its id. */
export async function postPendingMessage(target: PostTarget, content: string): Promise<string> {
  const { data } = await ApiClient.post<unknown>(postPath(target), { content, has_attachments: true });
  const found = id(asObject(data).id);
  if (found === '') throw new Error('no message id');
  return found;
}

export async function deleteTargetMessage(target: PostTarget, messageId: string): Promise<void> {
  await ApiClient.delete(messagePath(target, messageId));
}

export interface ScheduledMessage {
  id: string;
  send_at: string;
  content: string;
}

const scheduledPath = (serverId: string, channelId: string) => `/servers/${serverId}/channels/${channelId}/scheduled`;

const decodeScheduled = (raw: Record<string, unknown>): ScheduledMessage => ({ id: id(raw.id), send_at: text(raw.send_at), content: text(raw.content) });

export async function fetchScheduled(serverId: string, channelId: string): Promise<ScheduledMessage[]> {
  const { data } = await ApiClient.get<unknown>(scheduledPath(serverId, channelId));
  return list(data, decodeScheduled).filter((m) => m.id !== '');
}

export async function scheduleMessage(serverId: string, channelId: string, content: string, sendAt: string): Promise<ScheduledMessage> {
  const { data } = await ApiClient.post<unknown>(scheduledPath(serverId, channelId), { content, send_at: sendAt });
  return decodeScheduled(asObject(data));
}

export async function cancelScheduled(scheduledId: string): Promise<void> {
  await ApiClient.delete(`/scheduled/${scheduledId}`);
}
