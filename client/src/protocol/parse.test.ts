import { describe, expect, it } from 'vitest';
import { parseServerMessage } from './parse.pure';

describe('parseServerMessage', () => {
  it.each([
    ['not an object', 'MESSAGE_DELETE'],
    ['an array', [{ type: 'MESSAGE_DELETE' }]],
    ['no type', { channel_id: '1', message_id: '2' }],
    ['an unknown type', { type: 'MESSAGE_DELETED', channel_id: '1', message_id: '2' }],
    ['a client-to-server type', { type: 'HEARTBEAT' }],
    ['a type inherited from Object', { type: 'toString' }],
    ['a required member missing', { type: 'MESSAGE_DELETE', channel_id: '1' }],
    ['a required member undefined', { type: 'MESSAGE_DELETE', channel_id: '1', message_id: undefined }],
    ['null where null is not allowed', { type: 'MESSAGE_DELETE', channel_id: null, message_id: '2' }],
    ['an id that is a fraction', { type: 'MESSAGE_DELETE', channel_id: 1.5, message_id: '2' }],
    ['a boolean given as text', { type: 'MESSAGE_PIN_UPDATE', channel_id: '1', message_id: '2', pinned: 'true' }],
    ['a count that is not whole', { type: 'CHANNEL_PURGE', channel_id: '1', deleted: 2.5 }],
    ['a value outside the listed ones', { type: 'VOICE_JOIN_ERROR', reason: 'banned' }],
    ['an optional member of the wrong type', { type: 'TYPING_START', channel_id: '1', user_id: '2', username: 7 }],
    ['a nested required member missing', { type: 'USER_UPDATE', user: { id: '1' } }],
    ['a bad array element', { type: 'VOICE_EXISTING_PEERS', channel_id: '1', peers: [{ user_id: '2' }, { muted: true }] }],
    ['an object where an array goes', { type: 'VOICE_EXISTING_PEERS', channel_id: '1', peers: {} }],
  ])('refuses %s', (_label, frame) => {
    expect(parseServerMessage(frame)).toBeNull();
  });

  it.each([
    ['every member right', { type: 'MESSAGE_DELETE', channel_id: '1', message_id: '2' }, { channel_id: '1', message_id: '2' }],
    ['ids sent as numbers, as text', { type: 'MESSAGE_DELETE', channel_id: 10, message_id: 9007199254740991 }, { channel_id: '10', message_id: '9007199254740991' }],
    ['optional members absent', { type: 'TYPING_START', channel_id: '1', user_id: '2' }, { channel_id: '1', user_id: '2' }],
    ['null where null is allowed', { type: 'PRESENCE_UPDATE', user_id: '3', custom_status: null }, { custom_status: null }],
    ['a value of the listed ones', { type: 'VOICE_JOIN_ERROR', reason: 'channel_full', current: 5, limit: 5 }, { reason: 'channel_full', current: 5 }],
    ['members it does not list, kept', { type: 'CHANNEL_UPDATE', server_id: '4', channel: { id: '5' } }, { channel: { id: '5' } }],
    ['an empty member of any type', { type: 'VOICE_SIGNAL', from: '6', payload: { type: 'ice', data: null } }, { payload: { type: 'ice', data: null } }],
    ['nested ids, as text', { type: 'VOICE_EXISTING_PEERS', channel_id: 1, peers: [{ user_id: 2, muted: true }] }, { channel_id: '1', peers: [{ user_id: '2', muted: true }] }],
  ])('accepts %s', (_label, frame, expected) => {
    expect(parseServerMessage(frame)).toMatchObject(expected);
  });

  it('leaves the frame it was given unchanged', () => {
    const frame = { type: 'MESSAGE_DELETE', channel_id: 1, message_id: 2 };
    parseServerMessage(frame);
    expect(frame.channel_id).toBe(1);
  });

  it('hands a message whose type narrows its members', () => {
    const parsed = parseServerMessage(JSON.parse('{"type":"MEMBER_TIMEOUT","user_id":7,"server_id":"8"}'));
    if (parsed?.type !== 'MEMBER_TIMEOUT') throw new Error('expected MEMBER_TIMEOUT');
    const userId: string = parsed.user_id;
    expect(userId).toBe('7');
  });
});
