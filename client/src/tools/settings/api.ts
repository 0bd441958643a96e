// Every server call of the settings screen; components reach the server only through these.
import { ApiClient } from '@/foundation/http/client';
import type { User } from '@/foundation/records';
import type { TwoFactorSetup } from './security/twoFactor.pure';
import type { SessionRecord } from './sessions/sessions.pure';

export async function fetchMe(): Promise<User> {
  return (await ApiClient.get<User>('/users/me')).data;
}

export async function startTwoFactorSetup(): Promise<TwoFactorSetup> {
  return (await ApiClient.post<TwoFactorSetup>('/auth/2fa/setup')).data;
}

export async function confirmTwoFactor(code: string): Promise<void> {
  await ApiClient.post('/auth/2fa/confirm', { code });
}

export async function disableTwoFactor(code: string): Promise<void> {
  await ApiClient.post('/auth/2fa/disable', { code });
}

export async function fetchSessions(): Promise<SessionRecord[]> {
  const { data } = await ApiClient.get<SessionRecord[]>('/users/me/sessions');
  return Array.isArray(data) ? data : [];
}

export async function revokeSession(id: string): Promise<void> {
  await ApiClient.delete(`/users/me/sessions/${encodeURIComponent(id)}`);
}
