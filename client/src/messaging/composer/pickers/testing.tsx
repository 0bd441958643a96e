// Shared by the pickers' tests: a local storage of their own and a query cache to seed.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { setStorages, type KeyValueStore } from '@/foundation/prefs/localPrefs';

export class MemoryStore implements KeyValueStore {
  map = new Map<string, string>();
  full = false;
  getItem(k: string) {
    return this.map.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    if (this.full) throw new DOMException('quota', 'QuotaExceededError');
    this.map.set(k, String(v));
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
  clear() {
    this.map.clear();
  }
}

/** Installs a fresh local storage; call `setStorages()` after the test. */
export function useMemoryStorage(): MemoryStore {
  const local = new MemoryStore();
  setStorages({ local, session: new MemoryStore() });
  return local;
}

export function renderWithQueries(ui: ReactElement, seed: (client: QueryClient) => void = () => {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
  seed(client);
  return { client, ...render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>) };
}
