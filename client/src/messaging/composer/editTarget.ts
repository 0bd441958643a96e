// Which message Up edits: the user's last one in the channel's loaded window that is not a
// system message, read when the key is pressed.
import { useCallback } from 'react';
import { useAuthStore } from '@/foundation/stores';
import type { Message } from '../timeline/message';
import { lastOwnMessage } from '../timeline/messageStore.pure';
import { useMessageStore } from '../timeline/stores';

export function useEditTarget(channelId: string): () => Message | null {
  const store = useMessageStore();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  return useCallback(() => lastOwnMessage(store.getState().messagesByChannel[channelId] ?? [], userId), [store, channelId, userId]);
}
