import { createStore, type StoreApi } from 'zustand/vanilla';

import type { PresenceStatus } from '../records';
export { isConnectedStatus } from '../records';
export type { PresenceStatus };

export interface Activity {
  activity_type: string | null;
  activity_name: string | null;
  activity_detail: string | null;
}

export interface PresenceState {
  statuses: Record<string, PresenceStatus>;
  activities: Record<string, Activity>;
  setStatus(userId: string, status: PresenceStatus): void;
  setActivity(userId: string, activity: Activity): void;
  getStatus(userId: string): PresenceStatus;
  getActivity(userId: string): Activity | null;
  reset(): void;
}

const KNOWN = new Set<string>(['online', 'idle', 'dnd', 'invisible', 'offline']);
export function asPresence(value: unknown): PresenceStatus | null {
  return typeof value === 'string' && KNOWN.has(value) ? (value as PresenceStatus) : null;
}

export type PresenceStore = StoreApi<PresenceState>;

export function createPresenceStore(): PresenceStore {
  return createStore<PresenceState>()((set, get) => ({
    statuses: {},
    activities: {},
    setStatus: (userId, status) => set({ statuses: { ...get().statuses, [userId]: status } }),
    setActivity: (userId, activity) => set({ activities: { ...get().activities, [userId]: activity } }),
    getStatus: (userId) => get().statuses[userId] ?? 'offline',
    getActivity: (userId) => get().activities[userId] ?? null,
    reset: () => set({ statuses: {}, activities: {} }),
  }));
}

/** The live status: the store's entry, else the record's own, else offline. */
export function liveStatus(state: Pick<PresenceState, 'statuses'>, userId: string, recordStatus?: unknown): PresenceStatus {
  return state.statuses[userId] ?? asPresence(recordStatus) ?? 'offline';
}
