import { useEffect, useState, useSyncExternalStore } from 'react';
import { Loader2, WifiOff } from 'lucide-react';
import { everConnected } from '@/foundation/gateway';
import { useFoundationStores, useGatewayStore } from '@/foundation/stores';
import styles from './ConnectionBanners.module.css';

export const RECONNECTING_BANNER_DELAY_MS = 3000;

function subscribeOnline(cb: () => void) {
  window.addEventListener('online', cb);
  window.addEventListener('offline', cb);
  return () => {
    window.removeEventListener('online', cb);
    window.removeEventListener('offline', cb);
  };
}

export function useBrowserOnline(): boolean {
  return useSyncExternalStore(
    subscribeOnline,
    () => navigator.onLine,
    () => true,
  );
}

/** App root: shown while signed in and disconnected after a first connection. */
export function ConnectionLostBanner({ signedIn }: { signedIn: boolean }) {
  const { gateway } = useFoundationStores();
  const connected = useGatewayStore((s) => s.connected);
  // The bar stays away during the very first connection.
  if (!signedIn || connected || !everConnected(gateway)) return null;
  return (
    <div className={styles.lost}>
      <span className={styles.pulse} aria-hidden="true" />
      Connexion perdue — reconnexion en cours…
    </div>
  );
}

/** Signed-in layout: after 3 s without the gateway or the network. */
export function ReconnectingBanner() {
  const connected = useGatewayStore((s) => s.connected);
  const online = useBrowserOnline();
  const trouble = !connected || !online;
  const [shown, setShown] = useState(false);

  useEffect(() => {
    if (!trouble) return;
    const timer = window.setTimeout(() => setShown(true), RECONNECTING_BANNER_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      setShown(false);
    };
  }, [trouble]);

  if (!trouble || !shown) return null;
  return (
    <div role="status" aria-live="polite" className={online ? styles.reconnecting : styles.offline}>
      {online ? (
        <>
          <Loader2 className={styles.spin} size={14} aria-hidden="true" />
          Reconnexion à Lumenwick...
        </>
      ) : (
        <>
          <WifiOff size={14} aria-hidden="true" />
          Hors ligne — vérifiez votre connexion
        </>
      )}
    </div>
  );
}
