// The typing notice: at most one per interval, with one flag cleared by a timer.
import type { Clock } from '@/foundation/clock';
import { TYPING_INTERVAL_MS } from './limits.pure';

export class TypingNotifier {
  private blocked = false;
  private timer: unknown = null;

  constructor(
    private readonly notify: (channelId: string) => void,
    private readonly clock: Pick<Clock, 'setTimeout' | 'clearTimeout'>,
  ) {}

  /** Called on every change of the text. */
  typed(channelId: string): void {
    if (this.blocked || channelId === '') return;
    this.blocked = true;
    this.notify(channelId);
    this.timer = this.clock.setTimeout(() => {
      this.blocked = false;
      this.timer = null;
    }, TYPING_INTERVAL_MS);
  }

  /** A channel change or unmount: the next keystroke may announce at once. */
  reset(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.blocked = false;
  }
}
