// The server calls of roles and channel permission overwrites. Flag sets are BigInt inside the
// client and JSON numbers on the wire.
import { asObject, count, flag as bool, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import { toJson, toSet, type PermissionSet } from './permissionSet.pure';

export interface RoleRecord {
  id: string;
  name: string;
  /** 0xRRGGBB; 0 means no colour. */
  color: number;
  permissions: PermissionSet;
  position: number;
  hoisted: boolean;
  mentionable: boolean;
  is_everyone: boolean;
}

export interface RoleFields {
  name?: string;
  color: number;
  permissions: PermissionSet;
  hoisted: boolean;
  mentionable: boolean;
}

export interface RoleMember {
  id: string;
  username: string;
  nick: string | null;
  discriminator: string;
  avatar: string | null;
}

export type TargetType = 'role' | 'member';

export interface Overwrite {
  target_id: string;
  target_type: TargetType;
  allow: PermissionSet;
  deny: PermissionSet;
}

function decodeRole(raw: Record<string, unknown>): RoleRecord {
  return {
    id: id(raw.id),
    name: text(raw.name),
    color: count(raw.color),
    permissions: toSet(raw.permissions),
    position: count(raw.position),
    hoisted: bool(raw.hoisted),
    mentionable: bool(raw.mentionable),
    is_everyone: bool(raw.is_everyone),
  };
}

function decodeOverwrite(raw: Record<string, unknown>): Overwrite {
  return {
    target_id: id(raw.target_id),
    target_type: raw.target_type === 'member' ? 'member' : 'role',
    allow: toSet(raw.allow),
    deny: toSet(raw.deny),
  };
}

const rolesPath = (serverId: string) => `/servers/${serverId}/roles`;

export async function fetchRoles(serverId: string): Promise<RoleRecord[]> {
  return list((await ApiClient.get<unknown>(rolesPath(serverId))).data, decodeRole);
}

export async function createRole(serverId: string, name: string): Promise<RoleRecord> {
  return decodeRole(asObject((await ApiClient.post<unknown>(rolesPath(serverId), { name })).data));
}

export async function updateRole(serverId: string, roleId: string, fields: RoleFields): Promise<void> {
  await ApiClient.patch(`${rolesPath(serverId)}/${roleId}`, { ...fields, permissions: toJson(fields.permissions) });
}

export async function deleteRole(serverId: string, roleId: string): Promise<void> {
  await ApiClient.delete(`${rolesPath(serverId)}/${roleId}`);
}

export async function fetchRoleMembers(serverId: string, roleId: string): Promise<RoleMember[]> {
  const { data } = await ApiClient.get<unknown>(`${rolesPath(serverId)}/${roleId}/members`);
  return list(data, (raw) => ({
    id: id(raw.id),
    username: text(raw.username),
    nick: textOrNull(raw.nick) || null,
    discriminator: raw.discriminator == null ? '' : String(raw.discriminator),
    avatar: textOrNull(raw.avatar),
  }));
}

const overwritesPath = (channelId: string) => `/channels/${channelId}/permissions`;

export async function fetchOverwrites(channelId: string): Promise<Overwrite[]> {
  return list((await ApiClient.get<unknown>(overwritesPath(channelId))).data, decodeOverwrite);
}

export async function putOverwrite(channelId: string, overwrite: Overwrite): Promise<void> {
  await ApiClient.put(`${overwritesPath(channelId)}/${overwrite.target_id}`, {
    target_type: overwrite.target_type,
    allow: toJson(overwrite.allow),
    deny: toJson(overwrite.deny),
  });
}

export async function deleteOverwrite(channelId: string, targetId: string): Promise<void> {
  await ApiClient.delete(`${overwritesPath(channelId)}/${targetId}`);
}
