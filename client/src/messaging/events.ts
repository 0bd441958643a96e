// Messaging's gateway handlers, in one place: the unread counting of messages that arrive where
// the user is not looking.
import type { GatewayOn } from '@/foundation/gateway';
import type { ServerMessageOf } from '@/protocol/generated';
import { pathShowsChannel } from './notifications/notify/viewing.pure';

export interface CountingDeps {
  increment(id: string, serverId?: string | null): void;
  invalidateConversations(): void;
  selfId(): string | null;
  path(): string;
  hasFocus(): boolean;
}

type ConversationMessage = ServerMessageOf<'DM_MESSAGE'> | ServerMessageOf<'GROUP_DM_MESSAGE'>;

export function registerUnreadCounting(on: GatewayOn, deps: CountingDeps): () => void {
  // A direct or group message counts unless it is the user's own or its conversation is open and focused.
  const conversationMessage = (id: string, message: ConversationMessage['message'], route: string) => {
    deps.invalidateConversations();
    if (!id) return;
    if (message.sender_id === deps.selfId()) return;
    if (deps.path() === route && deps.hasFocus()) return;
    deps.increment(id);
  };
  const offs = [
    on('MESSAGE_CREATE', ({ message, server_id }) => {
      const channelId = message.channel_id;
      if (!channelId) return;
      if (message.author_id === deps.selfId()) return;
      if (pathShowsChannel(deps.path(), channelId)) return;
      deps.increment(channelId, server_id || null);
    }),
    on('DM_MESSAGE', (m) => conversationMessage(m.dm_id, m.message, `/dms/${m.dm_id}`)),
    on('GROUP_DM_MESSAGE', (m) => conversationMessage(m.group_id, m.message, `/dms/groups/${m.group_id}`)),
  ];
  return () => offs.forEach((off) => off());
}
