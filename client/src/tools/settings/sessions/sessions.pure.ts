// How the signed-in devices are counted, named and dated.
import { format, formatDistance } from 'date-fns';
import { fr } from 'date-fns/locale';

export interface SessionRecord {
  id: string;
  device?: string | null;
  ip?: string | null;
  last_seen?: string | null;
  created_at?: string | null;
  /** Set by the server on the session that asked; the list also puts it first. */
  current?: boolean;
}

export function splitSessions(list: readonly SessionRecord[]): { current: SessionRecord | null; others: SessionRecord[] } {
  const current = list.find((s) => s.current === true) ?? list[0] ?? null;
  return { current, others: list.filter((s) => s !== current) };
}

export interface SessionFigures {
  sessions: number;
  ips: number;
  others: number;
}

export function sessionFigures(list: readonly SessionRecord[]): SessionFigures {
  const ips = new Set(list.map((s) => s.ip).filter((ip): ip is string => !!ip));
  return { sessions: list.length, ips: ips.size, others: Math.max(0, list.length - 1) };
}

export const sessionsWord = (n: number): string => (n > 1 ? 'Sessions actives' : 'Session active');
export const ipsWord = (n: number): string => (n > 1 ? 'IP distinctes' : 'IP distincte');
export const othersWord = (n: number): string => (n > 1 ? 'Autres' : 'Autre');

export function deviceLabel(device: string | null | undefined): string {
  return device ? device : 'Appareil inconnu';
}

export function deviceKind(device: string | null | undefined): 'phone' | 'computer' {
  return /mobile|android|iphone|ios/i.test(device ?? '') ? 'phone' : 'computer';
}

const BROWSERS = ['Chrome', 'Firefox', 'Safari', 'Edge'] as const;
export type BrowserName = (typeof BROWSERS)[number];

/** The first browser word found, in this order: a Chromium text that also says Safari reads Chrome. */
export function browserBadge(device: string | null | undefined): BrowserName | null {
  const text = (device ?? '').toLowerCase();
  return BROWSERS.find((name) => text.includes(name.toLowerCase())) ?? null;
}

function validDate(iso: string | null | undefined): Date | null {
  if (!iso) return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "il y a 5 minutes", in French; empty when the server gave no usable time. */
export function relativeTime(iso: string | null | undefined, now: Date): string {
  const date = validDate(iso);
  return date ? formatDistance(date, now, { addSuffix: true, locale: fr }) : '';
}

/** dd/MM/yyyy in the page's time zone; empty when unknown. */
export function dayOf(iso: string | null | undefined): string {
  const date = validDate(iso);
  return date ? format(date, 'dd/MM/yyyy') : '';
}
