import { format } from 'date-fns';
import { fr } from 'date-fns/locale';
import type { TimestampStyle } from './parse.pure';

export interface TimestampText {
  text: string;
  /** The full French date and time, for the tooltip. */
  title: string;
}

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;

function amount(n: number, unit: string): string {
  return `${n} ${unit}${n > 1 ? 's' : ''}`;
}

/** Relative form, frozen at `nowMs`. */
export function relativeFr(whenMs: number, nowMs: number): string {
  const diff = nowMs - whenMs;
  const secs = Math.floor(Math.abs(diff) / 1000);
  if (secs < MINUTE) return "à l'instant";
  let body: string;
  if (secs < HOUR) body = amount(Math.floor(secs / MINUTE), 'minute');
  else if (secs < DAY) body = amount(Math.floor(secs / HOUR), 'heure');
  else body = amount(Math.floor(secs / DAY), 'jour');
  return diff > 0 ? `il y a ${body}` : `dans ${body}`;
}

/**
 * The shown text of a timestamp token, or null when the seconds fall outside what a
 * date can hold (the caller then shows the token as written).
 */
export function formatTimestamp(seconds: string, style: TimestampStyle, nowMs: number): TimestampText | null {
  const ms = Number(seconds) * 1000;
  const date = new Date(ms);
  if (!Number.isFinite(ms) || Number.isNaN(date.getTime())) return null;
  try {
    const title = format(date, "EEEE d MMMM yyyy 'à' HH:mm:ss", { locale: fr });
    let text: string;
    switch (style) {
      case 'R':
      case 'r':
        text = relativeFr(ms, nowMs);
        break;
      case 'D':
      case 'd':
        text = format(date, 'dd/MM/yyyy', { locale: fr });
        break;
      case 'T':
      case 't':
        text = format(date, 'HH:mm', { locale: fr });
        break;
      default:
        text = format(date, 'dd/MM/yyyy HH:mm:ss', { locale: fr });
    }
    return { text, title };
  } catch {
    return null;
  }
}
