// The server calls of the rail: leaving a server, the templates, creating a server.
import { asObject, count, id, list, text, textOrNull } from '@/foundation/decode';
import { ApiClient } from '@/foundation/http/client';
import type { ServerTemplate, TemplateData } from './templates';

export async function leaveServer(serverId: string): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/leave`);
}

function decodeTemplate(raw: Record<string, unknown>): ServerTemplate {
  const data = asObject(raw.template_data);
  return {
    id: id(raw.id),
    name: text(raw.name),
    description: textOrNull(raw.description),
    usage_count: count(raw.usage_count),
    created_at: text(raw.created_at),
    template_data: { ...(data as Partial<TemplateData>), channels: Array.isArray(data.channels) ? (data.channels as TemplateData['channels']) : [] },
  };
}

export interface TemplateLists {
  public: ServerTemplate[];
  mine: ServerTemplate[];
}

export async function fetchTemplates(): Promise<TemplateLists> {
  const raw = asObject((await ApiClient.get<unknown>('/templates')).data);
  return { public: list(raw.public, decodeTemplate), mine: list(raw.mine, decodeTemplate) };
}

/** The raw poster `applyTemplate` uses: POST a body, read the `id` of the answer. */
export const postForId = (path: string, body: unknown) => ApiClient.post<{ id?: unknown }>(path, body).then((r) => r.data);

/** A new server's id. `empty` leaves it without its default channel. */
export async function createServer(name: string, empty: boolean): Promise<string> {
  const created = await postForId('/servers', empty ? { name, empty: true } : { name });
  return String(created.id);
}

export async function createChannel(serverId: string, channel: { name: string; type: string }): Promise<void> {
  await ApiClient.post(`/servers/${serverId}/channels`, channel);
}
