import type { Clock } from '../clock';

export const TYPING_EXPIRY_MS = 5000;

export interface TypingSink {
  setTyping(targetId: string, userId: string, username: string): void;
  clearTyping(targetId: string, userId: string): void;
}

/**
 * Who is typing where: an entry lives 5 s after the last notice of its pair. The sender repeats
 * its notice every 2–3 s, so an active typist never expires.
 */
export class TypingRule {
  private readonly timers = new Map<string, unknown>();

  constructor(
    private readonly sink: TypingSink,
    private readonly clock: Pick<Clock, 'setTimeout' | 'clearTimeout'>,
    private readonly selfId: () => string | null,
  ) {}

  notice(targetId: string, user: string, username: string | undefined): void {
    if (targetId === '' || user === '' || user === this.selfId()) return;
    this.sink.setTyping(targetId, user, username || 'Utilisateur');
    const pair = `${targetId}:${user}`;
    const previous = this.timers.get(pair);
    if (previous !== undefined) this.clock.clearTimeout(previous);
    this.timers.set(
      pair,
      this.clock.setTimeout(() => {
        this.timers.delete(pair);
        this.sink.clearTyping(targetId, user);
      }, TYPING_EXPIRY_MS),
    );
  }

  /** Sign-out or another user: every pending expiry goes. */
  cancelAll(): void {
    for (const handle of this.timers.values()) this.clock.clearTimeout(handle);
    this.timers.clear();
  }
}
