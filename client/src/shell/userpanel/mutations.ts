import { useFoundationStores } from '@/foundation/stores';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import type { PresenceStatus } from '@/foundation/records';
import { setCustomStatus, setMyStatus, type CustomStatus } from './api';

export function useSetStatus() {
  const { auth } = useFoundationStores();
  return useApiMutation({
    mutationFn: setMyStatus,
    onSuccess: (_data, status: PresenceStatus) => auth.getState().updateMe({ status }),
    failure: { text: 'Impossible de changer le statut' },
  });
}

export function useSetCustomStatus() {
  const { auth } = useFoundationStores();
  return useApiMutation({
    mutationFn: setCustomStatus,
    onSuccess: (_data, fields: CustomStatus) => auth.getState().updateMe(fields),
    success: 'Statut mis à jour',
    failure: { text: 'Erreur lors de la mise à jour' },
  });
}
