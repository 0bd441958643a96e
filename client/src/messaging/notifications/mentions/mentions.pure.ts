// What the mentions popover says about its entries: the bell's label, the age of a mention, the
// excerpt. No page access here.

/** The bell's accessible name: "Mentions — 1 non lue", "Mentions — 3 non lues". */
export function mentionsLabel(n: number): string {
  return `Mentions — ${n} non ${n > 1 ? 'lues' : 'lue'}`;
}

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/** The age of a mention in whole units, truncated; a time in the future reads as just now. */
export function mentionAge(createdAt: string | undefined, nowMs: number): string {
  const at = createdAt ? Date.parse(createdAt) : NaN;
  if (Number.isNaN(at)) return '';
  const diff = nowMs - at;
  if (diff < MINUTE_MS) return "à l'instant";
  if (diff < HOUR_MS) return `il y a ${Math.floor(diff / MINUTE_MS)}min`;
  if (diff < DAY_MS) return `il y a ${Math.floor(diff / HOUR_MS)}h`;
  return `il y a ${Math.floor(diff / DAY_MS)}j`;
}

export const EXCERPT_CHARS = 80;

/** The first `max` characters (whole code points, so an emoji is never split), "…" when cut. */
export function excerpt(text: string | undefined, max = EXCERPT_CHARS): string {
  const chars = Array.from(text ?? '');
  return chars.length > max ? `${chars.slice(0, max).join('')}…` : chars.join('');
}

/** Each channel once, in the order of the list: what the "read them all" link marks. */
export function channelsOf(entries: readonly { channel_id: string; server_id: string }[]): { channelId: string; serverId: string }[] {
  const seen = new Map<string, string>();
  for (const e of entries) if (!seen.has(e.channel_id)) seen.set(e.channel_id, e.server_id);
  return Array.from(seen, ([channelId, serverId]) => ({ channelId, serverId }));
}

/** Where choosing an entry leads: the channel, with the message highlighted. */
export function mentionRoute(e: { server_id: string; channel_id: string; message_id: string }): string {
  return `/servers/${e.server_id}/channels/${e.channel_id}?highlight=${e.message_id}`;
}
