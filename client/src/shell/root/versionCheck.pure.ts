export const VERSION_CHECK_INTERVAL_MS = 300_000;

/** A successful answer naming another version means an update is out. */
export function isNewVersion(answer: unknown, current: string): boolean {
  if (!answer || typeof answer !== 'object') return false;
  const v = (answer as { version?: unknown }).version;
  return typeof v === 'string' && v !== '' && v !== current;
}
