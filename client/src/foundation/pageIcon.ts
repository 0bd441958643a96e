import { systemClock, type Clock } from './clock';

// The animated page icon: eight frames, one every 225 ms, only while the page is visible.
export const PAGE_ICON_FRAME_COUNT = 8;
export const PAGE_ICON_PERIOD_MS = 225;
export const PAGE_ICON_ELEMENT_ID = 'dynamic-favicon';

export function pageIconFrame(index: number): string {
  return `/favicon-frames/f${index}.png`;
}

/** What the animation needs of the page; tests hand in a fake. */
export interface PageIconPort {
  isVisible(): boolean;
  onVisibilityChange(listener: () => void): void;
  setIcon(href: string): boolean;
  preload(href: string): void;
}

export class PageIconAnimation {
  private frame = 0;
  private timer: unknown = null;

  constructor(
    private readonly port: PageIconPort,
    private readonly clock: Pick<Clock, 'setInterval' | 'clearInterval'> = systemClock,
  ) {}

  get currentFrame(): number {
    return this.frame;
  }

  get running(): boolean {
    return this.timer !== null;
  }

  boot(): void {
    for (let i = 0; i < PAGE_ICON_FRAME_COUNT; i++) this.port.preload(pageIconFrame(i));
    if (this.port.isVisible()) this.start();
    this.port.onVisibilityChange(() => {
      if (this.port.isVisible()) this.start();
      else this.stop();
    });
  }

  start(): void {
    if (this.timer !== null) return;
    this.timer = this.clock.setInterval(() => this.tick(), PAGE_ICON_PERIOD_MS);
  }

  stop(): void {
    if (this.timer === null) return;
    this.clock.clearInterval(this.timer);
    this.timer = null;
  }

  tick(): void {
    // A missing element skips the tick without advancing: the next frame shown is the one due.
    if (!this.port.setIcon(pageIconFrame(this.frame))) return;
    this.frame = (this.frame + 1) % PAGE_ICON_FRAME_COUNT;
  }
}

export function browserPageIconPort(doc: Document): PageIconPort {
  return {
    isVisible: () => doc.visibilityState === 'visible',
    onVisibilityChange: (listener) => doc.addEventListener('visibilitychange', listener),
    setIcon: (href) => {
      const el = doc.getElementById(PAGE_ICON_ELEMENT_ID) as HTMLLinkElement | null;
      if (!el) return false;
      el.href = href;
      return true;
    },
    preload: (href) => {
      const img = new Image();
      img.src = href;
    },
  };
}

let started: PageIconAnimation | null = null;

/** Started once when the client boots, in both modes. */
export function startPageIconAnimation(): PageIconAnimation {
  if (!started) {
    started = new PageIconAnimation(browserPageIconPort(document));
    started.boot();
  }
  return started;
}
