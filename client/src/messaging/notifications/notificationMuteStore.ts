// `NotificationMuteStore`: which channels and servers the user muted. Decisions use only the mute flags; the levels are
// kept by the server.
import { createStore } from 'zustand/vanilla';

export interface NotificationMutePorts {
  get(path: string): Promise<unknown>;
}

export interface NotificationMuteState {
  mutedChannels: Set<string>;
  mutedServers: Set<string>;
  loaded: boolean;
  fetch(): Promise<void>;
  setMuted(channelId: string, muted: boolean): void;
  isMuted(channelId: string): boolean;
  setServerMuted(serverId: string, muted: boolean): void;
  isServerMuted(serverId: string): boolean;
  clear(): void;
}

function mutedIds(rows: unknown, key: 'channel_id' | 'server_id'): Set<string> | null {
  if (!Array.isArray(rows)) return null;
  const out = new Set<string>();
  for (const row of rows as Record<string, unknown>[]) {
    const id = row?.[key];
    if (row?.muted === true && (typeof id === 'string' || typeof id === 'number')) out.add(String(id));
  }
  return out;
}

function toggled(set: Set<string>, id: string, on: boolean): Set<string> {
  if (set.has(id) === on) return set;
  const next = new Set(set);
  if (on) next.add(id);
  else next.delete(id);
  return next;
}

export function createNotificationMuteStore(ports: NotificationMutePorts) {
  return createStore<NotificationMuteState>()((set, get) => ({
    mutedChannels: new Set(),
    mutedServers: new Set(),
    loaded: false,
    async fetch() {
      try {
        const [channels, servers] = await Promise.all([ports.get('/user/channel-notif'), ports.get('/user/notification-overrides')]);
        const mutedChannels = mutedIds(channels, 'channel_id');
        const mutedServers = mutedIds(servers, 'server_id');
        if (!mutedChannels || !mutedServers) return;
        set({ mutedChannels, mutedServers, loaded: true });
      } catch {
        // keep the current sets
      }
    },
    setMuted: (channelId, muted) => set({ mutedChannels: toggled(get().mutedChannels, channelId, muted) }),
    isMuted: (channelId) => get().mutedChannels.has(channelId),
    setServerMuted: (serverId, muted) => set({ mutedServers: toggled(get().mutedServers, serverId, muted) }),
    isServerMuted: (serverId) => get().mutedServers.has(serverId),
    clear: () => set({ mutedChannels: new Set(), mutedServers: new Set(), loaded: false }),
  }));
}
