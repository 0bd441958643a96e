import { ApiClient } from '@/foundation/http/client';
import type { PresenceStatus } from '@/foundation/records';

export interface CustomStatus {
  custom_status: string | null;
  custom_status_emoji: string | null;
}

/** The status the user chose, or the one the idle rule sets. */
export async function setMyStatus(status: PresenceStatus): Promise<void> {
  await ApiClient.patch('/users/me', { status });
}

export async function setCustomStatus(fields: CustomStatus): Promise<void> {
  await ApiClient.patch('/user/status', fields);
}
