// The rules of the action dialogs, apart from React so they can be checked on their own.
import { format } from 'date-fns';
import { fr } from 'date-fns/locale';
import { STATUS_LABELS, type Channel, type PresenceStatus } from '@/foundation/records';

// --- reminder

export interface ReminderPreset {
  label: string;
  at: Date;
}

/** The presets as of `now`, local time; read at the click, so "Ce soir" may already be past. */
export function reminderPresets(now: Date): ReminderPreset[] {
  const at = (h: number, dayOffset: number) => {
    const d = new Date(now);
    d.setDate(d.getDate() + dayOffset);
    d.setHours(h, 0, 0, 0);
    return d;
  };
  return [
    { label: 'Dans 20 min', at: new Date(now.getTime() + 20 * 60_000) },
    { label: 'Dans 1 heure', at: new Date(now.getTime() + 3_600_000) },
    { label: 'Ce soir (18h)', at: at(18, 0) },
    { label: 'Demain matin (9h)', at: at(9, 1) },
  ];
}

export const PAST_REMINDER = 'La date doit être dans le futur';

/** Why a reminder time is refused, or null. An unreadable field counts as not in the future. */
export function reminderRefusal(at: Date, now: Date): string | null {
  return Number.isNaN(at.getTime()) || at.getTime() <= now.getTime() ? PAST_REMINDER : null;
}

// --- forward

export interface ForwardServer {
  id: string;
  name: string;
  channels: readonly Channel[];
}

/**
 * The servers to list with the channels to show under each: text channels only. A search keeps a
 * server whose name contains it with all its channels, else a server with matching channels, with
 * those only.
 */
export function forwardTargets(servers: readonly ForwardServer[], search: string): { server: ForwardServer; channels: Channel[] }[] {
  const needle = search.trim().toLocaleLowerCase();
  const out: { server: ForwardServer; channels: Channel[] }[] = [];
  for (const server of servers) {
    const texts = server.channels.filter((c) => c.type === 'text');
    if (!needle) {
      out.push({ server, channels: texts });
      continue;
    }
    if (server.name.toLocaleLowerCase().includes(needle)) {
      out.push({ server, channels: texts });
      continue;
    }
    const matching = texts.filter((c) => c.name.toLocaleLowerCase().includes(needle));
    if (matching.length > 0) out.push({ server, channels: matching });
  }
  return out;
}

// --- profile

/** The banner's hue from the user name: a 32-bit string hash, the sum itself left unwrapped. */
export function nameHue(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i++) hash = name.charCodeAt(i) + ((hash * 32) | 0) - hash;
  return Math.abs(hash) % 360;
}

export function bannerGradient(name: string): string {
  const h = nameHue(name);
  return `linear-gradient(135deg, hsl(${h}, 65%, 45%), hsl(${(h + 40) % 360}, 70%, 35%))`;
}

export const LOADING_BANNER = 'linear-gradient(135deg, #5865f2, #9b59b6)';

/** A status the client does not know reads as offline. */
export function knownStatus(status: string | null): PresenceStatus {
  return status !== null && Object.hasOwn(STATUS_LABELS, status) ? (status as PresenceStatus) : 'offline';
}

const ACTIVITIES: Record<string, [string, string]> = {
  playing: ['🎮', 'Joue à'],
  listening: ['🎵', 'Écoute'],
  watching: ['📺', 'Regarde'],
  streaming: ['📡', 'Stream'],
  competing: ['🏆', 'En compétition sur'],
};

/** The activity's icon and verb; an unknown type is named as it came. */
export function activityVerb(type: string): { icon: string; verb: string } {
  const known = ACTIVITIES[type];
  return known ? { icon: known[0], verb: known[1] } : { icon: '🎯', verb: type };
}

/** "janvier 2026", or null when the date cannot be read. */
export function memberSince(iso: string | null): string | null {
  if (!iso) return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : format(d, 'MMMM yyyy', { locale: fr });
}

/** The popover card's corner on wide screens, kept inside the window. */
export function cardPosition(anchor: { x: number; y: number }, win: { width: number; height: number }): { left: number; top: number } {
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
  return { left: clamp(anchor.x, 8, win.width - 280), top: clamp(anchor.y, 8, win.height - 300) };
}
