import { describe, expect, it, vi } from 'vitest';
import type { GatewayHandler, GatewayOn } from '@/foundation/gateway';
import type { ServerEventType } from '@/protocol/generated';
import { decodeMessage } from '../timeline/message';
import {
  channelTitle,
  closedPanels,
  composerPlaceholder,
  exportFile,
  groupMembers,
  isCloseSwipe,
  memberActivity,
  memberLabel,
  shownPanel,
  slowmodeBadge,
  titleAfterChannel,
  togglePanel,
  typingLine,
  type PanelMember,
  type Panels,
} from './channelView.pure';
import { registerChannelEvents } from './events';
import { sendMessage, type SendInput } from './mutations';

describe('slow-mode badge', () => {
  it.each([
    [5, '5s'],
    [59, '59s'],
    [60, '1m'],
    [90, '1.5m'],
    [100, '1.7m'],
    [120, '2m'],
    [3599, '60m'],
    [3600, '1h'],
    [5400, '1.5h'],
    [21600, '6h'],
  ])('%i s reads %s', (delay, text) => {
    expect(slowmodeBadge(delay)).toBe(text);
  });
});

const file = (name: string, size = 3) => new File(['x'.repeat(size)], name);

function harness(post: () => Promise<string>, upload: () => Promise<unknown> = async () => ({})) {
  const log: string[] = [];
  const ports = {
    post: vi.fn(async () => {
      log.push('post');
      return post();
    }),
    upload: vi.fn(async (id: string, _form: FormData, _total: number) => {
      log.push(`upload ${id}`);
      return upload();
    }),
    remove: vi.fn(async (id: string) => void log.push(`delete ${id}`)),
  };
  const effects = {
    setDraft: vi.fn((text: string) => void log.push(`draft ${text}`)),
    startCountdown: vi.fn((n: number) => void log.push(`countdown ${n}`)),
    toast: vi.fn((text: string) => void log.push(`toast ${text}`)),
  };
  return { ports, effects, log };
}

const refusal = (status: number, data: unknown) => Promise.reject(Object.assign(new Error('refused'), { response: { status, data } }));
const input = (fields: Partial<SendInput> = {}): SendInput => ({ text: 'salut', replyTo: null, files: [], lifetimeSeconds: null, ...fields });

describe('sending', () => {
  it.each([
    ['retry_after wins', { retry_after: 12 }, 120, 12],
    ['the channel delay without retry_after', { error: 'Mode lent' }, 120, 120],
    ['30 without either', {}, 0, 30],
    ['a fractional wait rounds up', { retry_after: 4.2 }, 0, 5],
  ])('a 429: %s', async (_name, body, delay, wait) => {
    const { ports, effects, log } = harness(() => refusal(429, body));
    expect(await sendMessage(ports, effects, input(), delay)).toBe(false);
    expect(log).toEqual(['post', 'draft salut', `countdown ${wait}`, `toast Mode lent — attendez ${wait}s avant d'envoyer`]);
  });

  it.each([
    [{ error: 'Tu es en sourdine', message: 'autre' }, 'Tu es en sourdine'],
    [{ message: 'Trop long' }, 'Trop long'],
    [null, "Échec de l'envoi"],
  ])('another refusal toasts %j and starts no countdown', async (body, text) => {
    const { ports, effects, log } = harness(() => refusal(403, body));
    await sendMessage(ports, effects, input(), 60);
    expect(log).toEqual(['post', 'draft salut', `toast ${text}`]);
  });

  it('posts the fields, then the files under the new id', async () => {
    const { ports, effects } = harness(async () => '77');
    const files = [
      { file: file('a.png', 10), ttlHours: 24 },
      { file: file('b.txt', 5), ttlHours: null },
    ];
    expect(await sendMessage(ports, effects, input({ text: '', replyTo: '5', files, lifetimeSeconds: 3600 }), 0)).toBe(true);
    expect(ports.post).toHaveBeenCalledWith({ content: null, reply_to: '5', expires_at_seconds: 3600, has_attachments: true });
    expect(ports.upload).toHaveBeenCalledWith('77', expect.any(FormData), 15);
    expect(ports.remove).not.toHaveBeenCalled();
    expect(effects.setDraft).not.toHaveBeenCalled();
  });

  it.each([
    ['a lifetime then none', [24, null], ['files=a', 'ttl_hours=24', 'files=b']],
    ['none then a lifetime', [null, 168], ['files=a', 'files=b', 'ttl_hours=168']],
    ['both', [1, 720], ['files=a', 'ttl_hours=1', 'files=b', 'ttl_hours=720']],
    ['neither', [null, null], ['files=a', 'files=b']],
  ])('the upload form, %s: %j', async (_name, hours, parts) => {
    const { ports, effects } = harness(async () => '77');
    const files = ['a', 'b'].map((name, i) => ({ file: file(name), ttlHours: hours[i] ?? null }));
    await sendMessage(ports, effects, input({ files }), 0);
    const form = ports.upload.mock.calls[0]?.[1] as FormData;
    expect([...form.entries()].map(([k, v]) => `${k}=${typeof v === 'string' ? v : (v as File).name}`)).toEqual(parts);
  });

  it('a failed upload deletes the pending message before the text returns to the draft', async () => {
    const { ports, effects, log } = harness(
      async () => '77',
      () => Promise.reject(new Error('upload')),
    );
    const files = [
      { file: file('a.png'), ttlHours: null },
      { file: file('b.png'), ttlHours: null },
    ];
    expect(await sendMessage(ports, effects, input({ text: 'avec deux fichiers', files }), 0)).toBe(false);
    // The upload routine has already toasted: no second toast here.
    expect(log).toEqual(['post', 'upload 77', 'delete 77', 'draft avec deux fichiers']);
  });

  it('an empty text is not put back', async () => {
    const { ports, effects } = harness(() => refusal(500, {}));
    await sendMessage(ports, effects, input({ text: '', files: [{ file: file('a'), ttlHours: null }] }), 0);
    expect(effects.setDraft).not.toHaveBeenCalled();
    expect(ports.upload).not.toHaveBeenCalled();
  });
});

function fakeGateway() {
  const handlers = new Map<string, GatewayHandler[]>();
  const on = ((type: ServerEventType, handler: GatewayHandler) => {
    handlers.set(type, [...(handlers.get(type) ?? []), handler as GatewayHandler]);
    return () =>
      handlers.set(
        type,
        (handlers.get(type) ?? []).filter((h) => h !== handler),
      );
  }) as GatewayOn;
  const emit = (message: Record<string, unknown>) => handlers.get(message.type as string)?.forEach((h) => h(message as never));
  return { on, emit };
}

describe('channel events', () => {
  function setUp() {
    const gw = fakeGateway();
    const deps = { serverId: 's1', channelId: 'c1', setTimeoutEnd: vi.fn(), clearChannel: vi.fn(), toast: vi.fn() };
    const off = registerChannelEvents(gw.on, deps);
    return { ...gw, deps, off };
  }

  it.each([
    [1, '1 message supprimé'],
    [2, '2 messages supprimés'],
    [150, '150 messages supprimés'],
  ])('a purge of %i reads "%s" and empties the channel', (deleted, text) => {
    const { emit, deps } = setUp();
    emit({ type: 'CHANNEL_PURGE', channel_id: 'c1', deleted });
    expect(deps.clearChannel).toHaveBeenCalledWith('c1');
    expect(deps.toast).toHaveBeenCalledWith(text);
  });

  it('a purge of another channel changes nothing', () => {
    const { emit, deps } = setUp();
    emit({ type: 'CHANNEL_PURGE', channel_id: 'c2', deleted: 3 });
    expect(deps.clearChannel).not.toHaveBeenCalled();
    expect(deps.toast).not.toHaveBeenCalled();
  });

  it('timeouts of this server set and clear the end; others are ignored; off stops all', () => {
    const { emit, deps, off } = setUp();
    emit({ type: 'USER_TIMEOUT', server_id: 's2', expires_at: '2026-01-01T10:00:00.000Z' });
    expect(deps.setTimeoutEnd).not.toHaveBeenCalled();
    emit({ type: 'USER_TIMEOUT', server_id: 's1', expires_at: '2026-01-01T10:00:00.000Z' });
    expect(deps.setTimeoutEnd).toHaveBeenLastCalledWith(new Date('2026-01-01T10:00:00.000Z'));
    emit({ type: 'USER_TIMEOUT_LIFTED', server_id: 's1' });
    expect(deps.setTimeoutEnd).toHaveBeenLastCalledWith(null);
    off();
    emit({ type: 'CHANNEL_PURGE', channel_id: 'c1', deleted: 1 });
    expect(deps.toast).not.toHaveBeenCalled();
  });
});

describe('status line and placeholders', () => {
  it.each([
    [[], null],
    [['Alice'], "Alice est en train d'écrire…"],
    [['Alice', 'Bruno'], 'Alice, Bruno écrivent…'],
    [['Alice', 'Bruno', 'Chloé'], 'Alice, Bruno, Chloé écrivent…'],
    [['Alice', 'Bruno', 'Chloé', 'Dan'], 'Plusieurs personnes écrivent…'],
  ])('%j typing: %s', (names, text) => {
    expect(typingLine(names)).toBe(text);
  });

  it.each([
    [{ timedOut: true, countdown: 5, channelName: 'général' }, 'Vous êtes en sourdine'],
    [{ timedOut: false, countdown: 5, channelName: 'général' }, 'Attendez 5s (mode lent)...'],
    [{ timedOut: false, countdown: 0, channelName: 'général' }, 'Message dans #général'],
    [{ timedOut: false, countdown: 0, channelName: null }, 'Message dans #...'],
  ])('composer placeholder %j', (state, text) => {
    expect(composerPlaceholder(state)).toBe(text);
  });

  it.each([
    ['Lumenwick', 'Lumenwick'],
    ['(3) Lumenwick', '(3) Lumenwick'],
    ['(12)  #autre — X | Lumenwick', '(12)  Lumenwick'],
    ['(x) Lumenwick', 'Lumenwick'],
  ])('window title keeps the unread prefix of "%s"', (current, after) => {
    const prefix = after.slice(0, after.length - 'Lumenwick'.length);
    expect(channelTitle(current, 'général', 'Forge')).toBe(`${prefix}#général — Forge | Lumenwick`);
    expect(titleAfterChannel(current)).toBe(after);
  });
});

describe('side panels', () => {
  const none = closedPanels(false);
  it.each<[string, Partial<Panels>, string | null]>([
    ['nothing open', {}, null],
    ['members alone', { members: true }, 'members'],
    ['pins hide the members', { members: true, pinned: true }, 'pinned'],
    ['search hides the members', { members: true, search: true }, 'search'],
    ['the thread list over pins', { pinned: true, threadList: true, members: true }, 'threadList'],
    ['a chosen thread over the list', { threadList: true, chosenThread: 't1' }, 'chosenThread'],
    ["a message's thread over everything", { messageThread: 'm1', chosenThread: 't1', threadList: true, pinned: true, members: true }, 'messageThread'],
  ])('%s', (_name, open, shown) => {
    expect(shownPanel({ ...none, ...open })).toBe(shown);
  });

  it('toggles close what they replace; members stay underneath', () => {
    let p = closedPanels(true);
    p = togglePanel(p, 'pinned');
    expect(shownPanel(p)).toBe('pinned');
    p = togglePanel(p, 'search');
    expect(p.pinned).toBe(false);
    expect(shownPanel(p)).toBe('search');
    p = { ...p, messageThread: 'm1', chosenThread: 't1' };
    p = togglePanel(p, 'threadList');
    expect(p).toMatchObject({ threadList: true, search: false, messageThread: null, chosenThread: null, members: true });
    p = togglePanel(p, 'close');
    expect(shownPanel(p)).toBe('members');
    p = togglePanel(p, 'close');
    expect(shownPanel(p)).toBeNull();
  });

  it.each([
    [71, 0, true],
    [70, 0, false],
    [120, 59, true],
    [120, -60, false],
    [-120, 0, false],
  ])('a swipe of %i, %i closes: %s', (dx, dy, closes) => {
    expect(isCloseSwipe(dx, dy)).toBe(closes);
  });
});

describe('members', () => {
  const m = (user_id: string, fields: Partial<PanelMember> = {}): PanelMember => ({
    user_id,
    username: user_id,
    nickname: null,
    avatar: null,
    status: null,
    is_owner: false,
    activity_type: null,
    activity_name: null,
    custom_status: null,
    ...fields,
  });
  const list = [
    m('zoe', { status: 'online' }),
    m('al', { nickname: 'Albert', status: 'idle' }),
    m('bo', { status: 'invisible' }),
    m('cy'),
    m('di', { status: 'offline' }),
  ];

  it('splits by live status first, then the record, in the server order', () => {
    const { online, offline } = groupMembers(list, { di: 'dnd', zoe: 'offline' }, '');
    expect(online.map((r) => [r.member.user_id, r.status])).toEqual([
      ['al', 'idle'],
      ['di', 'dnd'],
    ]);
    expect(offline.map((r) => [r.member.user_id, r.status])).toEqual([
      ['zoe', 'offline'],
      ['bo', 'invisible'],
      ['cy', 'offline'],
    ]);
  });

  it('filters on the nickname when there is one, ignoring case', () => {
    const names = (f: string) => {
      const g = groupMembers(list, {}, f);
      return [...g.online, ...g.offline].map((r) => r.member.user_id);
    };
    expect(names('ALB')).toEqual(['al']);
    expect(names('al')).toEqual(['al']);
    expect(names('zz')).toEqual([]);
  });

  it('labels and activity lines', () => {
    expect(memberLabel({ member: m('al', { nickname: 'Albert', is_owner: true }), status: 'dnd' })).toBe('Albert — Ne pas déranger (propriétaire)');
    expect(memberLabel({ member: m('bo'), status: 'invisible' })).toBe('bo — Invisible');
    expect(memberActivity(m('x', { activity_type: 'listening', activity_name: 'Radio', custom_status: 'ici' }))).toBe('🎵 Radio');
    expect(memberActivity(m('x', { activity_type: 'competing', activity_name: 'Tournoi' }))).toBe('🏆 Tournoi');
    expect(memberActivity(m('x', { custom_status: 'en vacances' }))).toBe('en vacances');
    expect(memberActivity(m('x'))).toBeNull();
  });
});

describe('export', () => {
  const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi).toISOString();
  const msg = (fields: Record<string, unknown>) => decodeMessage({ id: '1', channel_id: 'c', author_id: 'u', author_username: 'alice', attachments: [], ...fields });

  it('writes the header, the messages in time order and their attachments', () => {
    const messages = [
      msg({
        id: '2',
        content: 'deuxième',
        created_at: at(2026, 3, 4, 14, 5),
        attachments: [
          { id: 'a', url: '/uploads/x.png', filename: 'photo.png' },
          { id: 'b', url: '/uploads/y.bin', filename: '' },
        ],
      }),
      msg({ id: '1', content: 'premier', created_at: at(2026, 3, 4, 9, 7), author_username: '' }),
      msg({ id: '3', content: null, created_at: at(2026, 3, 5, 0, 0), attachments: [{ id: 'c', url: '/uploads/z.pdf', filename: 'doc.pdf' }] }),
    ];
    const out = exportFile('général', messages, new Date(2026, 2, 6, 8, 3));
    expect(out?.name).toBe('lumenwick-général-2026-03-06.txt');
    expect(out?.count).toBe(3);
    expect(out?.text).toBe(
      [
        '# Conversation — #général',
        '# Exporté le 2026-03-06 08:03',
        '# 3 message(s)',
        '',
        '[2026-03-04 09:07] inconnu: premier',
        '[2026-03-04 14:05] alice: deuxième',
        '[2026-03-04 14:05] alice: [Pièce jointe: photo.png]',
        '[2026-03-04 14:05] alice: [Pièce jointe: /uploads/y.bin]',
        '[2026-03-05 00:00] alice: [Pièce jointe: doc.pdf]',
      ].join('\n'),
    );
  });

  it('answers nothing when no message is loaded', () => {
    expect(exportFile('général', [], new Date())).toBeNull();
  });
});
