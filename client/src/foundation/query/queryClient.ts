import { QueryClient } from '@tanstack/react-query';
import { DEFAULT_STALE_MS } from './keys';

/** The page's server-state cache: one retry after a failure, 30 s freshness unless a query says otherwise. */
export function createQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: 1, staleTime: DEFAULT_STALE_MS } } });
}
