// System notifications: the browser's, or in the desktop program the host's, which delivers the
// click to the page the same way.
import type { Notice } from './decide.pure';

export const NOTIFICATION_ICON = '/icon.svg';

export interface NotificationLike {
  onclick: ((event: Event) => unknown) | null;
  close(): void;
}

export interface NotificationCtorLike {
  readonly permission: string;
  new (title: string, options: { body: string; icon: string; badge: string }): NotificationLike;
}

export interface NotificationEnv {
  /** Undefined where the page has no notifications. */
  ctor(): NotificationCtorLike | undefined;
  hasFocus(): boolean;
  focusWindow(): void;
}

export function notificationsPermitted(env: Pick<NotificationEnv, 'ctor'>): boolean {
  try {
    return env.ctor()?.permission === 'granted';
  } catch {
    return false;
  }
}

/** Shown only while the window lacks the focus; a notification that cannot be made is dropped. */
export function showSystemNotification(env: NotificationEnv, notice: Notice, open: (route: string) => void): void {
  try {
    const Ctor = env.ctor();
    if (!Ctor || Ctor.permission !== 'granted' || env.hasFocus()) return;
    const shown = new Ctor(notice.title, { body: notice.body, icon: NOTIFICATION_ICON, badge: NOTIFICATION_ICON });
    shown.onclick = () => {
      try {
        env.focusWindow();
        if (notice.route) open(notice.route);
        shown.close();
      } catch {
        // The window may be gone already.
      }
    };
  } catch {
    // Refused by the platform: nothing to show.
  }
}

export const pageNotificationEnv: NotificationEnv = {
  ctor: () => (typeof Notification === 'undefined' ? undefined : (Notification as unknown as NotificationCtorLike)),
  hasFocus: () => document.hasFocus(),
  focusWindow: () => window.focus(),
};
