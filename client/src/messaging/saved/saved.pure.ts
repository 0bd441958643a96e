// How the saved list is sorted into kinds and periods, apart from React.
import { isSameDay, isSameMonth, isSameWeek } from 'date-fns';
import type { SavedAttachment, SavedEntry } from './api';

export type SavedKind = 'text' | 'image' | 'link' | 'file';

const IMAGE_NAME = /\.(?:png|jpe?g|gif|webp|svg|avif)$/i;
const LINK = /https?:\/\/\S/;

export const isImage = (a: SavedAttachment): boolean => a.content_type.startsWith('image/') || IMAGE_NAME.test(a.filename);

/** The first kind that applies: an image beats a file, any attachment beats a link in the text. */
export function savedKind(entry: Pick<SavedEntry, 'attachments' | 'content'>): SavedKind {
  if (entry.attachments.some(isImage)) return 'image';
  if (entry.attachments.length > 0) return 'file';
  if (LINK.test(entry.content)) return 'link';
  return 'text';
}

export type SavedFilter = 'all' | SavedKind;

export const FILTERS: readonly (readonly [SavedFilter, string])[] = [
  ['all', 'Tout'],
  ['text', 'Messages'],
  ['image', 'Images'],
  ['link', 'Liens'],
  ['file', 'Fichiers'],
];

export type SavedOrder = 'newest' | 'oldest';

export const GROUP_NAMES = ["Aujourd'hui", 'Cette semaine', 'Ce mois', 'Plus ancien'] as const;
export type GroupName = (typeof GROUP_NAMES)[number];

export function groupOf(savedAt: Date, now: Date): GroupName {
  if (isSameDay(savedAt, now)) return "Aujourd'hui";
  if (isSameWeek(savedAt, now, { weekStartsOn: 1 })) return 'Cette semaine';
  if (isSameMonth(savedAt, now)) return 'Ce mois';
  return 'Plus ancien';
}

const savedTime = (e: SavedEntry) => new Date(e.saved_at).getTime() || 0;

/**
 * The entries of one kind (or all), in the chosen order inside fixed periods; empty periods are
 * left out. The periods keep their order whatever the sort.
 */
export function savedGroups(entries: readonly SavedEntry[], filter: SavedFilter, order: SavedOrder, now: Date): { name: GroupName; entries: SavedEntry[] }[] {
  const sign = order === 'newest' ? -1 : 1;
  const kept = entries.filter((e) => filter === 'all' || savedKind(e) === filter).sort((a, b) => sign * (savedTime(a) - savedTime(b)));
  const byGroup = new Map<GroupName, SavedEntry[]>();
  for (const e of kept) {
    const name = groupOf(new Date(e.saved_at), now);
    byGroup.set(name, [...(byGroup.get(name) ?? []), e]);
  }
  return GROUP_NAMES.filter((n) => byGroup.has(n)).map((name) => ({ name, entries: byGroup.get(name)! }));
}

export const CUT_AT = 200;

/** The text cut after 200 characters (whole code points) with "…", or null when it fits. */
export function cutText(content: string): string | null {
  const chars = Array.from(content);
  return chars.length > CUT_AT ? `${chars.slice(0, CUT_AT).join('')}…` : null;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} o`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} Ko`;
  return `${(bytes / 1_048_576).toFixed(1)} Mo`;
}

/** Where "Aller au message" goes, inside the client. */
export function messagePath(e: Pick<SavedEntry, 'server_id' | 'channel_id' | 'message_id'>): string {
  return e.server_id ? `/servers/${e.server_id}/channels/${e.channel_id}?highlight=${e.message_id}` : `/dms/${e.channel_id}?highlight=${e.message_id}`;
}

export function emptyText(filter: SavedFilter): { title: string; hint: string | null } {
  if (filter === 'all') return { title: 'Aucun message sauvegardé', hint: "Survole un message et clique sur l'icône Bookmark pour le sauvegarder." };
  return { title: `Aucun message de type "${filter}"`, hint: null };
}

// --- window title

const PRODUCT = 'Lumenwick';
const unreadPrefix = (title: string) => /^\(\d+\) +/.exec(title)?.[0] ?? '';

export const screenTitle = (current: string, name: string) => `${unreadPrefix(current)}${name} | ${PRODUCT}`;
export const titleAfterScreen = (current: string) => `${unreadPrefix(current)}${PRODUCT}`;

/** A full time of the timeline's format; a time that cannot be read is shown as it came. */
export function safeFullTime(iso: string, format: (iso: string) => string): string {
  return Number.isNaN(Date.parse(iso)) ? iso : format(iso);
}
