export const IDLE_AFTER_MS = 600_000;

export type IdleAction = { patch: 'idle' | 'online' } | null;

/**
 * The automatic idle rule: only an "online" user is made idle, and only the client's own change
 * is undone on the next activity. A status the user chose is never touched.
 */
export class IdleRule {
  autoIdle = false;

  onTimeout(status: string | undefined): IdleAction {
    if (status !== 'online') return null;
    this.autoIdle = true;
    return { patch: 'idle' };
  }

  onActivity(status: string | undefined): IdleAction {
    if (!this.autoIdle) return null;
    this.autoIdle = false;
    return status === 'idle' ? { patch: 'online' } : null;
  }

  /** The idle call failed: the client did not change anything after all. */
  failed(): void {
    this.autoIdle = false;
  }
}
