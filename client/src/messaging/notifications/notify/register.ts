// The gateway handlers that tell the user about activity: tones, toasts, system notifications
// and the summary held for the window's return.
import type { GatewayOn } from '@/foundation/gateway';
import { id, text, textOrNull } from '@/foundation/decode';
import { decodeMessage } from '../../timeline/message';
import {
  decideDirectMessage,
  decideGroupMessage,
  decideIncomingCall,
  decideServerMessage,
  decideVoicePresence,
  type Notice,
  type Outcome,
  type QueueEntry,
  type RouteToast,
  type Situation,
} from './decide.pure';
import type { Me } from './mention.pure';
import type { SoundPlayer } from './soundPlayer';
import { summaryToast } from './summary.pure';

export interface NotifyDeps {
  /** The signed-in user; null while none. */
  me(): { id: string; username: string } | null;
  /** The user's nickname in a server, when the client has it. */
  nickname(serverId: string): string | null;
  focusMode(): boolean;
  path(): string;
  hasFocus(): boolean;
  permitted(): boolean;
  channelMuted(channelId: string): boolean;
  serverMuted(serverId: string): boolean;
  conversationMuted(id: string): boolean;
  sounds: Pick<SoundPlayer, 'playJoin' | 'playLeave' | 'playMessage' | 'playMention' | 'playRing'>;
  toast(toast: RouteToast): void;
  notify(notice: Notice): void;
  invalidateMentions(): void;
  onWindowFocus(fn: () => void): () => void;
}

type Raw = Record<string, unknown>;

export function registerNotifications(on: GatewayOn, deps: NotifyDeps): () => void {
  // Held while the window has no focus and no system notification could be shown.
  const queue: QueueEntry[] = [];

  const situation = (): Situation => ({ focused: deps.hasFocus(), path: deps.path(), focusMode: deps.focusMode(), permitted: deps.permitted() });

  const apply = (outcome: Outcome) => {
    switch (outcome.sound) {
      case 'join':
        deps.sounds.playJoin();
        break;
      case 'leave':
        deps.sounds.playLeave();
        break;
      case 'message':
        deps.sounds.playMessage();
        break;
      case 'mention':
        deps.sounds.playMention();
        break;
      case 'ring':
        deps.sounds.playRing();
        break;
      case null:
        break;
    }
    if (outcome.invalidateMentions) deps.invalidateMentions();
    if (outcome.toast) deps.toast(outcome.toast);
    if (outcome.notification) deps.notify(outcome.notification);
    if (outcome.queue) queue.push(outcome.queue);
  };

  const conversation = (conversationId: string, raw: Raw) => ({
    id: conversationId,
    senderId: id(raw.sender_id),
    senderUsername: text(raw.sender_username),
    content: textOrNull(raw.content),
    muted: deps.conversationMuted(conversationId),
  });

  const withMe = (decide: (me: Me) => Outcome) => {
    const self = deps.me();
    if (self) apply(decide(self));
  };

  const offs = [
    on('MESSAGE_CREATE', ({ message: raw, server_id }) => {
      const message = decodeMessage(raw);
      const serverId = server_id || '';
      withMe((self) =>
        decideServerMessage(
          {
            ...message,
            serverId,
            channelId: message.channel_id,
            authorId: message.author_id,
            authorUsername: message.author_username,
            channelMuted: deps.channelMuted(message.channel_id),
            serverMuted: serverId !== '' && deps.serverMuted(serverId),
          },
          { ...self, nickname: serverId ? deps.nickname(serverId) : null },
          situation(),
        ),
      );
    }),
    on('DM_MESSAGE', (m) => withMe((self) => decideDirectMessage(conversation(m.dm_id, m.message), self, situation()))),
    on('GROUP_DM_MESSAGE', (m) => withMe((self) => decideGroupMessage(conversation(m.group_id, m.message), self, situation()))),
    on('VOICE_USER_JOINED', () => apply(decideVoicePresence('joined', situation()))),
    on('VOICE_USER_LEFT', () => apply(decideVoicePresence('left', situation()))),
    on('DM_CALL_INCOMING', (m) => apply(decideIncomingCall({ dmId: m.dm_id, callerName: m.from_username ?? '', video: m.call_type === 'video' }, situation()))),
    deps.onWindowFocus(() => {
      const summary = summaryToast(queue.splice(0));
      if (summary) deps.toast(summary);
    }),
  ];
  return () => offs.forEach((off) => off());
}
