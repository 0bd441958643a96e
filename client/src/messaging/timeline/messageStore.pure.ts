// The merge and trim rules of a channel's loaded window. Lists are never changed in place: an
// operation answers a new list (or the same one when nothing changed) so that views re-draw only
// what changed.
import type { Attachment, Message, Reaction } from './message';

export const MAX_MESSAGES = 500;

/** A channel's window: its messages (oldest first) and whether its end is the channel's live end. */
export interface ChannelWindow {
  messages: Message[];
  atLiveEnd: boolean;
}

const byTime = (a: Message, b: Message) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * Adds a page without duplicates. Beyond the cap, prepending keeps the oldest (the reader is up
 * there), so the window no longer reaches the live end; appending keeps the newest.
 */
export function addPage(window: ChannelWindow, page: readonly Message[], prepend: boolean): ChannelWindow {
  const known = new Set(window.messages.map((m) => m.id));
  const fresh = page.filter((m) => !known.has(m.id));
  if (fresh.length === 0) return window;
  const joined = prepend ? [...fresh, ...window.messages] : [...window.messages, ...fresh];
  if (joined.length <= MAX_MESSAGES) return { messages: joined, atLiveEnd: window.atLiveEnd };
  if (prepend) return { messages: joined.slice(0, MAX_MESSAGES), atLiveEnd: false };
  return { messages: joined.slice(joined.length - MAX_MESSAGES), atLiveEnd: window.atLiveEnd };
}

/**
 * A live message: appended at the live end; a window away from it does not take the message (it
 * would sit after a gap) and reports it as missed instead.
 */
export function addLive(window: ChannelWindow, message: Message): { window: ChannelWindow; missed: boolean } {
  if (window.messages.some((m) => m.id === message.id)) return { window, missed: false };
  if (!window.atLiveEnd) return { window, missed: true };
  return { window: addPage(window, [message], false), missed: false };
}

/**
 * The latest page, fetched afresh. Where it overlaps the window it is the truth: stored copies are
 * replaced and stored messages inside its span that it lacks were deleted meanwhile. A window that
 * ends before the page begins is dropped, since the messages between are unknown. Messages newer
 * than the page (arrived live during the fetch) stay.
 */
export function applyLatestPage(window: ChannelWindow, page: readonly Message[]): ChannelWindow {
  const sorted = [...page].sort(byTime);
  const first = sorted[0];
  const last = sorted[sorted.length - 1];
  if (!first || !last) return { messages: [], atLiveEnd: true };
  const stored = window.messages;
  const pageIds = new Set(sorted.map((m) => m.id));
  const newestStored = stored[stored.length - 1];
  const overlaps = newestStored !== undefined && (stored.some((m) => pageIds.has(m.id)) || newestStored.created_at >= first.created_at);
  if (!overlaps) return { messages: sorted.slice(-MAX_MESSAGES), atLiveEnd: true };
  const before = stored.filter((m) => !pageIds.has(m.id) && byTime(m, first) < 0);
  const after = stored.filter((m) => !pageIds.has(m.id) && byTime(m, last) > 0);
  const merged = [...before, ...sorted, ...after];
  // Keep the identity of unchanged copies so that their rows do not re-draw.
  const byId = new Map(stored.map((m) => [m.id, m]));
  const messages = merged.map((m) => {
    const old = byId.get(m.id);
    return old && sameMessage(old, m) ? old : m;
  });
  const trimmed = messages.length > MAX_MESSAGES ? messages.slice(messages.length - MAX_MESSAGES) : messages;
  if (window.atLiveEnd && trimmed.length === stored.length && trimmed.every((m, i) => m === stored[i])) return window;
  return { messages: trimmed, atLiveEnd: true };
}

/** A context window around one message: it replaces the window, which then is away from the live end. */
export function applyAroundPage(page: readonly Message[]): ChannelWindow {
  return { messages: [...page].sort(byTime).slice(0, MAX_MESSAGES), atLiveEnd: false };
}

function sameMessage(a: Message, b: Message): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Changes one message; the same list when the id is absent. */
export function mapMessage(list: Message[], messageId: string, change: (m: Message) => Message): Message[] {
  const index = list.findIndex((m) => m.id === messageId);
  const old = list[index];
  if (!old) return list;
  const next = change(old);
  if (next === old) return list;
  const copy = list.slice();
  copy[index] = next;
  return copy;
}

export function withAttachments(message: Message, attachments: readonly Attachment[]): Message {
  const known = new Set(message.attachments.map((a) => a.id));
  const added = attachments.filter((a) => !known.has(a.id));
  return added.length ? { ...message, attachments: [...message.attachments, ...added] } : message;
}

export function withReactionAdded(message: Message, emoji: string, isMe: boolean): Message {
  const index = message.reactions.findIndex((r) => r.emoji === emoji);
  const old = message.reactions[index];
  if (!old) return { ...message, reactions: [...message.reactions, { emoji, count: 1, me: isMe }] };
  const reactions = message.reactions.slice();
  reactions[index] = { emoji, count: old.count + 1, me: isMe ? true : old.me };
  return { ...message, reactions };
}

export function withReactionRemoved(message: Message, emoji: string, isMe: boolean): Message {
  const index = message.reactions.findIndex((r) => r.emoji === emoji);
  const old = message.reactions[index];
  if (!old) return message;
  const reactions: Reaction[] = message.reactions.slice();
  if (old.count - 1 <= 0) reactions.splice(index, 1);
  else reactions[index] = { emoji, count: old.count - 1, me: isMe ? false : old.me };
  return { ...message, reactions };
}

/** The user's newest message that may be edited (never a system message): the composer's Up-to-edit. */
export function lastOwnMessage(list: readonly Message[], userId: string | null): Message | null {
  if (!userId) return null;
  for (let i = list.length - 1; i >= 0; i--) {
    const m = list[i];
    if (m && m.author_id === userId && m.type !== 'system') return m;
  }
  return null;
}

/** Messages whose lifetime ended at or before `now`. */
export function expiredIds(list: readonly Message[], now: number): string[] {
  return list.filter((m) => m.expires_at !== null && Date.parse(m.expires_at) <= now).map((m) => m.id);
}
