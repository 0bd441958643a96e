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

/** Where a successful sign-in lands: `redirect` only when it stays inside the client. */
export function redirectTarget(redirect: string | null | undefined): string {
  // "//host" also begins with "/" but leaves the client, so it is refused like any absolute address.
  if (redirect && redirect.startsWith('/') && !redirect.startsWith('//') && !redirect.startsWith('/\\')) {
    return redirect;
  }
  return '/friends';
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
