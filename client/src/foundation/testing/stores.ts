// Foundation stores for tests: nothing reaches the network or the page's storage.
import type { AxiosInstance } from 'axios';
import { systemClock } from '../clock';
import { createGatewayStore } from '../gateway/gatewayStore';
import type { KeyValueStore } from '../http/client';
import { createFoundationStores, type FoundationPorts, type FoundationStores } from '../stores';

export function memoryStorage(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), clear: () => data.clear() };
}

const offline = () => Promise.reject(new Error('no network in tests'));

/** An HTTP client whose every request fails, for stores that tests never let reach the server. */
export const offlineApi = { get: offline, post: offline, patch: offline, delete: offline, request: offline } as unknown as AxiosInstance;

export function testFoundationPorts(overrides: Partial<FoundationPorts> = {}): FoundationPorts {
  return {
    api: offlineApi,
    desktop: false,
    tokenStorage: memoryStorage(),
    draftStorage: () => null,
    gateway: () =>
      createGatewayStore({
        fetchTicket: offline,
        gatewayUrl: (ticket) => `ws://test/ws?ticket=${ticket}`,
        createSocket: () => {
          throw new Error('no sockets in tests');
        },
        clock: systemClock,
        random: () => 0.5,
        logError: () => {},
      }),
    signOutSteps: () => {},
    ...overrides,
  };
}

export function createTestStores(overrides: Partial<FoundationPorts> = {}): FoundationStores {
  return createFoundationStores(testFoundationPorts(overrides));
}
