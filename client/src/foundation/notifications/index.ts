// The signed-in user's unread counts and mutes, shared by the rail, the sidebar and the handlers.
import { useStore } from 'zustand';
import { ApiClient } from '../api';
import { onSignOut } from '../signOut';
import { createMuteStore } from './muteStore';
import { createUnreadStore } from './unreadStore';

const get = (path: string) => ApiClient.get(path).then((r) => r.data as unknown);

export const unreadStore = createUnreadStore({ get, post: (path) => ApiClient.post(path) });
export const muteStore = createMuteStore({ get });

onSignOut(() => {
  unreadStore.getState().clear();
  muteStore.getState().clear();
});

export function useUnreadCounts() {
  const counts = useStore(unreadStore, (s) => s.counts);
  const serverCounts = useStore(unreadStore, (s) => s.serverCounts);
  return { counts, serverCounts };
}

export function useMutes() {
  const mutedChannels = useStore(muteStore, (s) => s.mutedChannels);
  const mutedServers = useStore(muteStore, (s) => s.mutedServers);
  return { mutedChannels, mutedServers };
}

export { countLabel } from './unreadStore';
export { registerUnreadCounting } from './counting';
