// Messaging's gateway handlers, in one place: the unread counting of messages that arrive where
// the user is not looking.
import type { GatewayMessage } from '@/foundation/gateway/gatewayStore';
import { idText } from '@/foundation/records';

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
  // A direct or group message counts unless it is the user's own or its conversation is open and focused.
  const conversationMessage = (idMember: 'dm_id' | 'group_id', route: (id: string) => string) => (m: GatewayMessage) => {
    deps.invalidateConversations();
    const message = messageOf(m);
    const id = idText(m[idMember]);
    if (!message || !id) return;
    const sender = idText(message.sender_id);
    if (sender !== null && sender === deps.selfId()) return;
    if (deps.path() === route(id) && deps.hasFocus()) return;
    deps.increment(id);
  };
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
    on(
      'DM_MESSAGE',
      conversationMessage('dm_id', (id) => `/dms/${id}`),
    ),
    on(
      'GROUP_DM_MESSAGE',
      conversationMessage('group_id', (id) => `/dms/groups/${id}`),
    ),
  ];
  return () => offs.forEach((off) => off());
}
