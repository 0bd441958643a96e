import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchMentions } from './api';

/** Recent mentions of the signed-in user, refreshed every 30 s while shown. */
export const mentionsQuery = (enabled = true) => queryOptions({ queryKey: qk.userMentions(), queryFn: fetchMentions, ...freshness(qk.userMentions()), enabled });
