import type { AxiosError } from 'axios';

/** The text a failed call shows: the server's `error` when it sent one, else the operation's own. */
export function errorText(error: unknown, fallback: string): string {
  const data = (error as AxiosError<{ error?: unknown }> | null)?.response?.data;
  if (data && typeof data === 'object' && typeof data.error === 'string' && data.error !== '') return data.error;
  return fallback;
}

/** The `error` member of a failed answer, for screens that test codes such as "totp_required". */
export function errorCode(error: unknown): string | undefined {
  const data = (error as AxiosError<{ error?: unknown }> | null)?.response?.data;
  return data && typeof data === 'object' && typeof data.error === 'string' ? data.error : undefined;
}
