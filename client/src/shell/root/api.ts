import { ApiClient } from '@/foundation/http/client';

/** The user's settings as the server keeps them; the appearance reads only some members. */
export async function fetchUserSettings(): Promise<Record<string, unknown> | null> {
  const { data } = await ApiClient.get<unknown>('/user/settings');
  return data && typeof data === 'object' ? (data as Record<string, unknown>) : null;
}

/** "/version.json" of the page's own origin, past every cache. */
export async function fetchPublishedVersion(): Promise<unknown> {
  const res = await fetch('/version.json', { cache: 'no-store' });
  if (!res.ok) return null;
  return res.json();
}
