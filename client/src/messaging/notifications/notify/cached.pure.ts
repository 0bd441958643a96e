// What the notification rules read from data other screens already cached: the user's nickname
// from a server's member list, a conversation's mute from the conversation list.
import { idText } from '@/foundation/records';

type Raw = Record<string, unknown>;
const rows = (data: unknown): Raw[] => (Array.isArray(data) ? data.filter((r): r is Raw => !!r && typeof r === 'object') : []);

/** Null when the member list is not cached or the user has no nickname there. */
export function ownNickname(members: unknown, selfId: string | null): string | null {
  if (!selfId) return null;
  const mine = rows(members).find((m) => idText(m.user_id ?? m.id) === selfId);
  return typeof mine?.nickname === 'string' && mine.nickname !== '' ? mine.nickname : null;
}

export function conversationMuted(conversations: unknown, id: string): boolean {
  return rows(conversations).some((c) => idText(c.id) === id && c.is_muted === true);
}
