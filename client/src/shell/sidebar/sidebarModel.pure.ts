// How the channel sidebar groups, filters and labels channels, on plain data.

export interface SidebarChannel {
  id: string;
  name: string;
  type: string;
  category_id?: string | null;
  archived?: boolean;
  hidden?: boolean;
  slowmode_delay?: number;
}

export interface SidebarCategory {
  id: string;
  name: string;
}

export interface Section<C extends SidebarChannel = SidebarChannel> {
  key: string;
  label: string;
  /** The category a new channel made from this section goes into. */
  categoryId: string | null;
  channels: C[];
}

export const UNCATEGORIZED = '__uncategorized__';
export const ARCHIVED = '__archived__';
const TEXT_LIKE = new Set(['text', 'announcement', 'forum']);
const VOICE_LIKE = new Set(['voice', 'video', 'stage']);

export const isTextLike = (type: string) => TEXT_LIKE.has(type);
export const isVoiceLike = (type: string) => VOICE_LIKE.has(type);

/** Sections of the visible channels, in the channel array's order. */
export function buildSections<C extends SidebarChannel>(channels: readonly C[], categories: readonly SidebarCategory[]): Section<C>[] {
  const visible = channels.filter((c) => !c.archived && !c.hidden);
  if (categories.length > 0) {
    const known = new Set(categories.map((c) => c.id));
    const sections: Section<C>[] = [];
    for (const cat of categories) {
      const list = visible.filter((c) => c.category_id === cat.id);
      if (list.length) sections.push({ key: cat.id, label: cat.name, categoryId: cat.id, channels: list });
    }
    const loose = visible.filter((c) => !c.category_id || !known.has(c.category_id));
    if (loose.length) sections.push({ key: UNCATEGORIZED, label: 'Sans catégorie', categoryId: null, channels: loose });
    return sections;
  }
  const sections: Section<C>[] = [];
  const text = visible.filter((c) => isTextLike(c.type));
  const voice = visible.filter((c) => isVoiceLike(c.type));
  if (text.length) sections.push({ key: 'texte', label: 'Texte', categoryId: null, channels: text });
  if (voice.length) sections.push({ key: 'vocal', label: 'Vocal & Vidéo', categoryId: null, channels: voice });
  return sections;
}

/**
 * What a section lists: with a filter, the matching channels whatever the collapse state;
 * collapsed, only its channels with unread messages.
 */
export function sectionRows<C extends SidebarChannel>(section: Section<C>, collapsed: boolean, filter: string, hasUnread: (channel: C) => boolean): C[] {
  const q = filter.trim().toLocaleLowerCase('fr');
  if (q) return section.channels.filter((c) => c.name.toLocaleLowerCase('fr').includes(q));
  if (collapsed) return section.channels.filter(hasUnread);
  return section.channels;
}

/** 5 400 s → "1.5h", 90 s → "1.5m", 5 s → "5s": divided, not rounded. */
export function slowModeBadge(seconds: number): string {
  if (seconds >= 3600) return `${seconds / 3600}h`;
  if (seconds >= 60) return `${seconds / 60}m`;
  return `${seconds}s`;
}

/** Up to two initials of the server's first two words. */
export function serverBadge(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? '')
    .join('')
    .toUpperCase();
}

/** Same-section drop: the section's ids with the dragged channel at the target's index. */
export function reorderWithinSection(ids: readonly string[], dragged: string, target: string): string[] | null {
  if (dragged === target) return null;
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0) return null;
  const rest = ids.filter((id) => id !== dragged);
  rest.splice(to, 0, dragged);
  return rest;
}

export function boostLabel(level: number, count: number): string {
  const word = count > 1 ? 'boosts' : 'boost';
  return `Niveau ${Math.min(level, 3)} · ${count} ${word}`;
}

/** A channel's address to share, on the given origin (the service's, which opens from anywhere). */
export function channelLink(origin: string, serverId: string, channelId: string): string {
  return `${origin.replace(/\/+$/, '')}/servers/${serverId}/channels/${channelId}`;
}
