import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { updateServer } from './api';

export function useUpdateServer(serverId: string) {
  return useApiMutation({
    mutationFn: (fields: { name: string; description: string | null }) => updateServer(serverId, fields),
    invalidates: () => [qk.server(serverId), qk.servers()],
    success: 'Serveur mis à jour',
  });
}
