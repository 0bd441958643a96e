import { systemClock } from '../clock';
import { fetchGatewayTicket } from './api';
import { createGatewayStore, type GatewayStore, type SocketLike } from './gatewayStore';
import { trackConnectionHistory } from './connectionHistory';
import { gatewayUrl } from './url.pure';

export type { GatewayHandler, GatewayOn, GatewayState, GatewayStore } from './gatewayStore';
export { watchGateway, RESYNC_KEY_PREFIXES } from './resync';
export { everConnected, resetConnectionHistory } from './connectionHistory';

/** The page's one gateway: real sockets to the service, the page's own timers. */
export function createPageGateway(opts: { desktop: boolean; serviceOrigin: string }): GatewayStore {
  const store = createGatewayStore({
    fetchTicket: fetchGatewayTicket,
    gatewayUrl: (ticket) =>
      gatewayUrl(ticket, {
        desktop: opts.desktop,
        serviceOrigin: opts.serviceOrigin,
        pageProtocol: window.location.protocol,
        pageHost: window.location.host,
      }),
    createSocket: (url) => new WebSocket(url) as unknown as SocketLike,
    clock: systemClock,
    random: Math.random,
    logError: (...args) => console.error(...args),
  });
  trackConnectionHistory(store);
  return store;
}
