// Where the first-run introduction may be drawn over the page.

// Screens of someone on their way in: a modal over them would hide what they came to do (enter a
// code, answer an invitation).
const ENTRY_PATHS = ['/', '/login', '/register', '/verify-email', '/legal'];
const ENTRY_PREFIXES = ['/invite/', '/friend-invite/'];

export function introductionAllowedOn(pathname: string): boolean {
  const path = pathname.length > 1 ? pathname.replace(/\/+$/, '') : pathname;
  return !ENTRY_PATHS.includes(path) && !ENTRY_PREFIXES.some((p) => path.startsWith(p));
}
