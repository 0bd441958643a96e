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
    [
      'owner of a server with only the everyone role',
      { server: { owner_id: 'u1' }, roles: [{ id: 'e', is_everyone: true, permissions: bit(20) }], my_role_ids: [] },
      'u1',
      { administrator: true, canPost: true, canManageMessages: true, canManageChannels: true },
    ],
    [
      'sending messages only does not publish announcements',
      { server: { owner_id: 'x' }, roles: [{ id: 'e', is_everyone: true, permissions: bit(20) + bit(18) }], my_role_ids: [] },
      'u1',
      { administrator: false, canPost: false, canManageMessages: false },
    ],
    [
      'a moderator publishes announcements',
      {
        server: { owner_id: 'x' },
        roles: [
          { id: 'e', is_everyone: true, permissions: 0 },
          { id: 'm', permissions: bit(22) },
        ],
        my_role_ids: ['m'],
      },
      'u1',
      { canPost: true, canManageMessages: true, administrator: false },
    ],
    [
      'an announcer (bit 51, above 32 bits) publishes without moderating',
      {
        server: { owner_id: 'x' },
        roles: [
          { id: 'e', is_everyone: true, permissions: 0 },
          { id: 'n', permissions: bit(51) },
        ],
        my_role_ids: ['n'],
      },
      'u1',
      { canPost: true, canManageMessages: false, administrator: false },
    ],
    [
      'a role the member does not hold grants nothing',
      {
        server: { owner_id: 'x' },
        roles: [
          { id: 'e', is_everyone: true, permissions: 0 },
          { id: 'a', permissions: bit(0) + bit(51) },
        ],
        my_role_ids: ['z'],
      },
      'u1',
      { administrator: false, canPost: false, isOwnerOrAdmin: false },
    ],
    [
      'the everyone role listed among the roles counts for the sidebar',
      { server: { owner_id: 'x' }, roles: [{ id: 'e', is_everyone: true, permissions: bit(19) }], my_role_ids: ['e'] },
      'u1',
      { isOwnerOrAdmin: true, canManageChannels: true },
    ],
  ])('%s', (_n, detail, user, expected) => {
    expect(computeRights(detail, user)).toMatchObject(expected);
  });
});
