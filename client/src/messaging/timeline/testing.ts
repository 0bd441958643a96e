// Messages for tests, decoded the way the API boundary decodes them.
import { decodeMessage, type Message } from './message';

const BASE = Date.UTC(2026, 5, 1, 10, 0, 0);

/** Message number `n` of a channel: ids and times grow with n (one minute apart by default). */
export function makeMessage(n: number, fields: Record<string, unknown> = {}): Message {
  return decodeMessage({
    id: String(n),
    channel_id: 'c1',
    author_id: 'u1',
    author_username: 'alice',
    content: `message ${n}`,
    created_at: new Date(BASE + n * 60_000).toISOString(),
    ...fields,
  });
}

export function range(from: number, to: number, fields: Record<string, unknown> = {}): Message[] {
  const out: Message[] = [];
  for (let n = from; n <= to; n++) out.push(makeMessage(n, fields));
  return out;
}
