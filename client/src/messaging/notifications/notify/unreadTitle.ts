// Keeps the window title's "(n) " and the application badge in step with the unread counts.
import type { StoreApi } from 'zustand/vanilla';
import type { NotificationMuteState } from '../notificationMuteStore';
import type { UnreadState } from '../unreadStore';
import { titleWithCount, unreadTotal } from './title.pure';

export interface TitlePorts {
  getTitle(): string;
  setTitle(title: string): void;
  /** Absent where the platform has no application badge. */
  setBadge?(n: number): Promise<void> | void;
  clearBadge?(): Promise<void> | void;
}

export function watchUnreadTitle(unread: StoreApi<UnreadState>, mutes: StoreApi<NotificationMuteState>, ports: TitlePorts): () => void {
  let badged: number | null = null;
  const badge = (n: number) => {
    if (n === badged) return;
    badged = n;
    try {
      const done = n > 0 ? ports.setBadge?.(n) : ports.clearBadge?.();
      if (done) done.catch(() => {});
    } catch {
      // No badge on this platform.
    }
  };
  const show = (n: number) => {
    const next = titleWithCount(ports.getTitle(), n);
    if (next !== ports.getTitle()) ports.setTitle(next);
    badge(n);
  };
  const update = () => {
    const { counts, serverCounts } = unread.getState();
    show(unreadTotal(counts, serverCounts, mutes.getState().mutedServers));
  };
  const offUnread = unread.subscribe((s, prev) => {
    if (s.counts !== prev.counts || s.serverCounts !== prev.serverCounts) update();
  });
  const offMutes = mutes.subscribe((s, prev) => {
    if (s.mutedServers !== prev.mutedServers) update();
  });
  update();
  return () => {
    offUnread();
    offMutes();
    show(0);
  };
}

/** The page's title and, where the browser has it, its badge (absent in older engines). */
export function pageTitlePorts(): TitlePorts {
  const nav = navigator as Partial<Pick<Navigator, 'setAppBadge' | 'clearAppBadge'>>;
  return {
    getTitle: () => document.title,
    setTitle: (title) => {
      document.title = title;
    },
    setBadge: typeof nav.setAppBadge === 'function' ? (n) => nav.setAppBadge!.call(navigator, n) : undefined,
    clearBadge: typeof nav.clearAppBadge === 'function' ? () => nav.clearAppBadge!.call(navigator) : undefined,
  };
}
