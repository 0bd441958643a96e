import { useApiMutation } from '@/foundation/query/useApiMutation';
import { cancelScheduled, scheduleMessage } from './api';
import { scheduledKey } from './queries';

export function useScheduleMessage(serverId: string, channelId: string, onScheduled: () => void) {
  return useApiMutation({
    mutationFn: ({ content, sendAt }: { content: string; sendAt: string }) => scheduleMessage(serverId, channelId, content, sendAt),
    invalidates: () => [scheduledKey(serverId, channelId)],
    onSuccess: onScheduled,
    success: 'Message programmé',
    failure: { serverOr: 'Erreur' },
  });
}

export function useCancelScheduled(serverId: string, channelId: string) {
  return useApiMutation({
    mutationFn: (scheduledId: string) => cancelScheduled(scheduledId),
    invalidates: () => [scheduledKey(serverId, channelId)],
    success: 'Message annulé',
    failure: { text: "Impossible d'annuler" },
  });
}
