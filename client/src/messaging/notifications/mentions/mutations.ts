import { useMutation, useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { qk } from '@/foundation/query/keys';
import { useNotificationStores } from '../stores';
import { markChannelRead, markEverythingRead } from './api';
import { channelsOf } from './mentions.pure';

// Read markers fail silently: the next fetch of the counts and mentions says what the server kept.

/** The channel of a chosen mention is read; the list follows once the server has it. */
export function useMarkMentionRead() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: markChannelRead,
    onSuccess: () => queryClient.invalidateQueries({ queryKey: qk.userMentions() }),
  });
}

/**
 * Everything read, here at once and then on the server. The request is awaited before the list is
 * fetched again, or the list could come back from before the server cleared it.
 */
export function useMarkAllRead() {
  const queryClient = useQueryClient();
  const { unread } = useNotificationStores();
  return useMutation({
    mutationFn: async () => {
      unread.getState().clear();
      await markEverythingRead().catch(() => {});
    },
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: qk.userMentions() });
      toast.success('Tout marqué comme lu');
    },
  });
}

/** Every channel the list names is read; the counts of those the server accepted go too. */
export function useMarkListedRead() {
  const queryClient = useQueryClient();
  const { unread } = useNotificationStores();
  return useMutation({
    mutationFn: async (entries: readonly { channel_id: string; server_id: string }[]) => {
      const channels = channelsOf(entries);
      const results = await Promise.allSettled(channels.map((c) => markChannelRead(c.channelId)));
      channels.forEach((c, i) => results[i]!.status === 'fulfilled' && unread.getState().reset(c.channelId, c.serverId));
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: qk.userMentions() }),
  });
}
