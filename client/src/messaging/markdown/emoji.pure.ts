// Custom emoji addresses come from the server's map as written by whoever uploaded them: only the
// service's own uploads may become an image.
const UPLOADS = '/uploads/';

function origin(base: string): URL | null {
  try {
    const u = new URL(base);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch {
    return null;
  }
}

/**
 * The address to load for an emoji image, or null when it is not on the service: an http(s)
 * address on the service origin, or a path under "/uploads/" resolved on it.
 */
export function emojiSource(address: unknown, serviceOrigin: string): string | null {
  if (typeof address !== 'string') return null;
  const base = origin(serviceOrigin);
  if (!base) return null;
  let url: URL;
  try {
    if (address.startsWith(UPLOADS)) {
      url = new URL(address, base.origin);
      // "/uploads/../x" and its encoded forms leave the folder once resolved.
      if (!url.pathname.startsWith(UPLOADS)) return null;
    } else if (/^https?:\/\//i.test(address)) {
      url = new URL(address);
    } else {
      return null;
    }
  } catch {
    return null;
  }
  if (url.origin !== base.origin || url.username || url.password) return null;
  return url.href;
}

/** Custom emoji of a server: name → image address. */
export type EmojiMap = Readonly<Record<string, string>> | ReadonlyMap<string, string>;

/** The written address of a name, own entries only: ":constructor:" must not find Object's prototype. */
export function emojiAddress(map: EmojiMap | undefined, name: string): unknown {
  if (!map) return undefined;
  if (map instanceof Map) return map.get(name);
  return Object.prototype.hasOwnProperty.call(map, name) ? (map as Readonly<Record<string, string>>)[name] : undefined;
}
