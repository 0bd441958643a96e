import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';

/** Who is typing where: target (channel or conversation) → user id → display name. */
export interface TypingState {
  typing: Record<string, Record<string, string>>;
  setTyping(targetId: string, userId: string, username: string): void;
  clearTyping(targetId: string, userId: string): void;
  reset(): void;
}

export const typingStore = createStore<TypingState>()((set, get) => ({
  typing: {},
  setTyping: (targetId, userId, username) =>
    set({ typing: { ...get().typing, [targetId]: { ...get().typing[targetId], [userId]: username } } }),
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

export function useTyping(targetId: string): Record<string, string> | undefined {
  return useStore(typingStore, (s) => s.typing[targetId]);
}
