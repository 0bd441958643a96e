import { describe, expect, it } from 'vitest';
import { conversationMuted, ownNickname } from './cached.pure';

describe('data read from other screens', () => {
  it.each([
    [[{ user_id: 'u1', username: 'anna', nickname: 'Nana' }], 'u1', 'Nana'],
    [[{ user_id: 1, username: 'anna', nickname: 'Nana' }], '1', 'Nana'],
    [[{ user_id: 'u2', nickname: 'Autre' }], 'u1', null],
    [[{ user_id: 'u1', nickname: '' }], 'u1', null],
    [[{ user_id: 'u1', nickname: 'Nana' }], null, null],
    [undefined, 'u1', null],
    [{ not: 'a list' }, 'u1', null],
  ])('nickname in %j for %s → %s', (members, self, expected) => {
    expect(ownNickname(members, self)).toBe(expected);
  });

  it.each([
    [[{ id: 'd1', is_muted: true }], 'd1', true],
    [[{ id: 'd1', is_muted: false }], 'd1', false],
    [[{ id: 'd12', is_muted: true }], 'd1', false],
    [[{ id: 7, is_muted: true }], '7', true],
    [[{ id: 'd1', is_muted: 'yes' }], 'd1', false],
    [undefined, 'd1', false],
  ])('mute in %j for %s → %s', (list, id, expected) => {
    expect(conversationMuted(list, id)).toBe(expected);
  });
});
