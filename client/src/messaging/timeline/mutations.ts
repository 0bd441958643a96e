// The row's writes; what they change comes back through the gateway, never optimistically.
import { useMutation } from '@tanstack/react-query';
import { toast } from 'sonner';
import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { setPinned, setReaction } from './api';

export interface ReactionChange {
  messageId: string;
  emoji: string;
  on: boolean;
}

/** Adding fails silently (the chip simply does not appear); removing says so. */
export function useReaction(serverId: string, channelId: string) {
  return useMutation({
    mutationFn: ({ messageId, emoji, on }: ReactionChange) => setReaction(serverId, channelId, messageId, emoji, on),
    onError: (_error, { on }) => {
      if (!on) toast.error('Impossible de retirer la réaction');
    },
  });
}

export function usePin(serverId: string, channelId: string) {
  return useApiMutation<void, { messageId: string; pinned: boolean }>({
    mutationFn: ({ messageId, pinned }) => setPinned(serverId, channelId, messageId, pinned),
    invalidates: () => [qk.pinned(channelId)],
    success: (_data, { pinned }) => (pinned ? 'Message épinglé' : 'Message désépinglé'),
    failure: ({ pinned }) => ({ serverOr: pinned ? 'Épinglage impossible' : 'Désépinglage impossible' }),
  });
}
