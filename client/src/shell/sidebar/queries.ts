import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchForumTags } from './api';

/** A forum's tags as the server holds them; a failed read leaves the list as it is. */
export const forumTagsQuery = (channelId: string, enabled: boolean) =>
  queryOptions({ queryKey: qk.channelTags(channelId), queryFn: () => fetchForumTags(channelId), ...freshness(qk.channelTags(channelId)), enabled });
