// The scheduler's rules: the earliest time offered, the local field value read as UTC, refusals.

export const SCHEDULE_LEAD_MS = 60_000;
export const EMPTY_TEXT = 'Message vide';
export const NO_TIME = 'Choisir une date';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** A moment as a datetime-local value ("YYYY-MM-DDTHH:MM") in the page's time zone. */
export function localInputValue(ms: number): string {
  const d = new Date(ms);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The field's earliest choice: one minute from now, rounded up to the whole minute it can show. */
export function earliestInputValue(now: number): string {
  return localInputValue(Math.ceil((now + SCHEDULE_LEAD_MS) / 60_000) * 60_000);
}

const LOCAL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

/** A datetime-local value read in the page's time zone, as UTC ISO 8601; null when it is no real moment. */
export function localToUtcIso(value: string): string | null {
  const m = LOCAL.exec(value.trim());
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map((part) => (part === undefined ? 0 : Number(part)));
  const ms = m[7] === undefined ? 0 : Number(m[7].padEnd(3, '0'));
  const d = new Date(year!, month! - 1, day!, hour!, minute!, second!, ms);
  // Dates such as 31 February roll over; a value the user did not type is no answer.
  if (d.getFullYear() !== year || d.getMonth() !== month! - 1 || d.getDate() !== day || d.getHours() !== hour || d.getMinutes() !== minute) return null;
  return d.toISOString();
}

export type ScheduleCheck = { ok: true; content: string; sendAt: string } | { ok: false; error: string };

/** What "Programmer" does with the text and the field: the request, or the toast that refuses it. */
export function checkSchedule(text: string, localValue: string): ScheduleCheck {
  const content = text.trim();
  if (content === '') return { ok: false, error: EMPTY_TEXT };
  const sendAt = localToUtcIso(localValue);
  if (sendAt === null) return { ok: false, error: NO_TIME };
  return { ok: true, content, sendAt };
}

const SHORT = new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short', timeStyle: 'short' });

/** A pending message's time in the short French form ("16/12/2026 17:45"); the raw text if unreadable. */
export function shortDateTime(iso: string): string {
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? iso : SHORT.format(ms);
}
