import { useApiMutation } from '@/foundation/query/useApiMutation';
import { unsaveMessage } from './api';
import { SAVED_KEY } from './queries';

export function useUnsaveMessage() {
  return useApiMutation<void, string>({
    mutationFn: unsaveMessage,
    invalidates: () => [SAVED_KEY],
    success: 'Message retiré des sauvegardés',
    failure: { serverOr: 'Erreur lors de la suppression' },
  });
}
