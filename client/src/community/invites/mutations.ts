import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { createInvite, joinByInvite } from './api';

/** Joins the invitation's server; `previewName` greets when the answer names none. */
export function useJoinByInvite(code: string) {
  return useApiMutation({
    mutationFn: (_previewName: string) => joinByInvite(code),
    invalidates: () => [qk.servers()],
    success: (joined, previewName) => `Bienvenue sur ${joined.name ?? previewName} !`,
  });
}

export function useCreateInvite(serverId: string) {
  return useApiMutation({
    mutationFn: (options: { maxAge: number; maxUses: number }) => createInvite(serverId, options),
  });
}
