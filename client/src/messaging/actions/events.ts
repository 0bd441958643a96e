// The reminders the server sends back when they come due.
import type { GatewayOn } from '@/foundation/gateway';

export const REMINDER_FALLBACK = 'Rappel !';

export function registerReminderToast(on: GatewayOn, show: (text: string) => void): () => void {
  return on('REMINDER', (m) => show(m.content || REMINDER_FALLBACK));
}
