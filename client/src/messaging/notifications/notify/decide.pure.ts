// What the user is told about one incoming event: a tone, a toast, a system notification, an
// entry for the summary shown when the window comes back, or nothing.
import { stripMarkdown } from '../../markdown/strip.pure';
import { groupMention, serverMention, type Me, type ServerMessageText } from './mention.pure';
import { pathShowsChannel } from './viewing.pure';

export type Tone = 'join' | 'leave' | 'message' | 'mention' | 'ring';

export interface RouteToast {
  text: string;
  duration: number;
  /** Null: the toast opens nothing. */
  route: string | null;
}

export interface Notice {
  title: string;
  body: string;
  route: string | null;
}

export interface QueueEntry {
  title: string;
  body: string;
  route: string;
}

export interface Outcome {
  sound: Tone | null;
  invalidateMentions: boolean;
  toast: RouteToast | null;
  notification: Notice | null;
  queue: QueueEntry | null;
}

/** The state of the page when the event arrives. */
export interface Situation {
  focused: boolean;
  /** The main view's path. */
  path: string;
  focusMode: boolean;
  /** System notifications exist and are granted. */
  permitted: boolean;
}

export const NOTHING: Outcome = { sound: null, invalidateMentions: false, toast: null, notification: null, queue: null };

export const ATTACHMENT_ONLY = '📎 Pièce jointe';
export const MENTION_TOAST_MS = 5_000;
export const DIRECT_TOAST_MS = 4_000;
export const GROUP_MENTION_TOAST_MS = 7_000;

/** The first n characters, counted by code point so that an emoji is never cut in half. */
export function cut(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length <= n ? text : chars.slice(0, n).join('');
}

export interface ServerMessageFacts extends ServerMessageText {
  id: string;
  serverId: string;
  channelId: string;
  authorId: string;
  authorUsername: string;
  channelMuted: boolean;
  serverMuted: boolean;
}

export function decideServerMessage(message: ServerMessageFacts, me: Me, s: Situation): Outcome {
  if (message.authorId === me.id || s.focusMode || message.channelMuted || message.serverMuted) return NOTHING;
  const mention = serverMention(message, me);
  if (!mention) return s.focused ? NOTHING : { ...NOTHING, sound: 'message' };
  const out: Outcome = { ...NOTHING, sound: 'mention', invalidateMentions: true };
  const route = message.serverId && message.channelId ? `/servers/${message.serverId}/channels/${message.channelId}?highlight=${message.id}` : null;
  const plain = stripMarkdown(message.content);
  if (s.focused) {
    // Already on screen: the tone is enough. Nothing is queued either, the summary being for what
    // arrived while the window was away.
    if (pathShowsChannel(s.path, message.channelId)) return out;
    const icon = mention.reply && !mention.direct ? '↩️' : '🔔';
    const author = message.authorUsername || "Quelqu'un";
    return { ...out, toast: { text: `${icon} ${author}: ${cut(plain, 60)}`, duration: MENTION_TOAST_MS, route } };
  }
  if (s.permitted) return { ...out, notification: { title: message.authorUsername || "Quelqu'un", body: cut(plain, 80), route } };
  if (route) return { ...out, queue: { title: message.authorUsername || 'Mention', body: `🔔 ${cut(plain, 60)}`, route } };
  return out;
}

export interface ConversationMessageFacts {
  /** The conversation's or the group's id. */
  id: string;
  senderId: string;
  senderUsername: string;
  content: string | null;
  muted: boolean;
}

export function decideDirectMessage(message: ConversationMessageFacts, me: Me, s: Situation): Outcome {
  const route = `/dms/${message.id}`;
  if (!message.id || message.senderId === me.id || (s.focused && s.path === route) || message.muted) return NOTHING;
  const sound: Tone | null = s.focusMode ? null : 'message';
  const title = message.senderUsername || 'Message privé';
  if (s.focused) {
    const text = message.content ? cut(message.content, 60) : ATTACHMENT_ONLY;
    return { ...NOTHING, sound, toast: { text: `${title}: ${text}`, duration: DIRECT_TOAST_MS, route } };
  }
  const body = message.content ? cut(stripMarkdown(message.content), 100) : ATTACHMENT_ONLY;
  if (s.permitted) return { ...NOTHING, sound, notification: { title, body, route } };
  return { ...NOTHING, sound, queue: { title, body: cut(body, 60), route } };
}

export function decideGroupMessage(message: ConversationMessageFacts, me: Me, s: Situation): Outcome {
  const route = `/dms/groups/${message.id}`;
  if (!message.id || message.senderId === me.id || (s.focused && s.path === route) || message.muted) return NOTHING;
  // Focus mode silences the group and takes away the mention's longer toast.
  const mention = !s.focusMode && groupMention(message.content, me);
  const sound: Tone | null = s.focusMode ? null : mention ? 'mention' : 'message';
  const title = message.senderUsername || 'Groupe';
  const plain = message.content ? stripMarkdown(message.content) : null;
  if (s.focused) {
    const text = plain === null ? ATTACHMENT_ONLY : cut(plain, 60);
    return { ...NOTHING, sound, toast: { text: `${title}: ${text}`, duration: mention ? GROUP_MENTION_TOAST_MS : DIRECT_TOAST_MS, route } };
  }
  if (s.permitted) return { ...NOTHING, sound, notification: { title, body: plain === null ? ATTACHMENT_ONLY : cut(plain, 100), route } };
  return { ...NOTHING, sound, queue: { title, body: plain === null ? ATTACHMENT_ONLY : cut(plain, 60), route } };
}

export function decideVoicePresence(kind: 'joined' | 'left', s: Pick<Situation, 'focusMode'>): Outcome {
  if (s.focusMode) return NOTHING;
  return { ...NOTHING, sound: kind === 'joined' ? 'join' : 'leave' };
}

export interface IncomingCallFacts {
  dmId: string;
  callerName: string;
  video: boolean;
}

/** The ring sounds even in focus mode: a call is never silenced by it. */
export function decideIncomingCall(call: IncomingCallFacts, s: Situation): Outcome {
  const out: Outcome = { ...NOTHING, sound: 'ring' };
  if (s.focused || !s.permitted) return out;
  const title = call.video ? '📹 Appel vidéo entrant' : '📞 Appel vocal entrant';
  return { ...out, notification: { title, body: `${call.callerName || 'Utilisateur'} t'appelle`, route: call.dmId ? `/dms/${call.dmId}` : null } };
}
