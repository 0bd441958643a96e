// The unread number in the window title and on the application badge.

/**
 * Conversations count in full; a server counts unless it is muted. Whatever is not attributed to
 * a server is a direct or group conversation.
 */
export function unreadTotal(counts: Readonly<Record<string, number>>, serverCounts: Readonly<Record<string, number>>, mutedServers: ReadonlySet<string>): number {
  const sum = (values: number[]) => values.reduce((a, b) => a + b, 0);
  const all = sum(Object.values(counts));
  const servers = sum(Object.values(serverCounts));
  const unmuted = sum(Object.entries(serverCounts).flatMap(([id, n]) => (mutedServers.has(id) ? [] : [n])));
  return Math.max(0, all - servers) + unmuted;
}

/** Other screens rewrite the title too: strip whatever number is there, then put the current one. */
export function titleWithCount(title: string, n: number): string {
  const bare = title.replace(/^\(\d+\)\s*/, '');
  return n > 0 ? `(${n}) ${bare}` : bare;
}
