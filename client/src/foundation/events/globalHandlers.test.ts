import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GatewayOn } from '../gateway/gatewayStore';
import { parseServerMessage } from '@/protocol/parse.pure';
import { registerGlobalHandlers, type GlobalHandlerDeps } from './globalHandlers';
import { TypingRule } from './typingRule';
import { systemClock } from '../clock';

type Frame = { type: string; [member: string]: unknown };

function harness(selfId = 'me') {
  type Handler = (m: unknown) => void;
  const handlers = new Map<string, Handler[]>();
  const on: GatewayOn = (type, handler) => {
    const h = handler as Handler;
    handlers.set(type, [...(handlers.get(type) ?? []), h]);
    return () =>
      handlers.set(
        type,
        (handlers.get(type) ?? []).filter((x) => x !== h),
      );
  };
  const log: string[] = [];
  const typingLog: string[] = [];
  const deps: GlobalHandlerDeps = {
    cache: {
      invalidate: (k) => log.push(`invalidate ${k.join('/')}`),
      remove: (k) => log.push(`remove ${k.join('/')}`),
    },
    toast: {
      success: (t, o) => log.push(`toast success ${o.duration} ${t}`),
      error: (t, o) => log.push(`toast error ${o.duration} ${t}`),
    },
    navigate: (p) => log.push(`navigate ${p}`),
    presence: {
      setStatus: (u, s) => log.push(`status ${u} ${s}`),
      setActivity: (u, a) => log.push(`activity ${u} ${a.activity_type ?? '-'} ${a.activity_name ?? '-'}`),
    },
    selfId: () => selfId,
    mergeMe: (p) => log.push(`me ${JSON.stringify(p)}`),
    updateUserInMessages: (u) => log.push(`messages-user ${u.id} ${u.username} ${u.avatar}`),
    typing: new TypingRule(
      {
        setTyping: (t, u, n) => typingLog.push(`set ${t} ${u} ${n}`),
        clearTyping: (t, u) => typingLog.push(`clear ${t} ${u}`),
      },
      systemClock,
      () => selfId,
    ),
  };
  const off = registerGlobalHandlers(on, deps);
  // Frames go through the gateway's own parse, which drops unknown and malformed ones.
  const emit = (frame: Frame) => {
    const m = parseServerMessage(frame);
    if (m) (handlers.get(m.type) ?? []).forEach((h) => h(m));
  };
  return { emit, log, typingLog, off, handlers };
}

describe('global gateway handlers', () => {
  it.each<[Frame, string[]]>([
    [{ type: 'SERVER_UPDATE', server_id: 's1' }, ['invalidate server/s1', 'invalidate servers']],
    [{ type: 'SERVER_DELETE', server_id: 's1' }, ['invalidate servers', 'remove server/s1', 'navigate /']],
    [{ type: 'CHANNEL_CREATE', server_id: 's1' }, ['invalidate server/s1']],
    [{ type: 'CHANNEL_UPDATE', server_id: 's1' }, ['invalidate server/s1']],
    [{ type: 'CHANNEL_DELETE', server_id: 's1' }, ['invalidate server/s1']],
    [{ type: 'CHANNELS_REORDER', server_id: 's1' }, ['invalidate server/s1']],
    [{ type: 'CHANNEL_ARCHIVE_UPDATE', server_id: 's1' }, ['invalidate server/s1']],
    [{ type: 'CHANNEL_PERMISSION_UPDATE', server_id: 's1', channel_id: 'c1' }, ['invalidate server/s1', 'invalidate channel-permissions/c1']],
    [{ type: 'CATEGORY_CREATE', server_id: 's1' }, ['invalidate server/s1', 'invalidate categories/s1']],
    [{ type: 'CATEGORY_DELETE', server_id: 's1' }, ['invalidate server/s1', 'invalidate categories/s1']],
    [{ type: 'ROLE_CREATE', server_id: 's1' }, ['invalidate server/s1', 'invalidate roles/s1']],
    [{ type: 'ROLE_UPDATE', server_id: 's1' }, ['invalidate server/s1', 'invalidate roles/s1']],
    [{ type: 'ROLE_DELETE', server_id: 's1' }, ['invalidate server/s1', 'invalidate roles/s1']],
    [{ type: 'MEMBER_ROLE_UPDATE', server_id: 's1' }, ['invalidate server/s1', 'invalidate roles/s1', 'invalidate members/s1', 'invalidate members_detailed/s1']],
    [{ type: 'MEMBER_JOIN', server_id: 's1' }, ['invalidate members/s1', 'invalidate server/s1']],
    [{ type: 'MEMBER_LEAVE', server_id: 's1' }, ['invalidate members/s1', 'invalidate server/s1']],
    [{ type: 'MEMBER_REMOVE', server_id: 's1' }, ['invalidate members/s1', 'invalidate server/s1']],
    [{ type: 'MEMBER_UNBAN', server_id: 's1' }, ['invalidate bans/s1', 'invalidate members/s1']],
    [
      { type: 'MEMBER_KICKED', server_id: 's1' },
      ['toast error 6000 Vous avez été expulsé du serveur', 'invalidate servers', 'remove server/s1', 'remove members/s1', 'navigate /'],
    ],
    [
      { type: 'MEMBER_BANNED', server_id: 's1' },
      ['toast error 6000 Vous avez été banni du serveur', 'invalidate servers', 'remove server/s1', 'remove members/s1', 'remove bans/s1', 'navigate /'],
    ],
    [{ type: 'MEMBER_TIMEOUT', server_id: 's1', user_id: 'other' }, ['invalidate members/s1']],
    [{ type: 'MEMBER_TIMEOUT', server_id: 's1', user_id: 'me' }, []],
    [{ type: 'MEMBER_TIMEOUT_LIFTED', server_id: 's1' }, ['invalidate members/s1']],
    [{ type: 'MEMBER_TAG_ASSIGN', server_id: 's1' }, ['invalidate members_detailed/s1']],
    [{ type: 'MEMBER_TAG_REMOVE', server_id: 's1' }, ['invalidate members_detailed/s1']],
    [{ type: 'SERVER_TAG_CREATE', server_id: 's1' }, ['invalidate tags/s1']],
    [{ type: 'SERVER_TAG_DELETE', server_id: 's1' }, ['invalidate tags/s1']],
    [{ type: 'EMOJI_CREATE', server_id: 's1' }, ['invalidate custom_emojis/s1']],
    [{ type: 'EMOJI_DELETE', server_id: 's1' }, ['invalidate custom_emojis/s1']],
    [{ type: 'SERVER_BOOST', server_id: 's1', username: 'alice' }, ['toast success 5000 alice a boosté le serveur !']],
    [{ type: 'SERVER_BOOST', server_id: 's1' }, ['toast success 5000 Un membre a boosté le serveur !']],
    [{ type: 'USER_UPDATE', user: { id: 'u2', username: 'bob' } }, ['messages-user u2 bob null', 'invalidate members']],
    [{ type: 'USER_TIMEOUT_LIFTED', server_id: 's1' }, ['toast success 4000 Votre timeout a été levé']],
    [
      { type: 'PRESENCE_INIT', users: [{ user_id: 'u1', status: 'idle', activity_type: 'playing', activity_name: 'Go' }, { status: 'online' }, { user_id: 'u3' }] },
      ['status u1 idle', 'activity u1 playing Go', 'activity u3 - -'],
    ],
    [{ type: 'PRESENCE_UPDATE', user_id: 'u2', status: 'dnd', custom_status: 'x' }, ['status u2 dnd', 'activity u2 - -']],
    [{ type: 'PRESENCE_UPDATE', user_id: 'me', status: 'online', custom_status: null }, ['status me online', 'activity me - -', 'me {"custom_status":null}']],
    [{ type: 'PRESENCE_UPDATE', user_id: 'me', status: 'online' }, ['status me online', 'activity me - -']],
    [{ type: 'PRESENCE_UPDATE', user_id: 'me', custom_status_emoji: '🔥' }, ['activity me - -', 'me {"custom_status_emoji":"🔥"}']],
  ])('%o', (event, expected) => {
    const h = harness();
    h.emit(event);
    expect(h.log).toEqual(expected);
  });

  it('server-level events without a server id change nothing', () => {
    const h = harness();
    for (const type of ['SERVER_UPDATE', 'SERVER_DELETE', 'CHANNEL_CREATE', 'MEMBER_KICKED', 'MEMBER_BANNED', 'MEMBER_JOIN', 'EMOJI_CREATE']) {
      h.emit({ type });
    }
    expect(h.log).toEqual([]);
  });

  it('the muted toast gives the local time and the reason after an em dash', () => {
    const h = harness();
    const at = new Date(2026, 0, 5, 9, 7).toISOString();
    h.emit({ type: 'USER_TIMEOUT', server_id: 's1', expires_at: at, reason: 'spam' });
    h.emit({ type: 'USER_TIMEOUT', server_id: 's1', expires_at: at });
    expect(h.log).toEqual(["toast error 8000 Vous avez été mis en sourdine jusqu'à 09:07 — spam", "toast error 8000 Vous avez été mis en sourdine jusqu'à 09:07"]);
  });

  it('removing the handlers leaves no handler registered', () => {
    const h = harness();
    h.off();
    h.emit({ type: 'SERVER_UPDATE', server_id: 's1' });
    expect(h.log).toEqual([]);
    expect([...h.handlers.values()].every((l) => l.length === 0)).toBe(true);
  });
});

describe('typing rule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('two notices 4 s apart keep the user listed until 5 s after the second', () => {
    const h = harness();
    h.emit({ type: 'TYPING_START', channel_id: 'c1', user_id: 'u2', username: 'bob' });
    vi.advanceTimersByTime(4000);
    h.emit({ type: 'TYPING_START', channel_id: 'c1', user_id: 'u2', username: 'bob' });
    vi.advanceTimersByTime(4999);
    expect(h.typingLog).toEqual(['set c1 u2 bob', 'set c1 u2 bob']);
    vi.advanceTimersByTime(1);
    expect(h.typingLog.at(-1)).toBe('clear c1 u2');
  });

  it.each<[Frame, string[]]>([
    [{ type: 'TYPING_START', channel_id: 'c1', user_id: 'me', username: 'moi' }, []],
    [{ type: 'TYPING_START', user_id: 'u2' }, []],
    [{ type: 'TYPING_START', channel_id: 'c1' }, []],
    [{ type: 'TYPING_START', channel_id: 'c1', user_id: 'u2' }, ['set c1 u2 Utilisateur']],
    [{ type: 'TYPING', conversation_id: 'd1', user_id: 7, username: 'eve' }, ['set d1 7 eve']],
  ])('%o', (event, expected) => {
    const h = harness();
    h.emit(event);
    expect(h.typingLog).toEqual(expected);
  });

  it('pairs expire independently and sign-out cancels every timer', () => {
    const h = harness();
    h.emit({ type: 'TYPING_START', channel_id: 'c1', user_id: 'u2', username: 'bob' });
    vi.advanceTimersByTime(3000);
    h.emit({ type: 'TYPING', conversation_id: 'd1', user_id: 'u3', username: 'eve' });
    vi.advanceTimersByTime(2000);
    expect(h.typingLog.at(-1)).toBe('clear c1 u2');
    h.off();
    vi.advanceTimersByTime(10_000);
    expect(h.typingLog.filter((l) => l.startsWith('clear'))).toEqual(['clear c1 u2']);
  });
});
