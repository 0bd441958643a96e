// The sign-in screens' own calls; the store's (sign-in, registration, session) go through its deps.
import { ApiClient } from '../http/client';

/** The tokens of the answer are kept by the caller (desktop mode). */
export async function verifyEmail(email: string, code: string): Promise<unknown> {
  return (await ApiClient.post('/auth/verify-email', { email, code })).data;
}

export interface ResendAnswer {
  sent?: unknown;
  dev_code?: unknown;
}

export async function resendVerification(): Promise<ResendAnswer> {
  return (await ApiClient.post<ResendAnswer>('/auth/verify-email/resend', {})).data;
}
