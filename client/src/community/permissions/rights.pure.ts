// What the signed-in member may do in a server, from its details.
import { has, toSet, union, type PermissionSet } from './permissionSet.pure';

// The flags, their labels and their groups come from the protocol catalogue, shared with the server.
export { PERMISSIONS, PERMISSION_LIST, PERMISSION_GROUPS, ALL_PERMISSIONS } from '@/protocol/generated';
export type { PermissionName, PermissionInfo, PermissionGroup, PermissionGroupKey } from '@/protocol/generated';
export { flag, has, toSet } from './permissionSet.pure';
export type { PermissionKey, PermissionSet } from './permissionSet.pure';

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
  memberSet: PermissionSet;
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
  const memberSet = union(...roles.filter((r) => r.is_everyone || mine.has(String(r.id))).map((r) => toSet(r.permissions)));
  const isOwner = !!userId && detail?.server?.owner_id != null && String(detail.server.owner_id) === userId;
  const administrator = isOwner || has(memberSet, 'ADMINISTRATOR');
  // The sidebar's own test: the everyone role counts only when it is listed among the member's roles.
  const listed = roles.filter((r) => mine.has(String(r.id)));
  const isOwnerOrAdmin = isOwner || listed.some((r) => has(toSet(r.permissions), 'ADMINISTRATOR') || has(toSet(r.permissions), 'MANAGE_CHANNELS'));
  return {
    memberSet,
    administrator,
    canManageMessages: administrator || has(memberSet, 'MANAGE_MESSAGES'),
    // Announcements: what the server lets through, so nothing is offered that it would refuse.
    canPost: administrator || has(memberSet, 'MANAGE_MESSAGES') || has(memberSet, 'SEND_ANNOUNCEMENTS'),
    canManageChannels: administrator || has(memberSet, 'MANAGE_CHANNELS'),
    isOwnerOrAdmin,
    isOwner,
  };
}
