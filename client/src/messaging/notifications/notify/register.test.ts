import { describe, expect, it, vi } from 'vitest';
import type { GatewayOn } from '@/foundation/gateway/gatewayStore';
import { parseServerMessage } from '@/protocol/parse.pure';
import { createNotificationMuteStore } from '../notificationMuteStore';
import { createUnreadStore } from '../unreadStore';
import { registerNotifications, type NotifyDeps } from './register';
import { showSystemNotification, type NotificationCtorLike, type NotificationEnv } from './systemNotification';
import { watchUnreadTitle, type TitlePorts } from './unreadTitle';

type Frame = { type: string; [member: string]: unknown };

function setup(overrides: Partial<NotifyDeps> = {}) {
  const handlers = new Map<string, (m: unknown) => void>();
  const focusListeners = new Set<() => void>();
  const deps: NotifyDeps = {
    me: () => ({ id: 'me', username: 'anna' }),
    nickname: vi.fn(() => null),
    focusMode: () => false,
    path: () => '/friends',
    hasFocus: () => false,
    permitted: () => true,
    channelMuted: () => false,
    serverMuted: () => false,
    conversationMuted: () => false,
    sounds: { playJoin: vi.fn(), playLeave: vi.fn(), playMessage: vi.fn(), playMention: vi.fn(), playRing: vi.fn() },
    toast: vi.fn(),
    notify: vi.fn(),
    invalidateMentions: vi.fn(),
    onWindowFocus: (fn) => {
      focusListeners.add(fn);
      return () => focusListeners.delete(fn);
    },
    ...overrides,
  };
  const on: GatewayOn = (type, h) => {
    handlers.set(type, h as (m: unknown) => void);
    return () => handlers.delete(type);
  };
  const off = registerNotifications(on, deps);
  const emit = (frame: Frame) => {
    const m = parseServerMessage(frame);
    if (!m) throw new Error(`frame refused: ${frame.type}`);
    handlers.get(m.type)?.(m);
  };
  const focus = () => focusListeners.forEach((fn) => fn());
  return { deps, emit, focus, off, handlers, focusListeners };
}

const mention = (content: string, extra: Record<string, unknown> = {}): Frame => ({
  type: 'MESSAGE_CREATE',
  server_id: 's1',
  message: { id: 'm1', channel_id: 'c1', author_id: 'bob', author_username: 'bob', content, ...extra },
});
const direct = (sender: string, content: string | null, dm = 'd1'): Frame => ({
  type: 'DM_MESSAGE',
  dm_id: dm,
  message: { id: `m-${sender}`, sender_id: sender, sender_username: sender, content },
});

describe('notification handlers', () => {
  it('notifies a mention while the window is away, with the mentions refreshed', () => {
    const { deps, emit } = setup();
    emit(mention('hé @anna'));
    expect(deps.sounds.playMention).toHaveBeenCalledTimes(1);
    expect(deps.invalidateMentions).toHaveBeenCalledTimes(1);
    expect(deps.notify).toHaveBeenCalledWith({ title: 'bob', body: 'hé @anna', route: '/servers/s1/channels/c1?highlight=m1' });
  });

  it('reads the server flag, the mutes and the nickname for the message at hand', () => {
    const channelMuted = vi.fn((id: string) => id === 'c2');
    const { deps, emit } = setup({ channelMuted, nickname: (s) => (s === 's1' ? 'Nana' : null) });
    emit(mention('@everyone'));
    expect(deps.sounds.playMessage).toHaveBeenCalledTimes(1);
    emit(mention('@everyone', { mention_everyone: true }));
    emit(mention('@Nana viens'));
    expect(deps.sounds.playMention).toHaveBeenCalledTimes(2);
    emit(mention('@anna', { channel_id: 'c2' }));
    expect(channelMuted).toHaveBeenLastCalledWith('c2');
    expect(deps.sounds.playMention).toHaveBeenCalledTimes(2);
  });

  it('holds conversations while away without permission and sums them up at the next focus', () => {
    const { deps, emit, focus } = setup({ permitted: () => false });
    emit(direct('Léa', 'un'));
    emit(direct('Marc', null, 'd2'));
    emit(direct('Léa', 'trois', 'd3'));
    expect(deps.toast).not.toHaveBeenCalled();
    expect(deps.sounds.playMessage).toHaveBeenCalledTimes(3);
    focus();
    expect(deps.toast).toHaveBeenCalledExactlyOnceWith({ text: '💬 3 messages de Léa & Marc', duration: 6000, route: '/dms/d3' });
    focus();
    expect(deps.toast).toHaveBeenCalledTimes(1);
  });

  it('skips muted conversations and works only while someone is signed in', () => {
    const muted = setup({ conversationMuted: (id) => id === 'd1' });
    muted.emit(direct('Léa', 'chut'));
    expect(muted.deps.sounds.playMessage).not.toHaveBeenCalled();
    const nobody = setup({ me: () => null });
    nobody.emit(direct('Léa', 'allô'));
    nobody.emit(mention('@anna'));
    expect(nobody.deps.notify).not.toHaveBeenCalled();
  });

  it('toasts a group message on a focused window', () => {
    const { deps, emit } = setup({ hasFocus: () => true });
    emit({ type: 'GROUP_DM_MESSAGE', group_id: 'g1', message: { id: 'x', sender_id: 'bob', sender_username: 'bob', content: '@anna on y va' } });
    expect(deps.toast).toHaveBeenCalledWith({ text: 'bob: @anna on y va', duration: 7000, route: '/dms/groups/g1' });
    expect(deps.sounds.playMention).toHaveBeenCalled();
  });

  it('plays voice presence tones and rings for a call', () => {
    const { deps, emit } = setup();
    emit({ type: 'VOICE_USER_JOINED', channel_id: 'v1', user_id: 'bob' });
    emit({ type: 'VOICE_USER_LEFT', channel_id: 'v1', user_id: 'bob' });
    emit({ type: 'DM_CALL_INCOMING', from: 'bob', from_username: 'bob', dm_id: 'd1', call_type: 'voice' });
    expect(deps.sounds.playJoin).toHaveBeenCalledTimes(1);
    expect(deps.sounds.playLeave).toHaveBeenCalledTimes(1);
    expect(deps.sounds.playRing).toHaveBeenCalledTimes(1);
    expect(deps.notify).toHaveBeenCalledWith({ title: '📞 Appel vocal entrant', body: "bob t'appelle", route: '/dms/d1' });
  });

  it('lets go of every handler and the focus listener', () => {
    const { off, handlers, focusListeners } = setup();
    expect(handlers.size).toBe(6);
    off();
    expect(handlers.size).toBe(0);
    expect(focusListeners.size).toBe(0);
  });
});

describe('system notifications', () => {
  function env(permission: string, focused = false) {
    const made: { title: string; options: unknown; closed: boolean; onclick: ((e: Event) => unknown) | null }[] = [];
    const Ctor = class {
      static permission = permission;
      onclick: ((e: Event) => unknown) | null = null;
      constructor(title: string, options: unknown) {
        made.push(this as unknown as (typeof made)[number]);
        Object.assign(this, { title, options, closed: false });
      }
      close() {
        (this as unknown as { closed: boolean }).closed = true;
      }
    };
    const e: NotificationEnv = { ctor: () => Ctor as unknown as NotificationCtorLike, hasFocus: () => focused, focusWindow: vi.fn() };
    return { e, made };
  }
  const notice = { title: 'bob', body: 'salut', route: '/dms/d1' };

  it('shows with the icon and, on click, brings the window forward, opens the route and closes', () => {
    const { e, made } = env('granted');
    const open = vi.fn();
    showSystemNotification(e, notice, open);
    expect(made).toHaveLength(1);
    expect(made[0]).toMatchObject({ title: 'bob', options: { body: 'salut', icon: '/icon.svg', badge: '/icon.svg' } });
    made[0]!.onclick?.(new Event('click'));
    expect(e.focusWindow).toHaveBeenCalled();
    expect(open).toHaveBeenCalledWith('/dms/d1');
    expect(made[0]!.closed).toBe(true);
  });

  it.each([
    ['permission not granted', 'default', false],
    ['window focused', 'granted', true],
  ])('shows nothing when %s', (_name, permission, focused) => {
    const { e, made } = env(permission, focused);
    showSystemNotification(e, notice, vi.fn());
    expect(made).toHaveLength(0);
  });

  it('drops a notification the platform refuses or lacks', () => {
    const throwing = class {
      static permission = 'granted';
      constructor() {
        throw new Error('refusée');
      }
    };
    const base = { hasFocus: () => false, focusWindow: vi.fn() };
    expect(() => showSystemNotification({ ...base, ctor: () => throwing as unknown as NotificationCtorLike }, notice, vi.fn())).not.toThrow();
    expect(() => showSystemNotification({ ...base, ctor: () => undefined }, notice, vi.fn())).not.toThrow();
  });
});

describe('title and badge', () => {
  function ports(withBadge: boolean) {
    let title = '#général | Lumenwick';
    const p: TitlePorts = {
      getTitle: () => title,
      setTitle: (t) => void (title = t),
      ...(withBadge ? { setBadge: vi.fn(async () => {}), clearBadge: vi.fn(async () => {}) } : {}),
    };
    return { p, title: () => title };
  }
  function stores() {
    const http = { get: async () => [], post: async () => ({}) };
    return { unread: createUnreadStore(http), mutes: createNotificationMuteStore(http) };
  }

  it('follows the counts and the server mutes, and clears on stop', () => {
    const { unread, mutes } = stores();
    const { p, title } = ports(true);
    const stop = watchUnreadTitle(unread, mutes, p);
    expect(title()).toBe('#général | Lumenwick');
    unread.getState().increment('c1', 's1');
    unread.getState().increment('c1', 's1');
    unread.getState().increment('d1');
    expect(title()).toBe('(3) #général | Lumenwick');
    expect(p.setBadge).toHaveBeenLastCalledWith(3);
    mutes.getState().setServerMuted('s1', true);
    expect(title()).toBe('(1) #général | Lumenwick');
    mutes.getState().setMuted('c1', true);
    expect(title()).toBe('(1) #général | Lumenwick');
    unread.getState().reset('d1');
    expect(title()).toBe('#général | Lumenwick');
    expect(p.clearBadge).toHaveBeenCalled();
    unread.getState().increment('d2');
    stop();
    expect(title()).toBe('#général | Lumenwick');
    unread.getState().increment('d3');
    expect(title()).toBe('#général | Lumenwick');
  });

  it('runs without an application badge', () => {
    const { unread, mutes } = stores();
    const { p, title } = ports(false);
    watchUnreadTitle(unread, mutes, p);
    expect(() => unread.getState().increment('d1')).not.toThrow();
    expect(title()).toBe('(1) #général | Lumenwick');
  });
});
