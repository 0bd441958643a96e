import { queryOptions, type QueryClient } from '@tanstack/react-query';
import { freshness, qk } from '../query/keys';
import { fetchCategories, fetchServer, fetchServers } from './api';

export const serversQuery = () => queryOptions({ queryKey: qk.servers(), queryFn: fetchServers, ...freshness(qk.servers()) });

/** An empty id (no server in the address) asks nothing. */
export const serverQuery = (serverId: string) =>
  queryOptions({ queryKey: qk.server(serverId), queryFn: () => fetchServer(serverId), ...freshness(qk.server(serverId)), enabled: serverId !== '' });

export const categoriesQuery = (serverId: string) =>
  queryOptions({
    queryKey: qk.categories(serverId),
    queryFn: () => fetchCategories(serverId),
    ...freshness(qk.categories(serverId)),
    enabled: serverId !== '',
  });

export function prefetchServer(queryClient: QueryClient, serverId: string): void {
  void queryClient.prefetchQuery(serverQuery(serverId));
}
