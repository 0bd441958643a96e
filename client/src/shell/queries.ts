import { useQuery, type QueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { ApiClient, errorText } from '../foundation/api';
import { qk } from '../foundation/events/queryKeys';
import type { Category, ServerDetail, ServerSummary } from '../foundation/records';

export const fetchServers = () => ApiClient.get<ServerSummary[]>('/servers').then((r) => r.data);
export const fetchServer = (id: string) => ApiClient.get<ServerDetail>(`/servers/${id}`).then((r) => r.data);
export const fetchCategories = (id: string) => ApiClient.get<Category[]>(`/servers/${id}/categories`).then((r) => r.data);

export function useServers() {
  return useQuery({ queryKey: qk.servers(), queryFn: fetchServers, staleTime: 30_000 });
}

export function useServer(id: string | undefined) {
  return useQuery({
    queryKey: qk.server(id ?? ''),
    queryFn: () => fetchServer(id!),
    staleTime: 60_000,
    enabled: !!id,
  });
}

export function useCategories(id: string | undefined) {
  return useQuery({
    queryKey: qk.categories(id ?? ''),
    queryFn: () => fetchCategories(id!),
    staleTime: 60_000,
    enabled: !!id,
  });
}

export function prefetchServer(queryClient: QueryClient, id: string): void {
  void queryClient.prefetchQuery({ queryKey: qk.server(id), queryFn: () => fetchServer(id), staleTime: 60_000 });
}

/** A failed action: the server's `error` text, else the operation's own French text. */
export function toastFailure(error: unknown, fallback = 'Erreur'): void {
  toast.error(errorText(error, fallback));
}

export interface MentionEntry {
  message_id: string;
  channel_id: string;
  server_id: string;
  channel_name?: string;
  server_name?: string;
  author_username?: string;
  author_avatar?: string | null;
  content?: string;
  created_at?: string;
}

/** Recent mentions of the signed-in user, refreshed every 30 s while the page is visible. */
export function useMentions(enabled = true) {
  return useQuery({
    queryKey: qk.userMentions(),
    queryFn: () => ApiClient.get<MentionEntry[]>('/user/mentions').then((r) => (Array.isArray(r.data) ? r.data : [])),
    refetchInterval: 30_000,
    enabled,
  });
}
