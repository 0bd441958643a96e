// The message store handed down by the composition root, and the hooks the screens read it with.
import { useStore } from 'zustand';
import { useTypingStore } from '@/foundation/stores';
import { serviceContext } from '@/foundation/serviceContext';
import type { Message } from './message';
import type { MessageStore } from './messageStore';

export const [MessageStoreProvider, useMessageStore] = serviceContext<MessageStore>('MessageStore');

const NO_MESSAGES: Message[] = [];
const NO_TYPING: Record<string, string> = {};

/** The channel's loaded window, oldest first; the same list until it changes. */
export function useChannelMessages(channelId: string): Message[] {
  return useStore(useMessageStore(), (s) => s.messagesByChannel[channelId] ?? NO_MESSAGES);
}

/** Whether the channel's window reaches its live end, and how many live messages it let pass. */
export function useChannelLiveEnd(channelId: string): { atLiveEnd: boolean; missed: number } {
  const store = useMessageStore();
  const atLiveEnd = useStore(store, (s) => !s.awayFromLiveEnd[channelId]);
  const missed = useStore(store, (s) => s.missedLive[channelId] ?? 0);
  return { atLiveEnd, missed };
}

/** Who is typing in the channel: user id → display name. */
export function useChannelTyping(channelId: string): Record<string, string> {
  return useTypingStore((s) => s.typing[channelId] ?? NO_TYPING);
}
