export const RECONNECT_BASE_MS = 1000;
export const RECONNECT_CAP_MS = 30_000;

/** Delay before attempt n: min(1 s · 2^n, 30 s), spread by a factor in [0.8, 1.2). */
export function reconnectDelay(attempt: number, random: () => number): number {
  const nominal = Math.min(RECONNECT_BASE_MS * 2 ** attempt, RECONNECT_CAP_MS);
  return nominal * (0.8 + 0.4 * random());
}
