import type { Options } from '@/foundation/ui/form';

export const CREATE_SLOWMODES: Options<number> = [
  [0, 'Désactivé'],
  [5, '5 secondes'],
  [10, '10 secondes'],
  [30, '30 secondes'],
  [60, '1 minute'],
  [300, '5 minutes'],
  [3600, '1 heure'],
];

export const SETTINGS_SLOWMODES: Options<number> = [
  [0, 'Désactivé'],
  [5, '5 secondes'],
  [10, '10 secondes'],
  [15, '15 secondes'],
  [30, '30 secondes'],
  [60, '1 minute'],
  [120, '2 minutes'],
  [300, '5 minutes'],
  [600, '10 minutes'],
  [3600, '1 heure'],
];

export const FORUM_SORTS: Options<string> = [
  ['latest_activity', 'Dernière activité'],
  ['creation_date', 'Date de création'],
  ['most_replies', 'Nombre de réponses'],
  ['most_reactions', 'Nombre de réactions'],
];

/** "Limite d'utilisateurs — 12", "Illimité" at 0. */
export function userLimitLabel(limit: number): string {
  return `Limite d'utilisateurs — ${limit === 0 ? 'Illimité' : limit}`;
}
