// The offline cache of the client's immutable files. Only addresses whose content can never
// change are kept (hashed build output and icons); the entry document and everything else go
// to the network, so a new version is picked up on the next load without any invalidation.

export const CACHE_NAME = 'lw-assets-v1';

export function isCacheable(method: string, url: string, origin: string): boolean {
  if (method !== 'GET') return false;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.origin !== origin) return false;
  return u.pathname.startsWith('/assets/') || u.pathname.startsWith('/icons/') || u.pathname === '/icon.svg';
}

/** The parts of the Cache API this worker uses. */
export interface CacheLike {
  match(request: Request): Promise<Response | undefined>;
  put(request: Request, response: Response): Promise<void>;
}
export interface CacheStorageLike {
  open(name: string): Promise<CacheLike>;
  keys(): Promise<string[]>;
  delete(name: string): Promise<boolean>;
}

/** Drops every older generation of the cache. */
export async function removeOldCaches(storage: CacheStorageLike): Promise<void> {
  for (const name of await storage.keys()) {
    if (name !== CACHE_NAME) await storage.delete(name);
  }
}

/**
 * Cache first, then the network; a successful answer is copied into the cache without holding
 * up the page. A broken cache never breaks a load: the network answers instead.
 */
export async function answerFromCache(
  request: Request,
  storage: CacheStorageLike,
  network: (request: Request) => Promise<Response>,
  keepAlive: (work: Promise<unknown>) => void,
): Promise<Response> {
  let cache: CacheLike | null = null;
  try {
    cache = await storage.open(CACHE_NAME);
    const hit = await cache.match(request);
    if (hit) return hit;
  } catch {
    cache = null;
  }
  const answer = await network(request);
  if (cache && answer.ok) keepAlive(cache.put(request, answer.clone()).catch(() => {}));
  return answer;
}
