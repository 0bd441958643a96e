import { describe, expect, it } from 'vitest';
import { computeRights, has, toSet } from './rights.pure';

const bit = (n: number) => 2 ** n;

describe('rights', () => {
  it('keeps flags above bit 31', () => {
    const set = toSet(bit(52) + bit(37) + bit(22));
    expect((set >> 52n) & 1n).toBe(1n);
    expect(has(set, 'MANAGE_MESSAGES')).toBe(true);
    expect(has(set, 'MANAGE_CHANNELS')).toBe(false);
  });

  it.each([
    [
      'owner',
      { server: { owner_id: 'u1' }, roles: [{ id: 'e', is_everyone: true, permissions: 0 }], my_role_ids: [] },
      'u1',
      { isOwnerOrAdmin: true, canManageChannels: true, isOwner: true },
    ],
    [
      'plain member',
      { server: { owner_id: 'x' }, roles: [{ id: 'e', is_everyone: true, permissions: bit(18) }], my_role_ids: [] },
      'u1',
      { isOwnerOrAdmin: false, canManageChannels: false, isOwner: false },
    ],
    [
      'everyone may manage channels, but is not listed',
      { server: { owner_id: 'x' }, roles: [{ id: 'e', is_everyone: true, permissions: bit(19) }], my_role_ids: [] },
      'u1',
      { isOwnerOrAdmin: false, canManageChannels: true },
    ],
    [
      'a moderator role with MANAGE_CHANNELS',
      {
        server: { owner_id: 'x' },
        roles: [
          { id: 'e', is_everyone: true, permissions: 0 },
          { id: 7, permissions: bit(19) },
        ],
        my_role_ids: ['7'],
      },
      'u1',
      { isOwnerOrAdmin: true, canManageChannels: true },
    ],
    [
      'administrator role',
      { server: { owner_id: 'x' }, roles: [{ id: 'a', permissions: bit(0) }], my_role_ids: ['a'] },
      'u1',
      { isOwnerOrAdmin: true, canManageMessages: true, canPost: true },
    ],
  ])('%s', (_n, detail, user, expected) => {
    expect(computeRights(detail, user)).toMatchObject(expected);
  });
});
