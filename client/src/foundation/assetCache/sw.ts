// The background worker "/sw.js", built as its own entry with no imports left at run time.
import { answerFromCache, isCacheable, removeOldCaches, type CacheStorageLike } from './assetCache';

interface ExtendableEvent extends Event {
  waitUntil(work: Promise<unknown>): void;
}
interface FetchEvent extends ExtendableEvent {
  request: Request;
  respondWith(answer: Promise<Response>): void;
}
interface WorkerScope {
  location: Location;
  skipWaiting(): Promise<void>;
  clients: { claim(): Promise<void> };
  addEventListener(type: 'install' | 'activate', fn: (e: ExtendableEvent) => void): void;
  addEventListener(type: 'fetch', fn: (e: FetchEvent) => void): void;
}

const scope = self as unknown as WorkerScope;
const storage = caches as unknown as CacheStorageLike;

scope.addEventListener('install', () => {
  void scope.skipWaiting();
});

scope.addEventListener('activate', (e) => {
  e.waitUntil(removeOldCaches(storage).then(() => scope.clients.claim()));
});

scope.addEventListener('fetch', (e) => {
  if (!isCacheable(e.request.method, e.request.url, scope.location.origin)) return;
  e.respondWith(
    answerFromCache(
      e.request,
      storage,
      (r) => fetch(r),
      (work) => e.waitUntil(work),
    ),
  );
});
