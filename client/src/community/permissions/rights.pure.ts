// What the signed-in member may do in a server, from its details. Sets reach bit 52, beyond the
// 32 bits of the bitwise operators, so they are combined as BigInt.
import { PERMISSIONS, type PermissionName } from '@/protocol/generated';

// The flags, their labels and their groups come from the protocol catalogue, shared with the server.
export { PERMISSIONS, PERMISSION_LIST, PERMISSION_GROUPS, ALL_PERMISSIONS } from '@/protocol/generated';
export type { PermissionName, PermissionInfo, PermissionGroup, PermissionGroupKey } from '@/protocol/generated';

export type PermissionKey = PermissionName;

export function flag(key: PermissionKey): bigint {
  return PERMISSIONS[key].value;
}

export function toSet(value: unknown): bigint {
  if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) return BigInt(value);
  if (typeof value === 'string' && /^\d+$/.test(value)) return BigInt(value);
  return 0n;
}

export function has(set: bigint, key: PermissionKey): boolean {
  return (set & flag(key)) !== 0n;
}

interface RoleLike {
  id: string | number;
  permissions?: unknown;
  is_everyone?: boolean;
}

export interface DetailLike {
  server?: { owner_id?: string | number | null };
  roles?: RoleLike[];
  my_role_ids?: (string | number)[];
}

export interface Rights {
  memberSet: bigint;
  administrator: boolean;
  canManageMessages: boolean;
  canPost: boolean;
  canManageChannels: boolean;
  isOwnerOrAdmin: boolean;
  isOwner: boolean;
}

export function computeRights(detail: DetailLike | undefined, userId: string | null | undefined): Rights {
  const roles = detail?.roles ?? [];
  const mine = new Set((detail?.my_role_ids ?? []).map(String));
  let memberSet = 0n;
  for (const r of roles) if (r.is_everyone || mine.has(String(r.id))) memberSet |= toSet(r.permissions);
  const isOwner = !!userId && detail?.server?.owner_id != null && String(detail.server.owner_id) === userId;
  const administrator = isOwner || has(memberSet, 'ADMINISTRATOR');
  // The sidebar's own test: the everyone role counts only when it is listed among the member's roles.
  const listed = roles.filter((r) => mine.has(String(r.id)));
  const isOwnerOrAdmin = isOwner || listed.some((r) => has(toSet(r.permissions), 'ADMINISTRATOR') || has(toSet(r.permissions), 'MANAGE_CHANNELS'));
  return {
    memberSet,
    administrator,
    canManageMessages: administrator || has(memberSet, 'MANAGE_MESSAGES'),
    canPost: administrator || has(memberSet, 'MANAGE_MESSAGES'),
    canManageChannels: administrator || has(memberSet, 'MANAGE_CHANNELS'),
    isOwnerOrAdmin,
    isOwner,
  };
}
