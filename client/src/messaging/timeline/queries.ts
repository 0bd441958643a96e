import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchChannelMessages } from './api';

export const channelMessagesQuery = (serverId: string, channelId: string, highlight: string | null = null) =>
  queryOptions({
    queryKey: qk.messages(serverId, channelId, highlight),
    queryFn: () => fetchChannelMessages(serverId, channelId),
    ...freshness(qk.messages(serverId, channelId, highlight)),
  });
