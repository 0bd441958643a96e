// Which channel a route path shows. Compared segment by segment: a channel id that merely
// contains another one (c1 inside c12) is a different channel.
export function pathShowsChannel(path: string, channelId: string): boolean {
  if (!channelId) return false;
  const segments = path.split('/');
  for (let i = 0; i + 1 < segments.length; i++) {
    if (segments[i] === 'channels' && segments[i + 1] === channelId) return true;
  }
  return false;
}
