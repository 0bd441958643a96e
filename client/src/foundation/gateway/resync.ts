import type { StoreApi } from 'zustand/vanilla';
import type { Clock } from '../clock';
import type { GatewayState } from './gatewayStore';

export const RESYNC_HIDDEN_MS = 60_000;

/** The cached query keys that gateway events keep current, refreshed after a gap. */
export const RESYNC_KEY_PREFIXES = ['messages', 'dm_messages', 'dms', 'user_mentions', 'server'] as const;

export interface ResyncPorts {
  isSignedIn(): boolean;
  isVisible(): boolean;
  onVisibilityChange(listener: () => void): () => void;
  clock: Pick<Clock, 'now'>;
  resync(): void;
}

const OPEN = 1;

/**
 * Watches the gateway and the page: resynchronises on every open and after more than a minute
 * hidden, and reconnects at once when the page comes back to a dead socket.
 */
export function watchGateway(store: StoreApi<GatewayState>, ports: ResyncPorts): () => void {
  let hiddenSince: number | null = ports.isVisible() ? null : ports.clock.now();

  const stopStore = store.subscribe((state, prev) => {
    if (state.connected && !prev.connected) ports.resync();
  });

  const stopVisibility = ports.onVisibilityChange(() => {
    if (!ports.isVisible()) {
      hiddenSince = ports.clock.now();
      return;
    }
    const wasHidden = hiddenSince;
    hiddenSince = null;
    if (!ports.isSignedIn()) return;
    const { socket } = store.getState();
    if (!socket || socket.readyState > OPEN) {
      store.getState().reconnectNow();
      return;
    }
    if (socket.readyState === OPEN && wasHidden !== null && ports.clock.now() - wasHidden > RESYNC_HIDDEN_MS) {
      ports.resync();
    }
  });

  return () => {
    stopStore();
    stopVisibility();
  };
}
