import { createStore, type StoreApi } from 'zustand/vanilla';

/** Who is typing where: target (channel or conversation) → user id → display name. */
export interface TypingState {
  typing: Record<string, Record<string, string>>;
  setTyping(targetId: string, userId: string, username: string): void;
  clearTyping(targetId: string, userId: string): void;
  reset(): void;
}

export type TypingStore = StoreApi<TypingState>;

export function createTypingStore(): TypingStore {
  return createStore<TypingState>()((set, get) => ({
    typing: {},
    setTyping: (targetId, userId, username) => set({ typing: { ...get().typing, [targetId]: { ...get().typing[targetId], [userId]: username } } }),
    clearTyping: (targetId, userId) => {
      const current = get().typing[targetId];
      if (!current || !(userId in current)) return;
      const next = { ...current };
      delete next[userId];
      const typing = { ...get().typing };
      if (Object.keys(next).length) typing[targetId] = next;
      else delete typing[targetId];
      set({ typing });
    },
    reset: () => set({ typing: {} }),
  }));
}
