// The shared server data of the query-key table: the server list, a server's details, its categories.
import { decodeCategory, decodeServerDetail, decodeServerSummary, list } from '../decode';
import { ApiClient } from '../http/client';
import type { Category, ServerDetail, ServerSummary } from '../records';

export async function fetchServers(): Promise<ServerSummary[]> {
  return list((await ApiClient.get<unknown>('/servers')).data, decodeServerSummary);
}

export async function fetchServer(serverId: string): Promise<ServerDetail> {
  return decodeServerDetail((await ApiClient.get<unknown>(`/servers/${serverId}`)).data);
}

export async function fetchCategories(serverId: string): Promise<Category[]> {
  return list((await ApiClient.get<unknown>(`/servers/${serverId}/categories`)).data, decodeCategory);
}
