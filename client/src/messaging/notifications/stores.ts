// `UnreadStore` and `NotificationMuteStore`, created by the composition root and handed down.
import { useStore } from 'zustand';
import { serviceContext } from '@/foundation/serviceContext';
import { notificationHttp } from './api';
import { createNotificationMuteStore } from './notificationMuteStore';
import { createUnreadStore } from './unreadStore';

export interface NotificationStores {
  unread: ReturnType<typeof createUnreadStore>;
  notificationMute: ReturnType<typeof createNotificationMuteStore>;
}

export function createNotificationStores(http = notificationHttp): NotificationStores {
  return { unread: createUnreadStore(http), notificationMute: createNotificationMuteStore(http) };
}

/** Sign-out: both stores forget the session. */
export function clearNotificationStores(stores: NotificationStores): void {
  stores.unread.getState().clear();
  stores.notificationMute.getState().clear();
}

export const [NotificationStoresProvider, useNotificationStores] = serviceContext<NotificationStores>('NotificationStores');

export function useUnreadCounts() {
  const { unread } = useNotificationStores();
  const counts = useStore(unread, (s) => s.counts);
  const serverCounts = useStore(unread, (s) => s.serverCounts);
  return { counts, serverCounts };
}

export function useMutes() {
  const { notificationMute } = useNotificationStores();
  const mutedChannels = useStore(notificationMute, (s) => s.mutedChannels);
  const mutedServers = useStore(notificationMute, (s) => s.mutedServers);
  return { mutedChannels, mutedServers };
}
