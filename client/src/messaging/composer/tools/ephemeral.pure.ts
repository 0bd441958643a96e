// The lifetimes offered for the next messages, and how the composer names the chosen one.

export interface Lifetime {
  seconds: number | null;
  label: string;
  /** What the button shows while this lifetime is set. */
  short: string | null;
}

export const LIFETIMES: readonly Lifetime[] = [
  { seconds: null, label: 'Aucune expiration', short: null },
  { seconds: 300, label: '5 minutes', short: '5 min' },
  { seconds: 3600, label: '1 heure', short: '1 h' },
  { seconds: 86_400, label: '24 heures', short: '24 h' },
  { seconds: 604_800, label: '7 jours', short: '7 j' },
];

export const EPHEMERAL = 'Message éphémère';

// A lifetime set elsewhere than this menu still has to read as something.
const lifetimeOf = (seconds: number): Lifetime => LIFETIMES.find((l) => l.seconds === seconds) ?? { seconds, label: `${seconds} secondes`, short: `${seconds} s` };

export function ephemeralTitle(seconds: number | null): string {
  return seconds === null ? EPHEMERAL : `${EPHEMERAL} : ${lifetimeOf(seconds).label}`;
}

export function ephemeralBadge(seconds: number | null): string | null {
  return seconds === null ? null : `⏱ ${lifetimeOf(seconds).short}`;
}

export const lifetimeItemText = (lifetime: Lifetime, chosen: boolean) => (chosen ? `${lifetime.label} ✓` : lifetime.label);
