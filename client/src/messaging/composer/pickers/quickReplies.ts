import type { Clock } from '@/foundation/clock';
import { KEYS, writeRaw, type QuickReply } from '@/foundation/prefs/localPrefs';

export { readQuickReplies, DEFAULT_QUICK_REPLIES, type QuickReply } from '@/foundation/prefs/localPrefs';

/** A plain write: when the storage refuses it, saving fails and says so. */
export function saveQuickReplies(replies: readonly QuickReply[]): void {
  writeRaw(KEYS.quickReplies, JSON.stringify(replies.map(({ id, label, content }) => ({ id, label, content }))));
}

export const newQuickReply = (clock: Clock): QuickReply => ({ id: String(clock.now()), label: '', content: '' });

export const replyTitle = (r: QuickReply): string => r.label || r.content || '(vide)';
