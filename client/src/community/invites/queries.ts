import { queryOptions } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { fetchInvite } from './api';

/** Not retried: an unknown code stays unknown. */
export const inviteQuery = (code: string) => queryOptions({ queryKey: qk.invite(code), queryFn: () => fetchInvite(code), retry: false });
