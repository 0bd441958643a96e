import { queryOptions } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { fetchOverwrites, fetchRoleMembers, fetchRoles } from './api';

export const rolesQuery = (serverId: string) => queryOptions({ queryKey: qk.roles(serverId), queryFn: () => fetchRoles(serverId) });

// Under the roles key, so that every role event refreshes the open members tab too.
export const roleMembersQuery = (serverId: string, roleId: string) =>
  queryOptions({ queryKey: [...qk.roles(serverId), roleId, 'members'], queryFn: () => fetchRoleMembers(serverId, roleId) });

export const overwritesQuery = (channelId: string) => queryOptions({ queryKey: qk.channelPermissions(channelId), queryFn: () => fetchOverwrites(channelId) });
