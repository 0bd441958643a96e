// `UnreadStore`: unread messages per channel and conversation, and their sums per server. Counting goes on
// while a channel is muted: muting only hides the signal.
import { createStore } from 'zustand/vanilla';
import { idText } from '@/foundation/records';

export interface UnreadPorts {
  get(path: string): Promise<unknown>;
  post(path: string): Promise<unknown>;
}

export interface UnreadState {
  counts: Record<string, number>;
  serverCounts: Record<string, number>;
  increment(id: string, serverId?: string | null): void;
  reset(id: string, serverId?: string | null): void;
  fetchAll(): Promise<void>;
  /** Settles once the server has answered (never rejects), so readers can refetch after it. */
  markRead(id: string, serverId?: string | null): Promise<void>;
  markAllRead(): Promise<void>;
  clear(): void;
}

function countOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

export function createUnreadStore(ports: UnreadPorts) {
  return createStore<UnreadState>()((set, get) => ({
    counts: {},
    serverCounts: {},
    increment(id, serverId) {
      const { counts, serverCounts } = get();
      set({
        counts: { ...counts, [id]: (counts[id] ?? 0) + 1 },
        serverCounts: serverId ? { ...serverCounts, [serverId]: (serverCounts[serverId] ?? 0) + 1 } : serverCounts,
      });
    },
    reset(id, serverId) {
      const { counts, serverCounts } = get();
      const removed = counts[id] ?? 0;
      if (!(id in counts)) return;
      const nextCounts = { ...counts };
      delete nextCounts[id];
      let nextServers = serverCounts;
      if (serverId && removed > 0 && serverId in serverCounts) {
        nextServers = { ...serverCounts };
        const left = Math.max(0, (serverCounts[serverId] ?? 0) - removed);
        if (left === 0) delete nextServers[serverId];
        else nextServers[serverId] = left;
      }
      set({ counts: nextCounts, serverCounts: nextServers });
    },
    async fetchAll() {
      let rows: unknown;
      try {
        rows = await ports.get('/unread');
      } catch {
        return; // keep what we have
      }
      if (!Array.isArray(rows)) return;
      const counts: Record<string, number> = {};
      const serverCounts: Record<string, number> = {};
      for (const row of rows as Record<string, unknown>[]) {
        const id = idText(row?.channel_id);
        const n = countOf(row?.count);
        if (!id || n === 0) continue;
        counts[id] = n;
        const serverId = idText(row.server_id);
        if (serverId) serverCounts[serverId] = (serverCounts[serverId] ?? 0) + n;
      }
      set({ counts, serverCounts });
    },
    markRead(id, serverId) {
      get().reset(id, serverId);
      return ports.post(`/channels/${id}/read`).then(
        () => {},
        () => {},
      );
    },
    markAllRead() {
      set({ counts: {}, serverCounts: {} });
      return ports.post('/unread/mark-all').then(
        () => {},
        () => {},
      );
    },
    clear() {
      set({ counts: {}, serverCounts: {} });
    },
  }));
}

/** Badge text: hidden at 0, "99+" above 99. */
export function countLabel(n: number): string | null {
  if (n <= 0) return null;
  return n > 99 ? '99+' : String(n);
}
