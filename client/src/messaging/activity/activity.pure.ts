// The activity page's and panel's rules, apart from React.
import { formatDistance } from 'date-fns';
import { fr } from 'date-fns/locale';
import type { ActivityItem } from './api';

export const ACTIVITY_PAGE_SIZE = 20;

/** The next page's offset: only a full last page promises more. */
export function nextActivityOffset(lastPageLength: number, loaded: number): number | undefined {
  return lastPageLength === ACTIVITY_PAGE_SIZE ? loaded : undefined;
}

export type PageFilter = 'all' | 'friends' | 'servers';

export const PAGE_FILTERS: readonly (readonly [PageFilter, string])[] = [
  ['all', 'Tout'],
  ['friends', 'Amis'],
  ['servers', 'Serveurs'],
];

const PAGE_TYPES: Record<string, Exclude<PageFilter, 'all'>> = {
  friend_join_server: 'friends',
  server_join: 'servers',
  message_pin: 'servers',
};

/** The page shows its three kinds only, and of them those the chip asks for. */
export function pageItems(items: readonly ActivityItem[], filter: PageFilter): ActivityItem[] {
  return items.filter((i) => {
    const group = PAGE_TYPES[i.type];
    return group !== undefined && (filter === 'all' || filter === group);
  });
}

/** A sentence as runs of text; `bold` runs are names. */
export type Run = { text: string; bold?: boolean };

export function activitySentence(item: Pick<ActivityItem, 'type' | 'actor' | 'server' | 'channel'>): Run[] {
  const who: Run = { text: `@${item.actor?.username ?? ''}`, bold: true };
  const server: Run = item.server ? { text: item.server.name, bold: true } : { text: 'un serveur' };
  switch (item.type) {
    case 'server_join':
      return [who, { text: ' a rejoint ' }, server];
    case 'friend_join_server':
      return [who, { text: ' (ami) a rejoint ' }, server];
    case 'message_pin': {
      const runs: Run[] = [who, { text: ' a épinglé un message dans ' }, item.channel ? { text: `#${item.channel.name}`, bold: true } : { text: 'un canal' }];
      if (item.server) runs.push({ text: ' sur ' }, { text: item.server.name, bold: true });
      return runs;
    }
    default:
      return [];
  }
}

/** "il y a 5 minutes"; an unreadable time reads as nothing. */
export function relativeTime(iso: string, now: Date): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  // Past the clock of a machine running slightly behind the server: "à l'instant" rather than "dans".
  const when = d.getTime() > now.getTime() ? now : d;
  return formatDistance(when, now, { addSuffix: true, locale: fr });
}

export type PanelFilter = 'all' | 'mention' | 'reaction';

export const PANEL_FILTERS: readonly (readonly [PanelFilter, string])[] = [
  ['all', 'Tout'],
  ['mention', 'Mentions'],
  ['reaction', 'Réactions'],
];

export const PANEL_MAX = 50;

export function panelItems(items: readonly ActivityItem[], filter: PanelFilter): { shown: ActivityItem[]; capped: boolean } {
  const kept = filter === 'all' ? [...items] : items.filter((i) => i.type === filter);
  return { shown: kept.slice(0, PANEL_MAX), capped: kept.length > PANEL_MAX };
}

export function panelBadge(type: string): string {
  if (type === 'mention') return 'mention';
  if (type === 'reaction') return 'réaction';
  return 'message';
}

/** A swipe to the right that closes the panel. */
export const closesPanel = (dx: number, dy: number): boolean => dx > 70 && Math.abs(dy) < 60;
