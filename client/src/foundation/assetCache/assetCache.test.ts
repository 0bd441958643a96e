import { describe, expect, it, vi } from 'vitest';
import { answerFromCache, CACHE_NAME, isCacheable, removeOldCaches, type CacheLike, type CacheStorageLike } from './assetCache';

const ORIGIN = 'http://chat.example.org';

describe('what the worker intercepts', () => {
  it.each([
    ['GET', '/assets/index-3f2a1b.js', true],
    ['GET', '/assets/index-3f2a1b.css', true],
    ['GET', '/icons/icon-192.png', true],
    ['GET', '/icon.svg', true],
    ['HEAD', '/assets/index-3f2a1b.js', false],
    ['POST', '/api/servers', false],
    ['GET', '/api/servers', false],
    ['GET', '/', false],
    ['GET', '/index.html', false],
    ['GET', '/version.json', false],
    ['GET', '/sw.js', false],
    ['GET', '/manifest.json', false],
    ['GET', '/uploads/a.png', false],
    ['GET', '/favicon-frames/0.png', false],
    ['GET', '/icon.svg.map', false],
    ['GET', '/assetsx/a.js', false],
  ])('%s %s → %s', (method, path, expected) => {
    expect(isCacheable(method, ORIGIN + path, ORIGIN)).toBe(expected);
  });

  it('leaves other origins alone', () => {
    expect(isCacheable('GET', 'https://gifs.example.net/assets/a.gif', ORIGIN)).toBe(false);
    expect(isCacheable('GET', 'http://127.0.0.1:8080/assets/a.js', 'lumenwick-app://app')).toBe(false);
    expect(isCacheable('GET', 'not a url', ORIGIN)).toBe(false);
  });
});

function fakeStorage(names: string[] = [CACHE_NAME]) {
  const entries = new Map<string, Response>();
  const cache: CacheLike = {
    match: vi.fn(async (r: Request) => entries.get(r.url)?.clone()),
    put: vi.fn(async (r: Request, a: Response) => void entries.set(r.url, a)),
  };
  const storage: CacheStorageLike = {
    open: vi.fn(async () => cache),
    keys: vi.fn(async () => [...names]),
    delete: vi.fn(async (n: string) => {
      names.splice(names.indexOf(n), 1);
      return true;
    }),
  };
  return { storage, cache, entries, names };
}

describe('answering from the cache', () => {
  const req = () => new Request(`${ORIGIN}/assets/app-1.js`);

  it('fetches once, then answers from the cache even with the network down', async () => {
    const { storage } = fakeStorage();
    const network = vi.fn(async () => new Response('code', { status: 200 }));
    const kept: Promise<unknown>[] = [];
    const first = await answerFromCache(req(), storage, network, (w) => kept.push(w));
    expect(await first.text()).toBe('code');
    await Promise.all(kept);
    network.mockRejectedValue(new TypeError('Failed to fetch'));
    const second = await answerFromCache(req(), storage, network, () => {});
    expect(await second.text()).toBe('code');
    expect(network).toHaveBeenCalledTimes(1);
  });

  it('passes failed answers to the page without keeping them', async () => {
    const { storage, cache } = fakeStorage();
    const network = vi.fn(async () => new Response('absent', { status: 404 }));
    const answer = await answerFromCache(req(), storage, network, () => {});
    expect(answer.status).toBe(404);
    expect(cache.put).not.toHaveBeenCalled();
    await answerFromCache(req(), storage, network, () => {});
    expect(network).toHaveBeenCalledTimes(2);
  });

  it('fails like the network when the network fails on a miss', async () => {
    const { storage } = fakeStorage();
    await expect(
      answerFromCache(
        req(),
        storage,
        async () => Promise.reject(new TypeError('offline')),
        () => {},
      ),
    ).rejects.toThrow('offline');
  });

  it('still answers when the cache cannot be opened or written', async () => {
    const { storage, cache } = fakeStorage();
    vi.mocked(cache.put).mockRejectedValue(new Error('quota'));
    const kept: Promise<unknown>[] = [];
    const answer = await answerFromCache(
      req(),
      storage,
      async () => new Response('ok'),
      (w) => kept.push(w),
    );
    expect(await answer.text()).toBe('ok');
    await expect(Promise.all(kept)).resolves.toBeDefined();
    vi.mocked(storage.open).mockRejectedValue(new Error('no storage'));
    expect(
      await (
        await answerFromCache(
          req(),
          storage,
          async () => new Response('ok'),
          () => {},
        )
      ).text(),
    ).toBe('ok');
  });
});

describe('activation', () => {
  it('deletes every other cache generation and keeps the current one', async () => {
    const { storage, names } = fakeStorage(['lw-assets-v0', CACHE_NAME, 'autre']);
    await removeOldCaches(storage);
    expect(names).toEqual([CACHE_NAME]);
  });
});
