// `MessageStore`: the loaded window of each channel, in memory for the life of the session. Typing
// lives in the foundation's typing store (the app root records it for every channel); the typing
// operations here write there, so there is one map.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { TypingStore } from '@/foundation/events/typingStore';
import type { Attachment, Message } from './message';
import {
  addLive,
  addPage,
  applyAroundPage,
  applyLatestPage,
  mapMessage,
  withAttachments,
  withReactionAdded,
  withReactionRemoved,
  type ChannelWindow,
} from './messageStore.pure';

export interface MessageState {
  messagesByChannel: Record<string, Message[]>;
  /** Channels whose window does not reach the live end (absent: it does). */
  awayFromLiveEnd: Record<string, true>;
  /** Live messages not taken because the window is away from the live end, per channel. */
  missedLive: Record<string, number>;
  addMessages(channelId: string, messages: readonly Message[], prepend: boolean): void;
  /** Answers whether the message was appended. */
  addMessage(message: Message): boolean;
  /** The latest page fetched afresh: merged where it overlaps, replacing the window otherwise. */
  applyLatestPage(channelId: string, messages: readonly Message[]): void;
  /** A context window around one message replaces the channel's window. */
  applyAroundPage(channelId: string, messages: readonly Message[]): void;
  updateMessage(channelId: string, messageId: string, fields: Partial<Message>): void;
  mergeAttachments(channelId: string, messageId: string, attachments: readonly Attachment[]): void;
  deleteMessage(channelId: string, messageId: string): void;
  clearChannel(channelId: string): void;
  updateUserInMessages(userId: string, username: string, avatar: string | null): void;
  setTyping(channelId: string, userId: string, username: string): void;
  clearTyping(channelId: string, userId: string): void;
  addReaction(channelId: string, messageId: string, emoji: string, userId: string, isMe: boolean): void;
  removeReaction(channelId: string, messageId: string, emoji: string, userId: string, isMe: boolean): void;
  /** Sign-out: every channel forgotten. */
  clear(): void;
}

export type MessageStore = StoreApi<MessageState>;

export function createMessageStore(typing: TypingStore): MessageStore {
  return createStore<MessageState>()((set, get) => {
    const windowOf = (channelId: string): ChannelWindow => ({
      messages: get().messagesByChannel[channelId] ?? [],
      atLiveEnd: !get().awayFromLiveEnd[channelId],
    });

    const putWindow = (channelId: string, next: ChannelWindow, missed?: number) => {
      const state = get();
      const current = windowOf(channelId);
      const patch: Partial<MessageState> = {};
      if (next.messages !== current.messages) patch.messagesByChannel = { ...state.messagesByChannel, [channelId]: next.messages };
      if (next.atLiveEnd !== current.atLiveEnd) {
        const away = { ...state.awayFromLiveEnd };
        if (next.atLiveEnd) delete away[channelId];
        else away[channelId] = true;
        patch.awayFromLiveEnd = away;
      }
      if (missed !== undefined && (state.missedLive[channelId] ?? 0) !== missed) {
        const counts = { ...state.missedLive };
        if (missed === 0) delete counts[channelId];
        else counts[channelId] = missed;
        patch.missedLive = counts;
      }
      if (Object.keys(patch).length) set(patch);
    };

    const changeMessage = (channelId: string, messageId: string, change: (m: Message) => Message) => {
      const list = get().messagesByChannel[channelId];
      if (!list) return;
      const next = mapMessage(list, messageId, change);
      if (next !== list) set({ messagesByChannel: { ...get().messagesByChannel, [channelId]: next } });
    };

    return {
      messagesByChannel: {},
      awayFromLiveEnd: {},
      missedLive: {},
      addMessages: (channelId, messages, prepend) => putWindow(channelId, addPage(windowOf(channelId), messages, prepend)),
      addMessage: (message) => {
        const channelId = message.channel_id;
        const before = windowOf(channelId);
        const { window, missed } = addLive(before, message);
        if (missed) putWindow(channelId, window, (get().missedLive[channelId] ?? 0) + 1);
        else putWindow(channelId, window);
        return window.messages !== before.messages;
      },
      applyLatestPage: (channelId, messages) => putWindow(channelId, applyLatestPage(windowOf(channelId), messages), 0),
      applyAroundPage: (channelId, messages) => putWindow(channelId, applyAroundPage(messages), 0),
      updateMessage: (channelId, messageId, fields) => changeMessage(channelId, messageId, (m) => ({ ...m, ...fields, id: m.id })),
      mergeAttachments: (channelId, messageId, attachments) => changeMessage(channelId, messageId, (m) => withAttachments(m, attachments)),
      deleteMessage: (channelId, messageId) => {
        const list = get().messagesByChannel[channelId];
        if (!list || !list.some((m) => m.id === messageId)) return;
        set({ messagesByChannel: { ...get().messagesByChannel, [channelId]: list.filter((m) => m.id !== messageId) } });
      },
      clearChannel: (channelId) => putWindow(channelId, { messages: [], atLiveEnd: true }, 0),
      updateUserInMessages: (userId, username, avatar) => {
        const all = get().messagesByChannel;
        let changed = false;
        const next: Record<string, Message[]> = {};
        for (const [channelId, list] of Object.entries(all)) {
          let touched = false;
          const mapped = list.map((m) => {
            if (m.author_id !== userId || (m.author_username === username && m.author_avatar === avatar)) return m;
            touched = true;
            return { ...m, author_username: username, author_avatar: avatar };
          });
          next[channelId] = touched ? mapped : list;
          changed ||= touched;
        }
        if (changed) set({ messagesByChannel: next });
      },
      setTyping: (channelId, userId, username) => typing.getState().setTyping(channelId, userId, username),
      clearTyping: (channelId, userId) => typing.getState().clearTyping(channelId, userId),
      addReaction: (channelId, messageId, emoji, _userId, isMe) => changeMessage(channelId, messageId, (m) => withReactionAdded(m, emoji, isMe)),
      removeReaction: (channelId, messageId, emoji, _userId, isMe) => changeMessage(channelId, messageId, (m) => withReactionRemoved(m, emoji, isMe)),
      clear: () => {
        set({ messagesByChannel: {}, awayFromLiveEnd: {}, missedLive: {} });
        typing.getState().reset();
      },
    };
  });
}
