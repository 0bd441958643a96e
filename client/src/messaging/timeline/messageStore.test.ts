import { describe, expect, it } from 'vitest';
import { createTypingStore } from '@/foundation/events/typingStore';
import { createMessageStore, type MessageStore } from './messageStore';
import { addPage, applyLatestPage, expiredIds, lastOwnMessage, type ChannelWindow } from './messageStore.pure';
import { makeMessage, range } from './testing';
import type { Message } from './message';

const ids = (list: readonly Message[]) => list.map((m) => Number(m.id));
const span = (list: readonly Message[]) => (list.length ? [Number(list[0]?.id), Number(list.at(-1)?.id), list.length] : []);
const listOf = (store: MessageStore, channelId: string) => store.getState().messagesByChannel[channelId] ?? [];
const live = (messages: Message[]): ChannelWindow => ({ messages, atLiveEnd: true });

describe('merging pages into a channel window', () => {
  const cases: { name: string; start: ChannelWindow; page: Message[]; prepend: boolean; span: number[]; atLiveEnd: boolean }[] = [
    { name: 'first page into an empty window', start: live([]), page: range(1, 50), prepend: false, span: [1, 50, 50], atLiveEnd: true },
    { name: 'older page prepended', start: live(range(51, 100)), page: range(1, 50), prepend: true, span: [1, 100, 100], atLiveEnd: true },
    { name: 'duplicates dropped', start: live(range(1, 50)), page: range(40, 60), prepend: false, span: [1, 60, 60], atLiveEnd: true },
    {
      name: 'prepend past 500 keeps the oldest and leaves the live end',
      start: live(range(51, 550)),
      page: range(1, 50),
      prepend: true,
      span: [1, 500, 500],
      atLiveEnd: false,
    },
    { name: 'append past 500 keeps the newest', start: live(range(1, 500)), page: range(501, 550), prepend: false, span: [51, 550, 500], atLiveEnd: true },
  ];
  it.each(cases)('$name', ({ start, page, prepend, span: expected, atLiveEnd }) => {
    const out = addPage(start, page, prepend);
    expect(span(out.messages)).toEqual(expected);
    expect(out.atLiveEnd).toBe(atLiveEnd);
  });

  it('answers the same window when the page brings nothing new', () => {
    const start = live(range(1, 10));
    expect(addPage(start, range(3, 5), false)).toBe(start);
  });
});

describe('a fresh latest page', () => {
  it('replaces edited copies and drops messages deleted inside its span, keeping older ones', () => {
    const stored = live(range(1, 60));
    const page = range(11, 60).filter((m) => m.id !== '30');
    const edited = makeMessage(16, { content: 'edited', edited_at: makeMessage(17).created_at });
    page[5] = edited;
    const out = applyLatestPage(stored, page);
    expect(ids(out.messages)).toEqual([...range(1, 29), ...range(31, 60)].map((m) => Number(m.id)));
    expect(out.messages.find((m) => m.id === '16')?.content).toBe('edited');
    // unchanged copies keep their identity so their rows do not re-draw
    expect(out.messages[0]).toBe(stored.messages[0]);
    expect(out.messages[20]).toBe(stored.messages[20]);
  });

  it('keeps messages newer than the page (arrived live during the fetch)', () => {
    const out = applyLatestPage(live(range(1, 61)), range(12, 60));
    expect(span(out.messages)).toEqual([1, 61, 61]);
  });

  it('replaces a window that ends before the page begins rather than join across a gap', () => {
    const around = { messages: range(100, 150), atLiveEnd: false };
    const out = applyLatestPage(around, range(900, 949));
    expect(span(out.messages)).toEqual([900, 949, 50]);
    expect(out.atLiveEnd).toBe(true);
  });

  it('joins an away window that overlaps it and returns to the live end', () => {
    const out = applyLatestPage({ messages: range(1, 500), atLiveEnd: false }, range(480, 529));
    expect(span(out.messages)).toEqual([30, 529, 500]);
    expect(out.atLiveEnd).toBe(true);
  });

  it('empties the window when the channel is now empty', () => {
    expect(applyLatestPage(live(range(1, 5)), []).messages).toEqual([]);
  });

  it('answers the same window when nothing changed', () => {
    const stored = live(range(1, 50));
    expect(applyLatestPage(stored, range(1, 50))).toBe(stored);
  });
});

describe('MessageStore', () => {
  const make = () => {
    const typing = createTypingStore();
    return { store: createMessageStore(typing), typing };
  };

  it('takes live messages at the live end and counts them once away from it', () => {
    const { store } = make();
    const s = store.getState();
    s.addMessages('c1', range(101, 600), false);
    expect(s.addMessage(makeMessage(601))).toBe(true);
    expect(span(listOf(store, 'c1'))).toEqual([102, 601, 500]);
    expect(s.addMessage(makeMessage(601))).toBe(false);

    s.addMessages('c1', range(52, 101), true); // paging back past the cap
    expect(store.getState().awayFromLiveEnd.c1).toBe(true);
    const before = listOf(store, 'c1');
    expect(s.addMessage(makeMessage(602))).toBe(false);
    expect(s.addMessage(makeMessage(603))).toBe(false);
    expect(listOf(store, 'c1')).toBe(before);
    expect(store.getState().missedLive.c1).toBe(2);

    s.applyLatestPage('c1', range(554, 603));
    expect(span(listOf(store, 'c1'))).toEqual([554, 603, 50]);
    expect(store.getState().awayFromLiveEnd.c1).toBeUndefined();
    expect(store.getState().missedLive.c1).toBeUndefined();
  });

  it('a context window replaces the channel and stays away from the live end until the latest page', () => {
    const { store } = make();
    const s = store.getState();
    s.addMessages('c1', range(900, 949), false);
    s.applyAroundPage('c1', range(100, 149));
    expect(span(listOf(store, 'c1'))).toEqual([100, 149, 50]);
    expect(s.addMessage(makeMessage(950))).toBe(false);
    s.applyLatestPage('c1', range(901, 950));
    expect(span(listOf(store, 'c1'))).toEqual([901, 950, 50]);
  });

  it('replaces only the changed list and ignores unknown channels and ids', () => {
    const { store } = make();
    const s = store.getState();
    s.addMessages('c1', range(1, 3), false);
    s.addMessages('c2', range(10, 12, { channel_id: 'c2' }), false);
    const c2 = listOf(store, 'c2');
    const first = listOf(store, 'c1')[0];
    s.updateMessage('c1', '2', { content: 'changed', edited_at: '2026-12-16T12:00:00.000Z' });
    const c1 = listOf(store, 'c1');
    expect(c1[1]?.content).toBe('changed');
    expect(c1[0]).toBe(first);
    expect(listOf(store, 'c2')).toBe(c2);

    const snapshot = store.getState().messagesByChannel;
    s.updateMessage('c1', '99', { content: 'x' });
    s.updateMessage('nope', '1', { content: 'x' });
    s.deleteMessage('c1', '99');
    s.addReaction('c1', '99', '👍', 'u2', false);
    s.mergeAttachments('c1', '99', []);
    expect(store.getState().messagesByChannel).toBe(snapshot);

    s.deleteMessage('c1', '2');
    expect(ids(listOf(store, 'c1'))).toEqual([1, 3]);
  });

  it('merges attachments by id', () => {
    const { store } = make();
    const file = (id: string) => ({ id, url: `/uploads/${id}.png`, filename: 'a.png', content_type: 'image/png', size: 3, expires_at: null });
    store.getState().addMessages('c1', [makeMessage(1, { attachments: [file('a1')] })], false);
    store.getState().mergeAttachments('c1', '1', [file('a1'), file('a2')]);
    expect(listOf(store, 'c1')[0]?.attachments.map((a) => a.id)).toEqual(['a1', 'a2']);
  });

  it('renames a user in every channel', () => {
    const { store } = make();
    const s = store.getState();
    s.addMessages('c1', [makeMessage(1), makeMessage(2, { author_id: 'u2' })], false);
    s.addMessages('c2', [makeMessage(3, { channel_id: 'c2' })], false);
    s.updateUserInMessages('u1', 'alicia', '/a.png');
    const [c1, c2] = [listOf(store, 'c1'), listOf(store, 'c2')];
    expect([c1[0]?.author_username, c1[1]?.author_username, c2[0]?.author_username]).toEqual(['alicia', 'alice', 'alicia']);
    expect(c2[0]?.author_avatar).toBe('/a.png');
  });

  it('writes typing to the one typing store and forgets everything on clear', () => {
    const { store, typing } = make();
    store.getState().setTyping('c1', 'u2', 'bob');
    expect(typing.getState().typing).toEqual({ c1: { u2: 'bob' } });
    store.getState().clearTyping('c1', 'u2');
    expect(typing.getState().typing).toEqual({});
    store.getState().setTyping('c1', 'u2', 'bob');
    store.getState().addMessages('c1', range(1, 2), false);
    store.getState().clear();
    expect(store.getState().messagesByChannel).toEqual({});
    expect(typing.getState().typing).toEqual({});
  });
});

describe('reactions', () => {
  const start = () => {
    const store = createMessageStore(createTypingStore());
    store.getState().addMessages('c1', [makeMessage(1, { reactions: [{ emoji: '👍', count: 1, me: true }] })], false);
    return store;
  };
  const reactions = (store: ReturnType<typeof start>) => listOf(store, 'c1')[0]?.reactions;

  it.each([
    { name: 'another user on my reaction raises the count, me stays', op: 'add', emoji: '👍', me: false, out: [{ emoji: '👍', count: 2, me: true }] },
    {
      name: 'a new emoji from me is appended with me',
      op: 'add',
      emoji: '🎉',
      me: true,
      out: [
        { emoji: '👍', count: 1, me: true },
        { emoji: '🎉', count: 1, me: true },
      ],
    },
    {
      name: 'a new emoji from another is appended without me',
      op: 'add',
      emoji: '🎉',
      me: false,
      out: [
        { emoji: '👍', count: 1, me: true },
        { emoji: '🎉', count: 1, me: false },
      ],
    },
    { name: 'my removal at count 1 removes the chip', op: 'remove', emoji: '👍', me: true, out: [] },
    { name: 'removing an absent emoji changes nothing', op: 'remove', emoji: '🎉', me: false, out: [{ emoji: '👍', count: 1, me: true }] },
  ])('$name', ({ op, emoji, me, out }) => {
    const store = start();
    if (op === 'add') store.getState().addReaction('c1', '1', emoji, me ? 'me' : 'u2', me);
    else store.getState().removeReaction('c1', '1', emoji, me ? 'me' : 'u2', me);
    expect(reactions(store)).toEqual(out);
  });

  it('my removal of a shared reaction lowers it and clears me; another removal keeps me', () => {
    const store = start();
    store.getState().addReaction('c1', '1', '👍', 'u2', false);
    store.getState().addReaction('c1', '1', '👍', 'u3', false);
    store.getState().removeReaction('c1', '1', '👍', 'u2', false);
    expect(reactions(store)).toEqual([{ emoji: '👍', count: 2, me: true }]);
    store.getState().removeReaction('c1', '1', '👍', 'me', true);
    expect(reactions(store)).toEqual([{ emoji: '👍', count: 1, me: false }]);
  });
});

describe('helpers', () => {
  it('finds the user’s newest non-system message', () => {
    const list = [makeMessage(1), makeMessage(2, { author_id: 'u2' }), makeMessage(3, { type: 'system' })];
    expect(lastOwnMessage(list, 'u1')?.id).toBe('1');
    expect(lastOwnMessage(list, 'u9')).toBeNull();
    expect(lastOwnMessage(list, null)).toBeNull();
  });

  it('lists messages whose lifetime has ended', () => {
    const now = Date.UTC(2026, 0, 1, 12);
    const list = [
      makeMessage(1, { expires_at: new Date(now - 1).toISOString() }),
      makeMessage(2, { expires_at: new Date(now).toISOString() }),
      makeMessage(3, { expires_at: new Date(now + 1).toISOString() }),
      makeMessage(4),
    ];
    expect(expiredIds(list, now)).toEqual(['1', '2']);
  });
});
