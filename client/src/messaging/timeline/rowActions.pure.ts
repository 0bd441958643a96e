// The rules behind a row's actions: the emoji sets, where the popups stand, the touch gestures,
// the message link and the edit box's height.
import { stripMarkdown } from '../markdown/strip.pure';
import type { Message } from './message';

export const DEFAULT_QUICK_REACTIONS = ['👍', '❤️', '😂', '😮', '😢', '🎉', '🔥', '👀'] as const;
export const REACTION_PALETTE = ['👍', '❤️', '😂', '😮', '😢', '🔥', '🎉', '👏', '🤔', '✅', '❌', '🚀', '💯', '😎', '🙏', '💪', '🤡', '👀', '🫡', '💀'] as const;
export const DOUBLE_CLICK_REACTIONS = ['👍', '❤️', '😂', '🎉', '🔥'] as const;
export const DOUBLE_TAP_EMOJI = '❤️';

/** The recent emojis (at most 18, most recent first), then the defaults, without repeats: the first 8. */
export function quickReactions(recent: readonly string[]): string[] {
  return [...new Set([...recent.slice(0, 18), ...DEFAULT_QUICK_REACTIONS])].slice(0, 8);
}

/** Whether choosing `emoji` adds it: false when the user already reacted with it (it is removed). */
export function togglesOn(message: Pick<Message, 'reactions'>, emoji: string): boolean {
  return !message.reactions.some((r) => r.emoji === emoji && r.me);
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

export interface Viewport {
  width: number;
  height: number;
}

export const MENU_WIDTH_PX = 208;

/** The floating context menu: its corner and its greatest height. */
export function menuPlacement(x: number, y: number, view: Viewport): { left: number; top: number; maxHeight: number } {
  return {
    left: clamp(x, 8, view.width - 220),
    top: clamp(y, 8, view.height - 440),
    maxHeight: Math.min(440, view.height - 16),
  };
}

export function doubleClickBarPlacement(x: number, y: number, view: Viewport): { left: number; top: number } {
  return { left: clamp(x - 80, 8, view.width - 200), top: Math.max(8, y - 48) };
}

/**
 * The who-reacted popup: above the pointer, below it when there is no room above, kept 8 px
 * inside the window.
 */
export function popupPlacement(x: number, y: number, size: { width: number; height: number }, view: Viewport): { left: number; top: number } {
  const gap = 8;
  const above = y - gap - size.height;
  const top = above >= 8 ? above : Math.min(y + gap, view.height - size.height - 8);
  return { left: clamp(x - size.width / 2, 8, view.width - size.width - 8), top: Math.max(8, top) };
}

export const reactorsCountText = (n: number): string => `${n} réaction${n > 1 ? 's' : ''}`;

// Swipe to reply.
const SWIPE_START_PX = 10;
const SWIPE_FOLLOW = 0.45;
const SWIPE_MAX_PX = 56;

/** How far the row follows a finger moved by (dx, dy), or null while it is not a swipe right. */
export function swipeOffset(dx: number, dy: number): number | null {
  if (dx <= SWIPE_START_PX || Math.abs(dy) >= 1.5 * dx) return null;
  return Math.min(SWIPE_MAX_PX, dx * SWIPE_FOLLOW);
}

/** A finger lifted after (dx, dy) answers the message. */
export const swipeReplies = (dx: number, dy: number): boolean => dx > 60 && Math.abs(dy) < 80;

export interface Tap {
  messageId: string;
  at: number;
}

/** A tap that moved less than 10 px, on the same message as the previous one less than 300 ms after it. */
export function isDoubleTap(previous: Tap | null, tap: Tap, moved: number): boolean {
  return moved < 10 && previous !== null && previous.messageId === tap.messageId && tap.at - previous.at < 300;
}

/** As many rows as the text has lines plus one, at most 6. */
export const editRows = (text: string): number => Math.min(6, text.split('\n').length + 1);

/** The edited text to send, or null when there is nothing to send (unchanged or emptied). */
export function editToSend(draft: string, stored: string | null): string | null {
  const text = draft.trim();
  if (text === '' || text === (stored ?? '')) return null;
  return text;
}

export function messageLink(origin: string, serverId: string, channelId: string, messageId: string): string {
  const path = serverId ? `/servers/${serverId}/channels/${channelId}` : `/dms/${channelId}`;
  return `${origin}${path}?highlight=${messageId}`;
}

/** What the platform share facility is handed. */
export function shareData(message: Pick<Message, 'content'>, link: string): { title: string; text: string; url: string } {
  return { title: 'Message Lumenwick', text: [...stripMarkdown(message.content)].slice(0, 200).join(''), url: link };
}
