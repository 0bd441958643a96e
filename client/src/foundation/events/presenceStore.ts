import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';

export type PresenceStatus = 'online' | 'idle' | 'dnd' | 'invisible' | 'offline';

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

export const PRESENCE_LABELS: Record<PresenceStatus, string> = {
  online: 'En ligne',
  idle: 'Absent',
  dnd: 'Ne pas déranger',
  invisible: 'Invisible',
  offline: 'Hors ligne',
};

export const PRESENCE_COLORS: Record<PresenceStatus, string> = {
  online: '#3ba55d',
  idle: '#faa61a',
  dnd: '#ed4245',
  invisible: '#80848e',
  offline: '#80848e',
};

const KNOWN = new Set<string>(['online', 'idle', 'dnd', 'invisible', 'offline']);
export function asPresence(value: unknown): PresenceStatus | null {
  return typeof value === 'string' && KNOWN.has(value) ? (value as PresenceStatus) : null;
}

/** Online, idle and do-not-disturb count as connected. */
export function isConnectedStatus(status: PresenceStatus): boolean {
  return status === 'online' || status === 'idle' || status === 'dnd';
}

export const presenceStore = createStore<PresenceState>()((set, get) => ({
  statuses: {},
  activities: {},
  setStatus: (userId, status) => set({ statuses: { ...get().statuses, [userId]: status } }),
  setActivity: (userId, activity) => set({ activities: { ...get().activities, [userId]: activity } }),
  getStatus: (userId) => get().statuses[userId] ?? 'offline',
  getActivity: (userId) => get().activities[userId] ?? null,
  reset: () => set({ statuses: {}, activities: {} }),
}));

/** The live status: the store's entry, else the record's own, else offline. */
export function liveStatus(userId: string, recordStatus?: unknown): PresenceStatus {
  return presenceStore.getState().statuses[userId] ?? asPresence(recordStatus) ?? 'offline';
}

export function usePresence(userId: string, recordStatus?: unknown): PresenceStatus {
  return useStore(presenceStore, (s) => s.statuses[userId] ?? asPresence(recordStatus) ?? 'offline');
}
