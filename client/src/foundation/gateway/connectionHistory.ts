import type { StoreApi } from 'zustand/vanilla';
import type { GatewayState } from './gatewayStore';

// Whether a gateway has been connected once since the page started: the lost-connection bar
// stays away during the very first connection.
const histories = new WeakMap<StoreApi<GatewayState>, { ever: boolean }>();

/** Starts watching; called when the gateway is created, before it can connect. */
export function trackConnectionHistory(store: StoreApi<GatewayState>): void {
  if (histories.has(store)) return;
  const history = { ever: store.getState().connected };
  histories.set(store, history);
  store.subscribe((s) => {
    if (s.connected) history.ever = true;
  });
}

export function everConnected(store: StoreApi<GatewayState>): boolean {
  trackConnectionHistory(store);
  return histories.get(store)!.ever;
}

/** A new page life, for tests. */
export function resetConnectionHistory(store: StoreApi<GatewayState>): void {
  trackConnectionHistory(store);
  histories.get(store)!.ever = store.getState().connected;
}
