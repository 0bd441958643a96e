// The one toast that sums up what arrived while the window had no focus.
import type { QueueEntry, RouteToast } from './decide.pure';

export const SUMMARY_TOAST_MS = 6_000;

/** Distinct names in order of arrival: "A", "A & B", or "A, B et 2 autre(s)". */
export function summaryLabel(titles: readonly string[]): string {
  const names = [...new Set(titles)];
  if (names.length <= 2) return names.join(' & ');
  return `${names.slice(0, 2).join(', ')} et ${names.length - 2} autre(s)`;
}

export function summaryToast(entries: readonly QueueEntry[]): RouteToast | null {
  const last = entries[entries.length - 1];
  if (!last) return null;
  if (entries.length === 1) {
    const text = `${last.title}: ${last.body}`;
    return { text: last.body.startsWith('🔔') ? text : `💬 ${text}`, duration: SUMMARY_TOAST_MS, route: last.route };
  }
  const label = summaryLabel(entries.map((e) => e.title));
  return { text: `💬 ${entries.length} messages de ${label}`, duration: SUMMARY_TOAST_MS, route: last.route };
}
