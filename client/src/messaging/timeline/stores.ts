// The message store handed down by the composition root, and the hooks the screens read it with.
import { useFramedSelector } from '@/foundation/framedStore';
import { useTypingStore } from '@/foundation/stores';
import { serviceContext } from '@/foundation/serviceContext';
import type { Message } from './message';
import type { MessageStore } from './messageStore';

export const [MessageStoreProvider, useMessageStore] = serviceContext<MessageStore>('MessageStore');

const NO_MESSAGES: Message[] = [];
const NO_TYPING: Record<string, string> = {};

export interface ChannelWindow {
  /** The loaded window, oldest first; the same list until it changes. */
  messages: Message[];
  /** Whether the window reaches the live end. */
  atLiveEnd: boolean;
  /** Live messages let pass while away from it. */
  missed: number;
}

const sameWindow = (a: ChannelWindow, b: ChannelWindow) => a.messages === b.messages && a.atLiveEnd === b.atLiveEnd && a.missed === b.missed;

/** The channel's window as the list draws it: at most one drawing a frame, however fast messages come. */
export function useChannelWindow(channelId: string): ChannelWindow {
  return useFramedSelector(
    useMessageStore(),
    (s) => ({ messages: s.messagesByChannel[channelId] ?? NO_MESSAGES, atLiveEnd: !s.awayFromLiveEnd[channelId], missed: s.missedLive[channelId] ?? 0 }),
    sameWindow,
    channelId,
  );
}

/** Who is typing in the channel: user id → display name. */
export function useChannelTyping(channelId: string): Record<string, string> {
  return useTypingStore((s) => s.typing[channelId] ?? NO_TYPING);
}
