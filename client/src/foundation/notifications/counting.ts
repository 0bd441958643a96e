// Counts the messages that arrive where the user is not looking.
import type { GatewayMessage } from '../gateway/gatewayStore';
import { idText } from '../records';

type On = (type: string, handler: (m: GatewayMessage) => void) => () => void;

export interface CountingDeps {
  increment(id: string, serverId?: string | null): void;
  invalidateConversations(): void;
  selfId(): string | null;
  path(): string;
  hasFocus(): boolean;
}

function messageOf(m: GatewayMessage): Record<string, unknown> | null {
  const message = m.message;
  return message && typeof message === 'object' ? (message as Record<string, unknown>) : null;
}

export function registerUnreadCounting(on: On, deps: CountingDeps): () => void {
  const offs = [
    on('MESSAGE_CREATE', (m) => {
      const message = messageOf(m);
      const channelId = idText(message?.channel_id);
      if (!message || !channelId) return;
      const author = idText(message.author_id);
      if (author !== null && author === deps.selfId()) return;
      if (deps.path().includes(`/channels/${channelId}`)) return;
      deps.increment(channelId, idText(m.server_id));
    }),
    on('DM_MESSAGE', (m) => {
      deps.invalidateConversations();
      const message = messageOf(m);
      const dmId = idText(m.dm_id);
      if (!message || !dmId) return;
      const sender = idText(message.sender_id);
      if (sender !== null && sender === deps.selfId()) return;
      if (deps.path() === `/dms/${dmId}` && deps.hasFocus()) return;
      deps.increment(dmId);
    }),
    on('GROUP_DM_MESSAGE', (m) => {
      deps.invalidateConversations();
      const message = messageOf(m);
      const groupId = idText(m.group_id);
      if (!message || !groupId) return;
      const sender = idText(message.sender_id);
      if (sender !== null && sender === deps.selfId()) return;
      if (deps.path() === `/dms/groups/${groupId}` && deps.hasFocus()) return;
      deps.increment(groupId);
    }),
  ];
  return () => offs.forEach((off) => off());
}
