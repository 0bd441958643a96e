import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { createRole, deleteOverwrite, deleteRole, putOverwrite, updateRole, type Overwrite, type RoleFields, type RoleRecord } from './api';

export function useCreateRole(serverId: string, onCreated: (role: RoleRecord) => void) {
  return useApiMutation({
    mutationFn: (name: string) => createRole(serverId, name),
    invalidates: () => [qk.roles(serverId)],
    onSuccess: (role) => onCreated(role),
  });
}

export function useUpdateRole(serverId: string) {
  return useApiMutation({
    mutationFn: ({ roleId, fields }: { roleId: string; fields: RoleFields }) => updateRole(serverId, roleId, fields),
    invalidates: () => [qk.roles(serverId)],
    success: 'Rôle sauvegardé',
  });
}

export function useDeleteRole(serverId: string, onDeleted: () => void) {
  return useApiMutation({
    mutationFn: (roleId: string) => deleteRole(serverId, roleId),
    invalidates: () => [qk.roles(serverId)],
    onSuccess: () => onDeleted(),
    success: 'Rôle supprimé',
  });
}

/** Adding a target is the same write as saving it, with empty sets and no toast. */
export function useAddOverwrite(channelId: string, onAdded: (overwrite: Overwrite) => void) {
  return useApiMutation({
    mutationFn: async (overwrite: Overwrite) => {
      await putOverwrite(channelId, overwrite);
      return overwrite;
    },
    invalidates: () => [qk.channelPermissions(channelId)],
    onSuccess: (overwrite) => onAdded(overwrite),
  });
}

export function useSaveOverwrite(channelId: string) {
  return useApiMutation({
    mutationFn: (overwrite: Overwrite) => putOverwrite(channelId, overwrite),
    invalidates: () => [qk.channelPermissions(channelId)],
    success: 'Permissions sauvegardées',
  });
}

export function useDeleteOverwrite(channelId: string, onDeleted: () => void) {
  return useApiMutation({
    mutationFn: (targetId: string) => deleteOverwrite(channelId, targetId),
    invalidates: () => [qk.channelPermissions(channelId)],
    onSuccess: () => onDeleted(),
    success: 'Override supprimé',
  });
}
