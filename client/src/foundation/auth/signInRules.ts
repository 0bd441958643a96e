// Input rules of the sign-in screens, kept apart from the screens so they can be pinned by tables.

export type StrengthLevel = 'weak' | 'medium' | 'strong';

/** One point each: ≥ 8 chars, ≥ 12 chars, an upper-case A–Z, a digit, anything not A–Z/a–z/0–9. */
export function passwordScore(password: string): number {
  let score = 0;
  if (password.length >= 8) score++;
  if (password.length >= 12) score++;
  if (/[A-Z]/.test(password)) score++;
  if (/[0-9]/.test(password)) score++;
  if (/[^A-Za-z0-9]/.test(password)) score++;
  return score;
}

export const STRENGTH: Record<StrengthLevel, { label: string; color: string }> = {
  weak: { label: 'Faible', color: '#ed4245' },
  medium: { label: 'Moyen', color: '#faa61a' },
  strong: { label: 'Fort', color: '#3ba55d' },
};

export function strengthLevel(score: number): StrengthLevel {
  if (score <= 1) return 'weak';
  if (score <= 3) return 'medium';
  return 'strong';
}

export const SECOND_FACTOR_MAX_LENGTH = 9;

/** Keeps what a 6-digit code or a recovery code (hex group with a dash) can hold. */
export function filterSecondFactorCode(typed: string): string {
  return typed.replace(/[^0-9a-fA-F-]/g, '').slice(0, SECOND_FACTOR_MAX_LENGTH);
}

/** `redirect` when it is a path inside the client, else null. */
export function safeRedirect(redirect: unknown): string | null {
  // "//host" also begins with "/" but leaves the client, so it is refused like any absolute address.
  if (typeof redirect === 'string' && redirect.startsWith('/') && !redirect.startsWith('//') && !redirect.startsWith('/\\')) {
    return redirect;
  }
  return null;
}

/** Where a successful sign-in lands: `redirect` only when it stays inside the client. */
export function redirectTarget(redirect: unknown): string {
  return safeRedirect(redirect) ?? '/friends';
}

/** A link to another sign-in screen that keeps the pending destination. */
export function carryRedirect(path: string, redirect: unknown): string {
  const target = safeRedirect(redirect);
  return target ? `${path}?redirect=${encodeURIComponent(target)}` : path;
}

export interface VerifyVisit {
  email: string;
  devCode: string | null;
  redirect: string | null;
}

/**
 * What "/verify-email" does with its navigation state and the signed-in user: show the form for an
 * address, or leave. A signed-in user whose address is unverified may come without state (after
 * signing in to ask for a new code); a verified one has nothing to do here.
 */
export function verifyVisit(state: unknown, user: { email?: unknown; email_verified?: unknown } | null): { show: VerifyVisit } | { goTo: string } {
  const s = (state && typeof state === 'object' ? state : {}) as Record<string, unknown>;
  const redirect = safeRedirect(s.redirect);
  const code = s.dev_code;
  const devCode = (typeof code === 'string' && code !== '') || typeof code === 'number' ? String(code) : null;
  if (typeof s.email === 'string' && s.email !== '') return { show: { email: s.email, devCode, redirect } };
  if (user && user.email_verified === false && typeof user.email === 'string' && user.email !== '') {
    return { show: { email: user.email, devCode: null, redirect } };
  }
  return { goTo: user ? redirectTarget(redirect) : '/register' };
}

export const VERIFY_CODE_LENGTH = 4;

/** A verification box keeps only the last digit typed into it; anything else empties nothing. */
export function lastDigit(typed: string): string | null {
  const digits = typed.replace(/\D/g, '');
  return digits === '' ? null : digits.charAt(digits.length - 1);
}

/** Pasted text gives its first four digits, and fills the boxes only when there are four. */
export function pastedCode(text: string): string[] | null {
  const digits = text.replace(/\D/g, '').slice(0, VERIFY_CODE_LENGTH);
  return digits.length === VERIFY_CODE_LENGTH ? digits.split('') : null;
}

/** Boxes prefilled from the code the server handed back when it could not send mail. */
export function initialBoxes(devCode: unknown): string[] {
  const digits = (typeof devCode === 'string' || typeof devCode === 'number' ? String(devCode) : '').replace(/\D/g, '');
  return Array.from({ length: VERIFY_CODE_LENGTH }, (_, i) => digits.charAt(i));
}
