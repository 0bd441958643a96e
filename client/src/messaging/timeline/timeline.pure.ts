// The timeline's texts and drawing rules, apart from the page so they can be checked on their own.
import { format, isSameDay, subDays } from 'date-fns';
import { fr } from 'date-fns/locale';
import { asObject, count, text } from '@/foundation/decode';
import { stripMarkdown } from '../markdown/strip.pure';
import type { Message } from './message';

// --- display settings

export type ExplicitFilter = 'none' | 'all' | 'members_without_roles';

export interface DisplaySettings {
  linkPreview: boolean;
  groupingMs: number;
  timePattern: string;
  datePattern: string;
  showTimestamps: 'hover' | 'never' | 'always';
  explicitFilter: ExplicitFilter;
}

const DATE_PATTERNS: Record<string, string> = { 'DD/MM/YYYY': 'dd/MM/yyyy', 'MM/DD/YYYY': 'MM/dd/yyyy', 'YYYY-MM-DD': 'yyyy-MM-dd' };

export function decodeDisplaySettings(value: unknown): DisplaySettings {
  const raw = asObject(value);
  const minutes = count(raw.message_grouping_minutes);
  const show = text(raw.show_timestamps);
  const filter = text(raw.explicit_content_filter);
  return {
    linkPreview: raw.link_preview !== false,
    groupingMs: (typeof raw.message_grouping_minutes === 'number' && minutes >= 0 ? minutes : 5) * 60_000,
    timePattern: raw.time_format === '12h' ? 'hh:mm a' : 'HH:mm',
    datePattern: DATE_PATTERNS[text(raw.date_format)] ?? 'dd/MM/yyyy',
    showTimestamps: show === 'hover' || show === 'never' ? show : 'always',
    explicitFilter: filter === 'all' || filter === 'members_without_roles' ? filter : 'none',
  };
}

export const DEFAULT_DISPLAY = decodeDisplaySettings({});

// --- grouping and days

// Each message's time and local day, read once: the list asks for them at every drawing.
const times = new WeakMap<Message, { ms: number; day: number }>();
function timeOf(message: Message): { ms: number; day: number } {
  let t = times.get(message);
  if (!t) {
    const d = new Date(message.created_at);
    t = { ms: d.getTime(), day: d.getFullYear() * 10_000 + d.getMonth() * 100 + d.getDate() };
    times.set(message, t);
  }
  return t;
}

export function isGrouped(previous: Message | undefined, message: Message, groupingMs: number): boolean {
  if (!previous || previous.author_id !== message.author_id) return false;
  return timeOf(message).ms - timeOf(previous).ms < groupingMs;
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The separator's label: "Aujourd'hui", "Hier", or the French date with a capital. */
export function dayLabel(when: Date, now: Date): string {
  if (isSameDay(when, now)) return "Aujourd'hui";
  if (isSameDay(when, subDays(now, 1))) return 'Hier';
  return capital(format(when, 'EEEE d MMMM yyyy', { locale: fr }));
}

/** The day separator before `message`, or null when it shares the previous one's local day. */
export function separatorBefore(previous: Message | undefined, message: Message, now: Date): string | null {
  if (previous && timeOf(previous).day === timeOf(message).day) return null;
  return dayLabel(new Date(message.created_at), now);
}

// --- times

export function shortTime(iso: string, settings: DisplaySettings): string {
  return format(new Date(iso), settings.timePattern, { locale: fr });
}

export function fullTime(iso: string, settings: DisplaySettings, now: Date): string {
  const when = new Date(iso);
  const time = format(when, settings.timePattern, { locale: fr });
  if (isSameDay(when, now)) return `Aujourd'hui à ${time}`;
  if (isSameDay(when, subDays(now, 1))) return `Hier à ${time}`;
  return `${format(when, settings.datePattern, { locale: fr })} ${time}`;
}

// --- the "Aller en bas" button

const plural = (n: number) => (n > 1 ? { x: 'x', s: 's' } : { x: '', s: '' });

export function jumpLabel(n: number): string {
  if (n <= 0) return 'Aller en bas';
  const { x, s } = plural(n);
  return `Aller en bas — ${n} nouveau${x} message${s}`;
}

export function liveRegionText(n: number): string {
  if (n <= 0) return '';
  const { x, s } = plural(n);
  return `${n} nouveau${x} message${s} non lu${s}`;
}

export const badgeText = (n: number): string => (n > 99 ? '99+' : String(n));

// --- unread

/** Index of the first unread message for a snapshot count, or -1. */
export function firstUnreadIndex(length: number, unread: number): number {
  return unread > 0 && length > 0 ? Math.max(0, length - unread) : -1;
}

/** With nothing unread at opening: the first message that came while reading, or null. */
export function firstArrivedSince(messages: readonly Message[], openedAt: number): string | null {
  // The list is in time order: the first message at or after the opening, found by halves.
  let low = 0;
  let high = messages.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    const m = messages[mid];
    if (m && timeOf(m).ms < openedAt) low = mid + 1;
    else high = mid;
  }
  return messages[low]?.id ?? null;
}

// --- row pieces

export function countdownText(expiresAt: number, now: number): string {
  if (now >= expiresAt) return 'Expiré';
  const seconds = Math.ceil((expiresAt - now) / 1000);
  if (seconds < 60) return `⏱ ${seconds}s`;
  if (seconds < 3600) return `⏱ ${Math.ceil(seconds / 60)}min`;
  return `⏱ ${Math.ceil(seconds / 3600)}h`;
}

export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function imageExpiryText(expiresAt: string, now: number): string {
  const when = new Date(expiresAt);
  return when.getTime() <= now ? 'Expiré' : `Expire ${format(when, 'dd/MM HH:mm')}`;
}

export function videoExpiryText(expiresAt: string, now: number): string {
  const when = new Date(expiresAt);
  return when.getTime() <= now ? 'Vidéo expirée' : `Expire le ${format(when, 'dd/MM/yyyy HH:mm')}`;
}

export const reactionTitle = (n: number): string => `${n} ${n === 1 ? 'personne a' : 'personnes ont'} réagi`;

export function quoteText(content: string | null): string {
  const plain = content ? stripMarkdown(content) : '';
  if (!plain) return 'Message original supprimé';
  const chars = [...plain];
  return chars.length > 80 ? `${chars.slice(0, 80).join('')}…` : plain;
}

export function typingText(names: readonly string[]): string {
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} est en train d'écrire...`;
  return `${names.slice(0, 2).join(', ')} sont en train d'écrire...`;
}

export type Sticker = { kind: 'emoji'; emoji: string; name: string } | { kind: 'image'; name: string; url: string };

const EMOJI_STICKER = /^\[sticker:([^:\]]+):([^\]]+)\]$/u;
const IMAGE_STICKER = /^\[sticker:([^\]:]+)\]\(([^)\s]+)\)$/u;

export function parseSticker(content: string | null): Sticker | null {
  if (!content) return null;
  const image = IMAGE_STICKER.exec(content);
  if (image) return { kind: 'image', name: image[1] ?? '', url: image[2] ?? '' };
  const emoji = EMOJI_STICKER.exec(content);
  if (emoji) return { kind: 'emoji', emoji: emoji[1] ?? '', name: emoji[2] ?? '' };
  return null;
}

/**
 * Whether others' media are hidden behind the explicit-content cover. With the role-less filter,
 * an unknown set (members not loaded yet) hides them too.
 */
export function mediaHidden(message: Message, selfId: string | null, filter: ExplicitFilter, roleless: ReadonlySet<string> | null): boolean {
  if (message.author_id === selfId) return false;
  if (filter === 'all') return true;
  if (filter === 'members_without_roles') return roleless === null || roleless.has(message.author_id);
  return false;
}
