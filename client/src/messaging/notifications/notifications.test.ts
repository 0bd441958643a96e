import { describe, expect, it, vi } from 'vitest';
import type { GatewayOn } from '@/foundation/gateway/gatewayStore';
import { parseServerMessage } from '@/protocol/parse.pure';
import { registerUnreadCounting, type CountingDeps } from '../events';
import { createNotificationMuteStore } from './notificationMuteStore';
import { countLabel, createUnreadStore } from './unreadStore';

function unread(getAnswer: () => Promise<unknown> = async () => []) {
  const post = vi.fn(async () => ({}));
  const store = createUnreadStore({ get: vi.fn(getAnswer), post });
  return { store, post };
}

describe('UnreadStore', () => {
  it('keeps server sums in step with channel counts', () => {
    const { store } = unread();
    const s = store.getState();
    s.increment('c1', 's1');
    s.increment('c1', 's1');
    s.increment('c2', 's1');
    s.increment('dm1');
    expect(store.getState().counts).toEqual({ c1: 2, c2: 1, dm1: 1 });
    expect(store.getState().serverCounts).toEqual({ s1: 3 });
    s.reset('c1', 's1');
    expect(store.getState().serverCounts).toEqual({ s1: 1 });
    s.reset('c2', 's1');
    expect(store.getState().serverCounts).toEqual({});
    expect(store.getState().counts).toEqual({ dm1: 1 });
    // Resetting what is not counted changes nothing, and never goes below zero.
    s.reset('c9', 's1');
    expect(store.getState().serverCounts).toEqual({});
  });

  it('rebuilds from the server and keeps its state when the request fails', async () => {
    let answer: () => Promise<unknown> = async () => [
      { channel_id: 'c1', count: 4, server_id: 's1' },
      { channel_id: 'c2', count: 2, server_id: 's1' },
      { channel_id: 'dm', count: 5 },
      { channel_id: 'c3', count: 0, server_id: 's2' },
      { channel_id: 42, count: 'x' },
    ];
    const { store } = unread(() => answer());
    await store.getState().fetchAll();
    expect(store.getState().counts).toEqual({ c1: 4, c2: 2, dm: 5 });
    expect(store.getState().serverCounts).toEqual({ s1: 6 });
    answer = async () => {
      throw new Error('réseau');
    };
    await store.getState().fetchAll();
    expect(store.getState().counts).toEqual({ c1: 4, c2: 2, dm: 5 });
    answer = async () => ({ not: 'a list' });
    await store.getState().fetchAll();
    expect(store.getState().serverCounts).toEqual({ s1: 6 });
  });

  it('marks read locally first and ignores a refused request', async () => {
    const { store, post } = unread();
    post.mockRejectedValue(new Error('hors ligne'));
    store.getState().increment('c1', 's1');
    store.getState().markRead('c1', 's1');
    expect(store.getState().counts).toEqual({});
    expect(post).toHaveBeenCalledWith('/channels/c1/read');
    store.getState().increment('c2', 's2');
    store.getState().markAllRead();
    expect(store.getState()).toMatchObject({ counts: {}, serverCounts: {} });
    expect(post).toHaveBeenLastCalledWith('/unread/mark-all');
    // A refusal still settles: readers waiting on it go on.
    await expect(store.getState().markRead('c1')).resolves.toBeUndefined();
    await expect(store.getState().markAllRead()).resolves.toBeUndefined();
  });

  it('settles a read only once the server has answered', async () => {
    const { store, post } = unread();
    let answer = () => {};
    post.mockReturnValue(new Promise<object>((resolve) => (answer = () => resolve({}))));
    let settled = false;
    const read = store
      .getState()
      .markRead('c1', 's1')
      .then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    answer();
    await read;
    expect(settled).toBe(true);
  });

  it.each([
    [0, null],
    [-3, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('shows %d as %s', (n, label) => {
    expect(countLabel(n)).toBe(label);
  });
});

describe('NotificationMuteStore', () => {
  it('loads both kinds of mutes, muted entries only, and keeps them on failure', async () => {
    const answers: Record<string, unknown> = {
      '/user/channel-notif': [
        { channel_id: 'c1', level: 'nothing', muted: true },
        { channel_id: 'c2', level: 'all', muted: false },
      ],
      '/user/notification-overrides': [{ server_id: 's1', level: 'all', muted: true }],
    };
    let fail = false;
    const store = createNotificationMuteStore({
      get: async (path) => {
        if (fail) throw new Error('500');
        return answers[path];
      },
    });
    await store.getState().fetch();
    const s = store.getState();
    expect(s.loaded).toBe(true);
    expect(s.isMuted('c1')).toBe(true);
    expect(s.isMuted('c2')).toBe(false);
    expect(s.isServerMuted('s1')).toBe(true);
    fail = true;
    await store.getState().fetch();
    expect(store.getState().isMuted('c1')).toBe(true);
    store.getState().setMuted('c1', false);
    store.getState().setServerMuted('s2', true);
    expect(store.getState().isMuted('c1')).toBe(false);
    expect(store.getState().isServerMuted('s2')).toBe(true);
  });
});

type Frame = { type: string; [member: string]: unknown };

describe('counting of incoming messages', () => {
  function setup(path = '/friends', focus = true) {
    const handlers = new Map<string, (m: unknown) => void>();
    const deps: CountingDeps = {
      increment: vi.fn(),
      invalidateConversations: vi.fn(),
      selfId: () => 'me',
      path: () => path,
      hasFocus: () => focus,
    };
    const on: GatewayOn = (type, h) => {
      handlers.set(type, h as (m: unknown) => void);
      return () => handlers.delete(type);
    };
    const off = registerUnreadCounting(on, deps);
    // Frames go through the gateway's own parse, which drops malformed ones.
    const emit = (frame: Frame) => {
      const m = parseServerMessage(frame);
      if (m) handlers.get(m.type)?.(m);
    };
    return { deps, emit, off, handlers };
  }

  it.each([
    ['another author, elsewhere', '/friends', true, { type: 'MESSAGE_CREATE', server_id: 's1', message: { id: 'm1', channel_id: 'c1', author_id: 'bob' } }, ['c1', 's1']],
    ['my own message', '/friends', true, { type: 'MESSAGE_CREATE', server_id: 's1', message: { id: 'm1', channel_id: 'c1', author_id: 'me' } }, null],
    [
      'the channel on screen',
      '/servers/s1/channels/c1',
      true,
      { type: 'MESSAGE_CREATE', server_id: 's1', message: { id: 'm1', channel_id: 'c1', author_id: 'bob' } },
      null,
    ],
    [
      'the channel on screen, window without focus',
      '/servers/s1/channels/c1',
      false,
      { type: 'MESSAGE_CREATE', server_id: 's1', message: { id: 'm1', channel_id: 'c1', author_id: 'bob' } },
      null,
    ],
    [
      'a channel whose id merely contains the one on screen',
      '/servers/s1/channels/c12',
      true,
      { type: 'MESSAGE_CREATE', server_id: 's1', message: { id: 'm1', channel_id: 'c1', author_id: 'bob' } },
      ['c1', 's1'],
    ],
    ['no message', '/friends', true, { type: 'MESSAGE_CREATE', server_id: 's1' }, null],
    ['a conversation elsewhere', '/friends', true, { type: 'DM_MESSAGE', dm_id: 'd1', message: { id: 'm1', sender_id: 'bob' } }, ['d1']],
    ['the conversation on screen', '/dms/d1', true, { type: 'DM_MESSAGE', dm_id: 'd1', message: { id: 'm1', sender_id: 'bob' } }, null],
    ['the conversation on screen, window without focus', '/dms/d1', false, { type: 'DM_MESSAGE', dm_id: 'd1', message: { id: 'm1', sender_id: 'bob' } }, ['d1']],
    ['my own conversation message', '/friends', true, { type: 'DM_MESSAGE', dm_id: 'd1', message: { id: 'm1', sender_id: 'me' } }, null],
    ['a group elsewhere', '/friends', true, { type: 'GROUP_DM_MESSAGE', group_id: 'g1', message: { id: 'm1', sender_id: 'bob' } }, ['g1']],
    ['the group on screen', '/dms/groups/g1', true, { type: 'GROUP_DM_MESSAGE', group_id: 'g1', message: { id: 'm1', sender_id: 'bob' } }, null],
  ] as [string, string, boolean, Frame, unknown[] | null][])('%s', (_name, path, focus, message, expected) => {
    const { deps, emit } = setup(path, focus);
    emit(message);
    if (expected) expect(deps.increment).toHaveBeenCalledWith(...(expected.length === 1 ? [expected[0]] : expected));
    else expect(deps.increment).not.toHaveBeenCalled();
    if (message.type !== 'MESSAGE_CREATE') expect(deps.invalidateConversations).toHaveBeenCalled();
  });

  it('stops counting once unregistered', () => {
    const { off, handlers } = setup();
    off();
    expect(handlers.size).toBe(0);
  });
});
