import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { systemClock } from '@/foundation/clock';
import { createTypingStore } from '@/foundation/events/typingStore';
import type { GatewayOn } from '@/foundation/gateway';
import { registerTimelineEvents } from './events';
import { createMessageStore } from './messageStore';
import { makeMessage } from './testing';

type Handler = (m: unknown) => void;

function setup() {
  const handlers = new Map<string, Set<Handler>>();
  const on = ((type: string, handler: Handler) => {
    const set = handlers.get(type) ?? new Set();
    set.add(handler);
    handlers.set(type, set);
    return () => set.delete(handler);
  }) as unknown as GatewayOn;
  const emit = (type: string, body: Record<string, unknown>) => handlers.get(type)?.forEach((h) => h({ type, ...body }));
  const typing = createTypingStore();
  const store = createMessageStore(typing);
  const invalidateHistory = vi.fn();
  const invalidatePinned = vi.fn();
  const off = registerTimelineEvents(on, {
    channelId: 'c1',
    messages: () => store.getState(),
    selfId: () => 'me',
    invalidateHistory,
    invalidatePinned,
    clock: systemClock,
  });
  store.getState().addMessages('c1', [makeMessage(1)], false);
  const list = () => store.getState().messagesByChannel.c1 ?? [];
  return { emit, store, typing, list, off, invalidateHistory, invalidatePinned, handlers };
}

const record = (n: number, fields: Record<string, unknown> = {}) => ({ ...makeMessage(n), ...fields });

describe('timeline events of the shown channel', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('adds new messages of this channel only, and skips those whose files are still coming', () => {
    const t = setup();
    t.emit('MESSAGE_CREATE', { message: record(2), server_id: 's1' });
    t.emit('MESSAGE_CREATE', { message: record(3, { channel_id: 'c2' }), server_id: 's1' });
    t.emit('MESSAGE_CREATE', { message: record(4), server_id: 's1', pending_attachments: true });
    expect(t.list().map((m) => m.id)).toEqual(['1', '2']);
    expect(t.store.getState().messagesByChannel.c2).toBeUndefined();
  });

  it('applies edits, deletions, reactions and pins', () => {
    const t = setup();
    t.emit('MESSAGE_UPDATE', { channel_id: 'c1', message_id: '1', content: 'neuf', edited_at: '2026-12-16T11:00:00.000Z' });
    t.emit('REACTION_ADD', { channel_id: 'c1', message_id: '1', emoji: '👍', user_id: 'me' });
    t.emit('REACTION_ADD', { channel_id: 'c1', message_id: '1', emoji: '👍', user_id: 'u2' });
    t.emit('REACTION_REMOVE', { channel_id: 'c1', message_id: '1', emoji: '👍', user_id: 'me' });
    t.emit('MESSAGE_PIN_UPDATE', { channel_id: 'c1', message_id: '1', pinned: true });
    const [m] = t.list();
    expect(m).toMatchObject({ content: 'neuf', edited_at: '2026-12-16T11:00:00.000Z', pinned: true, reactions: [{ emoji: '👍', count: 1, me: false }] });
    expect(t.invalidatePinned).toHaveBeenCalledTimes(1);
    t.emit('MESSAGE_DELETE', { channel_id: 'c1', message_id: '1' });
    expect(t.list()).toEqual([]);
  });

  it('merges files of a stored message, and reloads the history for one it does not have', () => {
    const t = setup();
    const file = { id: 'a1', url: '/uploads/x.png', filename: 'x.png', content_type: 'image/png', size: 10, expires_at: null };
    t.emit('MESSAGE_ATTACHMENT_ADDED', { channel_id: 'c1', message_id: '1', attachments: [file] });
    expect(t.list()[0]?.attachments).toEqual([file]);
    expect(t.invalidateHistory).not.toHaveBeenCalled();
    t.emit('MESSAGE_ATTACHMENT_ADDED', { channel_id: 'c1', message_id: '9', attachments: [file] });
    expect(t.invalidateHistory).toHaveBeenCalledTimes(1);
  });

  it('marks typists for 5 s after their last notice, never the user, and cancels timers on leave', () => {
    const t = setup();
    t.emit('TYPING_START', { channel_id: 'c1', user_id: 'u2', username: 'bob' });
    t.emit('TYPING_START', { channel_id: 'c1', user_id: 'u3' });
    t.emit('TYPING_START', { channel_id: 'c1', user_id: 'me', username: 'moi' });
    expect(t.typing.getState().typing.c1).toEqual({ u2: 'bob', u3: 'Utilisateur' });
    vi.advanceTimersByTime(4000);
    t.emit('TYPING_START', { channel_id: 'c1', user_id: 'u2', username: 'bob' });
    vi.advanceTimersByTime(1500);
    expect(t.typing.getState().typing.c1).toEqual({ u2: 'bob' });
    t.off();
    expect([...t.handlers.values()].every((s) => s.size === 0)).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
