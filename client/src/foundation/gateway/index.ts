import { useStore } from 'zustand';
import { IS_DESKTOP } from '../desktop';
import { createGatewayStore, type GatewayState, type SocketLike } from './gatewayStore';
import { gatewayUrl } from './url.pure';

export type { GatewayMessage, GatewayHandler, GatewayState } from './gatewayStore';
export { watchGateway, RESYNC_KEY_PREFIXES } from './resync';

interface GatewayConfig {
  fetchTicket: () => Promise<unknown>;
  serviceOrigin: string;
}

// The HTTP client and the service origin are handed in at start by the app root, which keeps
// this module free of a dependency on the sign-in machinery.
const config: GatewayConfig = {
  fetchTicket: () => Promise.reject(new Error('gateway not configured')),
  serviceOrigin: '',
};

export function configureGateway(next: Partial<GatewayConfig>): void {
  Object.assign(config, next);
}

export const gatewayStore = createGatewayStore({
  fetchTicket: () => config.fetchTicket(),
  gatewayUrl: (ticket) =>
    gatewayUrl(ticket, {
      desktop: IS_DESKTOP,
      serviceOrigin: config.serviceOrigin,
      pageProtocol: window.location.protocol,
      pageHost: window.location.host,
    }),
  createSocket: (url) => new WebSocket(url) as unknown as SocketLike,
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (t) => window.clearTimeout(t as number),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (t) => window.clearInterval(t as number),
  random: Math.random,
  logError: (...args) => console.error(...args),
});

export function useGatewayStore<T>(selector: (state: GatewayState) => T): T {
  return useStore(gatewayStore, selector);
}
