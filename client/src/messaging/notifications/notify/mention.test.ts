import { describe, expect, it } from 'vitest';
import { groupMention, mentionsName, serverMention, type ServerMessageText } from './mention.pure';
import { pathShowsChannel } from './viewing.pure';

const anna = { id: 'u1', username: 'anna' };
const msg = (content: string | null, extra: Partial<ServerMessageText> = {}): ServerMessageText => ({
  content,
  reply_to: null,
  reply_to_username: null,
  mention_everyone: false,
  ...extra,
});

describe('mentionsName', () => {
  it.each([
    ['@anna', true],
    ['salut @anna, ça va ?', true],
    ['on compte sur @anna', true],
    ['@anna.', true],
    ['(@anna)', true],
    ['@anna-b', true],
    ['@annabelle', false],
    ['@anna_b', false],
    ['@anna2', false],
    ['@Anna', false],
    ['anna', false],
    ['mail anna@example.org', false],
    // A longer name first, then the real mention further on.
    ['@annabelle et @anna', true],
    ['@annaé', true],
  ])('%j → %s', (text, expected) => {
    expect(mentionsName(text, 'anna')).toBe(expected);
  });

  it('matches a name with regular-expression characters literally', () => {
    expect(mentionsName('@a.b+c!', 'a.b+c')).toBe(true);
    expect(mentionsName('@aXb+c', 'a.b+c')).toBe(false);
  });

  it('never matches an empty name', () => {
    expect(mentionsName('@ tout le monde', '')).toBe(false);
    expect(mentionsName('@x', null)).toBe(false);
  });
});

describe('serverMention', () => {
  it.each([
    ['nothing', msg('bonjour'), null],
    ['no content', msg(null), null],
    ['direct', msg('hé @anna'), { direct: true, reply: false, broadcast: false }],
    ['a longer name', msg('hé @annabelle'), null],
    ['reply to me', msg('oui', { reply_to: 'm9', reply_to_username: 'anna' }), { direct: false, reply: true, broadcast: false }],
    ['reply to someone else', msg('oui', { reply_to: 'm9', reply_to_username: 'bob' }), null],
    ['reply name without a reply', msg('oui', { reply_to_username: 'anna' }), null],
    ['@everyone with the flag', msg('@everyone réunion', { mention_everyone: true }), { direct: false, reply: false, broadcast: true }],
    ['@here with the flag', msg('@here réunion', { mention_everyone: true }), { direct: false, reply: false, broadcast: true }],
    ['@everyone without the flag', msg('@everyone réunion'), null],
    ['@here without the flag', msg('@here réunion'), null],
    ['the flag without the word', msg('réunion', { mention_everyone: true }), null],
    ['direct and reply', msg('@anna oui', { reply_to: 'm9', reply_to_username: 'anna' }), { direct: true, reply: true, broadcast: false }],
  ])('%s', (_name, message, expected) => {
    expect(serverMention(message, anna)).toEqual(expected);
  });

  it('counts the nickname the user carries in the server', () => {
    expect(serverMention(msg('merci @Nana !'), { ...anna, nickname: 'Nana' })).toEqual({ direct: true, reply: false, broadcast: false });
    expect(serverMention(msg('merci @Nanard'), { ...anna, nickname: 'Nana' })).toBeNull();
    expect(serverMention(msg('merci @Nana'), anna)).toBeNull();
  });
});

describe('groupMention', () => {
  it.each([
    ['@anna', true],
    ['@everyone', true],
    ['@here', false],
    ['@annabelle', false],
    [null, false],
  ])('%j → %s', (content, expected) => {
    expect(groupMention(content, anna)).toBe(expected);
  });
});

describe('pathShowsChannel', () => {
  it.each([
    ['/servers/s1/channels/c1', 'c1', true],
    ['/servers/s1/channels/c1/threads/t1', 'c1', true],
    ['/servers/s1/channels/c12', 'c1', false],
    ['/servers/s1/channels/xc1', 'c1', false],
    ['/servers/c1', 'c1', false],
    ['/servers/s1/channels/', '', false],
    ['/dms/c1', 'c1', false],
  ])('%s shows %s: %s', (path, channelId, expected) => {
    expect(pathShowsChannel(path, channelId)).toBe(expected);
  });
});
