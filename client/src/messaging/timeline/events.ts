// The gateway handlers of the shown channel: its messages, edits, deletions, reactions, files,
// pins and typing marks. Events of other channels are left to the unread counting.
import { list } from '@/foundation/decode';
import type { Clock } from '@/foundation/clock';
import { TypingRule } from '@/foundation/events/typingRule';
import type { GatewayOn } from '@/foundation/gateway';
import { decodeAttachment, decodeMessage } from './message';
import type { MessageState } from './messageStore';

export interface TimelineEventDeps {
  channelId: string;
  messages(): MessageState;
  selfId(): string | null;
  /** Reload the channel's history (a message announced with files first shows up this way). */
  invalidateHistory(): void;
  invalidatePinned(): void;
  clock: Pick<Clock, 'setTimeout' | 'clearTimeout'>;
}

export function registerTimelineEvents(on: GatewayOn, deps: TimelineEventDeps): () => void {
  const here = (channelId: string) => channelId === deps.channelId;
  const has = (messageId: string) => (deps.messages().messagesByChannel[deps.channelId] ?? []).some((m) => m.id === messageId);
  const typing = new TypingRule(deps.messages(), deps.clock, deps.selfId);
  const offs = [
    on('MESSAGE_CREATE', (m) => {
      if (!here(m.message.channel_id) || m.pending_attachments === true) return;
      deps.messages().addMessage(decodeMessage(m.message));
    }),
    on('MESSAGE_UPDATE', (m) => {
      if (here(m.channel_id)) deps.messages().updateMessage(m.channel_id, m.message_id, { content: m.content, edited_at: m.edited_at });
    }),
    on('MESSAGE_DELETE', (m) => {
      if (here(m.channel_id)) deps.messages().deleteMessage(m.channel_id, m.message_id);
    }),
    on('REACTION_ADD', (m) => {
      if (here(m.channel_id)) deps.messages().addReaction(m.channel_id, m.message_id, m.emoji, m.user_id, m.user_id === deps.selfId());
    }),
    on('REACTION_REMOVE', (m) => {
      if (here(m.channel_id)) deps.messages().removeReaction(m.channel_id, m.message_id, m.emoji, m.user_id, m.user_id === deps.selfId());
    }),
    on('MESSAGE_ATTACHMENT_ADDED', (m) => {
      if (!here(m.channel_id)) return;
      if (has(m.message_id)) deps.messages().mergeAttachments(m.channel_id, m.message_id, list(m.attachments, decodeAttachment));
      else deps.invalidateHistory();
    }),
    on('MESSAGE_PIN_UPDATE', (m) => {
      if (!here(m.channel_id)) return;
      deps.messages().updateMessage(m.channel_id, m.message_id, { pinned: m.pinned });
      deps.invalidatePinned();
    }),
    on('TYPING_START', (m) => {
      if (here(m.channel_id)) typing.notice(m.channel_id, m.user_id, m.username);
    }),
  ];
  return () => {
    offs.forEach((off) => off());
    typing.cancelAll();
  };
}
