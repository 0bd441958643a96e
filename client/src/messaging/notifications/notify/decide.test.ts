import { describe, expect, it } from 'vitest';
import {
  cut,
  decideDirectMessage,
  decideGroupMessage,
  decideIncomingCall,
  decideServerMessage,
  decideVoicePresence,
  type ConversationMessageFacts,
  type Outcome,
  type ServerMessageFacts,
  type Situation,
} from './decide.pure';

const me = { id: 'me', username: 'anna' };

const serverMessage = (fields: Partial<ServerMessageFacts> = {}): ServerMessageFacts => ({
  id: 'm1',
  serverId: 's1',
  channelId: 'c1',
  authorId: 'bob',
  authorUsername: 'bob',
  content: 'salut @anna',
  reply_to: null,
  reply_to_username: null,
  mention_everyone: false,
  channelMuted: false,
  serverMuted: false,
  ...fields,
});

const conversationMessage = (fields: Partial<ConversationMessageFacts> = {}): ConversationMessageFacts => ({
  id: 'd1',
  senderId: 'bob',
  senderUsername: 'bob',
  content: 'coucou',
  muted: false,
  ...fields,
});

const away: Situation = { focused: false, path: '/friends', focusMode: false, permitted: true };
const here: Situation = { ...away, focused: true };

/** The sound and the one way the user is shown the event. */
function shape(o: Outcome): string {
  const shown = o.toast ? 'toast' : o.notification ? 'notification' : o.queue ? 'queue' : 'nothing';
  return `${o.sound ?? 'silent'} ${shown}${o.invalidateMentions ? ' +mentions' : ''}`;
}

describe('decision table', () => {
  const MENTION = 'salut @anna';
  const PLAIN = 'salut tout le monde';
  it.each([
    // Server messages.
    ['server: mention, away, permitted', 'server', MENTION, away, {}, 'mention notification +mentions'],
    ['server: mention, away, not permitted', 'server', MENTION, { ...away, permitted: false }, {}, 'mention queue +mentions'],
    ['server: mention, focused elsewhere', 'server', MENTION, here, {}, 'mention toast +mentions'],
    ['server: mention, focused on the channel', 'server', MENTION, { ...here, path: '/servers/s1/channels/c1' }, {}, 'mention nothing +mentions'],
    ['server: mention, focused on a channel whose id contains it', 'server', MENTION, { ...here, path: '/servers/s1/channels/c12' }, {}, 'mention toast +mentions'],
    [
      'server: mention, focused on the channel, not permitted',
      'server',
      MENTION,
      { ...here, path: '/servers/s1/channels/c1', permitted: false },
      {},
      'mention nothing +mentions',
    ],
    ['server: mention, away on the channel', 'server', MENTION, { ...away, path: '/servers/s1/channels/c1' }, {}, 'mention notification +mentions'],
    ['server: plain, away', 'server', PLAIN, away, {}, 'message nothing'],
    ['server: plain, focused', 'server', PLAIN, here, {}, 'silent nothing'],
    ['server: mention, focus mode', 'server', MENTION, { ...away, focusMode: true }, {}, 'silent nothing'],
    ['server: plain, focus mode', 'server', PLAIN, { ...away, focusMode: true }, {}, 'silent nothing'],
    ['server: mention, channel muted', 'server', MENTION, away, { channelMuted: true }, 'silent nothing'],
    ['server: mention, server muted', 'server', MENTION, here, { serverMuted: true }, 'silent nothing'],
    ['server: my own mention', 'server', MENTION, away, { authorId: 'me' }, 'silent nothing'],
    ['server: mention without a server id, away, not permitted', 'server', MENTION, { ...away, permitted: false }, { serverId: '' }, 'mention nothing +mentions'],
    // Direct messages.
    ['direct: away, permitted', 'direct', PLAIN, away, {}, 'message notification'],
    ['direct: away, not permitted', 'direct', PLAIN, { ...away, permitted: false }, {}, 'message queue'],
    ['direct: focused elsewhere', 'direct', PLAIN, here, {}, 'message toast'],
    ['direct: focused on it', 'direct', PLAIN, { ...here, path: '/dms/d1' }, {}, 'silent nothing'],
    ['direct: away on it', 'direct', PLAIN, { ...away, path: '/dms/d1' }, {}, 'message notification'],
    ['direct: focus mode keeps the toast, silently', 'direct', PLAIN, { ...here, focusMode: true }, {}, 'silent toast'],
    ['direct: focus mode keeps the notification, silently', 'direct', PLAIN, { ...away, focusMode: true }, {}, 'silent notification'],
    ['direct: muted', 'direct', PLAIN, here, { muted: true }, 'silent nothing'],
    ['direct: my own', 'direct', PLAIN, away, { senderId: 'me' }, 'silent nothing'],
    // Group messages.
    ['group: plain, away, permitted', 'group', PLAIN, away, {}, 'message notification'],
    ['group: plain, away, not permitted', 'group', PLAIN, { ...away, permitted: false }, {}, 'message queue'],
    ['group: mention, focused', 'group', MENTION, here, {}, 'mention toast'],
    ['group: @here is no mention', 'group', '@here on part ?', here, {}, 'message toast'],
    ['group: @everyone is', 'group', '@everyone on part ?', away, {}, 'mention notification'],
    ['group: focused on it', 'group', MENTION, { ...here, path: '/dms/groups/d1' }, {}, 'silent nothing'],
    ['group: mention, focus mode', 'group', MENTION, { ...here, focusMode: true }, {}, 'silent toast'],
    ['group: muted', 'group', MENTION, away, { muted: true }, 'silent nothing'],
  ] as [string, 'server' | 'direct' | 'group', string, Situation, Record<string, unknown>, string][])('%s', (_name, kind, content, s, fields, expected) => {
    const outcome =
      kind === 'server'
        ? decideServerMessage(serverMessage({ content, ...fields }), me, s)
        : (kind === 'direct' ? decideDirectMessage : decideGroupMessage)(conversationMessage({ content, ...fields }), me, s);
    expect(shape(outcome)).toBe(expected);
  });
});

describe('server mention texts', () => {
  it('toasts the author and the stripped text, clickable to the message', () => {
    const o = decideServerMessage(serverMessage({ content: '**@anna** regarde `ça`' }), me, here);
    expect(o.toast).toEqual({ text: '🔔 bob: @anna regarde ça', duration: 5000, route: '/servers/s1/channels/c1?highlight=m1' });
  });

  it('marks a reply without a direct mention with ↩️', () => {
    const reply = { content: 'oui', reply_to: 'm0', reply_to_username: 'anna' };
    expect(decideServerMessage(serverMessage(reply), me, here).toast?.text).toBe('↩️ bob: oui');
    expect(decideServerMessage(serverMessage({ ...reply, content: '@anna oui' }), me, here).toast?.text).toBe('🔔 bob: @anna oui');
  });

  it('names someone when the author is unknown, and cuts each text to its length', () => {
    const long = `@anna ${'x'.repeat(200)}`;
    const m = serverMessage({ content: long, authorUsername: '' });
    expect(decideServerMessage(m, me, here).toast?.text).toBe(`🔔 Quelqu'un: ${long.slice(0, 60)}`);
    expect(decideServerMessage(m, me, away).notification).toEqual({ title: "Quelqu'un", body: long.slice(0, 80), route: '/servers/s1/channels/c1?highlight=m1' });
    expect(decideServerMessage(m, me, { ...away, permitted: false }).queue).toEqual({
      title: 'Mention',
      body: `🔔 ${long.slice(0, 60)}`,
      route: '/servers/s1/channels/c1?highlight=m1',
    });
  });

  it('counts a nickname mention and a flagged @everyone', () => {
    expect(decideServerMessage(serverMessage({ content: 'merci @Nana' }), { ...me, nickname: 'Nana' }, here).sound).toBe('mention');
    expect(decideServerMessage(serverMessage({ content: '@everyone', mention_everyone: true }), me, here).sound).toBe('mention');
    expect(decideServerMessage(serverMessage({ content: '@everyone' }), me, away).sound).toBe('message');
  });
});

describe('direct and group texts', () => {
  it('shows a direct message raw in the toast and stripped in the notification', () => {
    const m = conversationMessage({ content: '**vite**' });
    expect(decideDirectMessage(m, me, here).toast).toEqual({ text: 'bob: **vite**', duration: 4000, route: '/dms/d1' });
    expect(decideDirectMessage(m, me, away).notification).toEqual({ title: 'bob', body: 'vite', route: '/dms/d1' });
  });

  it('stands in for a missing sender and for an attachment without text', () => {
    const m = conversationMessage({ content: null, senderUsername: '' });
    expect(decideDirectMessage(m, me, here).toast?.text).toBe('Message privé: 📎 Pièce jointe');
    expect(decideDirectMessage(m, me, { ...away, permitted: false }).queue).toEqual({ title: 'Message privé', body: '📎 Pièce jointe', route: '/dms/d1' });
    expect(decideGroupMessage(m, me, away).notification).toEqual({ title: 'Groupe', body: '📎 Pièce jointe', route: '/dms/groups/d1' });
  });

  it('cuts a queued direct message to 60 and its notification to 100', () => {
    const long = 'y'.repeat(150);
    expect(decideDirectMessage(conversationMessage({ content: long }), me, away).notification?.body).toBe(long.slice(0, 100));
    expect(decideDirectMessage(conversationMessage({ content: long }), me, { ...away, permitted: false }).queue?.body).toBe(long.slice(0, 60));
  });

  it('keeps a group mention on screen longer, unless focus mode takes the mention away', () => {
    expect(decideGroupMessage(conversationMessage({ content: '@anna' }), me, here).toast).toEqual({ text: 'bob: @anna', duration: 7000, route: '/dms/groups/d1' });
    expect(decideGroupMessage(conversationMessage({ content: '@anna' }), me, { ...here, focusMode: true }).toast?.duration).toBe(4000);
    expect(decideGroupMessage(conversationMessage({ content: 'salut' }), me, here).toast?.duration).toBe(4000);
  });
});

describe('voice and calls', () => {
  it.each([
    ['joined', false, 'join'],
    ['left', false, 'leave'],
    ['joined', true, null],
    ['left', true, null],
  ] as const)('%s with focus mode %s plays %s', (kind, focusMode, sound) => {
    expect(decideVoicePresence(kind, { focusMode }).sound).toBe(sound);
  });

  it('rings even in focus mode and notifies only an unfocused, permitted window', () => {
    const call = { dmId: 'd1', callerName: 'bob', video: true };
    expect(decideIncomingCall(call, { ...away, focusMode: true })).toMatchObject({
      sound: 'ring',
      notification: { title: '📹 Appel vidéo entrant', body: "bob t'appelle", route: '/dms/d1' },
    });
    expect(decideIncomingCall({ ...call, video: false, callerName: '' }, away).notification).toMatchObject({
      title: '📞 Appel vocal entrant',
      body: "Utilisateur t'appelle",
    });
    expect(decideIncomingCall(call, here)).toMatchObject({ sound: 'ring', notification: null });
    expect(decideIncomingCall(call, { ...away, permitted: false })).toMatchObject({ sound: 'ring', notification: null, queue: null });
  });
});

describe('cut', () => {
  it('never splits an emoji', () => {
    expect(cut('ab😀cd', 3)).toBe('ab😀');
    expect(cut('abc', 5)).toBe('abc');
  });
});
