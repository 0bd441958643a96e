import { useEffect, useRef } from 'react';
import { toast } from 'sonner';
import { RefreshCw } from 'lucide-react';
import { useFoundationStores } from '@/foundation/stores';
import { KEYS, readRaw, writeQuietly } from '@/foundation/prefs/localPrefs';
import { CLIENT_VERSION } from '@/foundation/version';
import { setMyStatus } from '../userpanel/api';
import { fetchPublishedVersion, fetchUserSettings } from './api';
import { nextZoom } from '../layout/layout.pure';
import { appearanceFromSettings } from './appearance.pure';
import { IDLE_AFTER_MS, IdleRule } from './idle.pure';
import { isNewVersion, VERSION_CHECK_INTERVAL_MS } from './versionCheck.pure';
import styles from './root.module.css';

/** Every 5 minutes and on return to the page: is a newer client out? Shown once, then no more checks. */
export function useVersionCheck(): void {
  useEffect(() => {
    let done = false;
    const check = async () => {
      if (done) return;
      try {
        if (!isNewVersion(await fetchPublishedVersion(), CLIENT_VERSION) || done) return;
        done = true;
        toast(
          <span className={styles.update}>
            <RefreshCw size={16} aria-hidden="true" />
            <button type="button" className={styles.updateText} onClick={() => window.location.reload()}>
              Nouvelle version disponible — <b>cliquer pour recharger</b>
            </button>
            <button type="button" className={styles.updateLater} aria-label="Plus tard" title="Plus tard" onClick={() => toast.dismiss('app-update')}>
              ✕
            </button>
          </span>,
          { id: 'app-update', duration: Infinity },
        );
      } catch {
        // Offline or not JSON: try again later.
      }
    };
    const timer = window.setInterval(check, VERSION_CHECK_INTERVAL_MS);
    const onVisible = () => document.visibilityState === 'visible' && void check();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);
}

/** Ten minutes without input turns an online user idle; the next input turns them back. */
export function useIdleDetection(signedIn: boolean): void {
  const { auth } = useFoundationStores();
  useEffect(() => {
    if (!signedIn) return;
    const rule = new IdleRule();
    const setStatus = async (status: 'idle' | 'online') => {
      try {
        await setMyStatus(status);
        auth.getState().updateMe({ status });
      } catch {
        if (status === 'idle') rule.failed();
      }
    };
    let timer = 0;
    const arm = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(() => {
        const action = rule.onTimeout(auth.getState().user?.status ?? 'online');
        if (action) void setStatus(action.patch);
      }, IDLE_AFTER_MS);
    };
    const onActivity = () => {
      const action = rule.onActivity(auth.getState().user?.status);
      if (action) void setStatus(action.patch);
      arm();
    };
    const events = ['mousemove', 'keydown', 'mousedown', 'touchstart'] as const;
    events.forEach((e) => window.addEventListener(e, onActivity, { passive: true }));
    arm();
    return () => {
      window.clearTimeout(timer);
      events.forEach((e) => window.removeEventListener(e, onActivity));
    };
  }, [signedIn, auth]);
}

/** Ctrl with "+", "=", "-" or "0" zooms the whole client, not the browser. */
export function useZoomKeys(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey || e.metaKey) return;
      const current = Number.parseFloat(document.documentElement.style.fontSize) || 100;
      const next = nextZoom(current, e.key);
      if (next === null) return;
      e.preventDefault();
      document.documentElement.style.fontSize = `${next}%`;
      writeQuietly(KEYS.zoom, String(next));
    };
    const onWheel = (e: WheelEvent) => e.ctrlKey && e.preventDefault();
    window.addEventListener('keydown', onKey);
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('wheel', onWheel);
    };
  }, []);
}

/** The theme-colour meta follows the page background after every theme change. */
export function useThemeColorMeta(): void {
  useEffect(() => {
    const sync = () =>
      requestAnimationFrame(() => {
        const meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
        if (meta) meta.content = getComputedStyle(document.body).backgroundColor;
      });
    sync();
    const observer = new MutationObserver(sync);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, []);
}

/** The user's appearance settings, applied once per signed-in user; failures change nothing. */
export function useAppearanceSettings(userId: string | null): void {
  const applied = useRef<string | null>(null);
  useEffect(() => {
    if (!userId || applied.current === userId) return;
    applied.current = userId;
    fetchUserSettings()
      .then((data) => {
        if (!data) return;
        const { attributes, variables } = appearanceFromSettings(data);
        const root = document.documentElement;
        for (const [k, v] of Object.entries(attributes)) root.setAttribute(k, v);
        for (const [k, v] of Object.entries(variables)) root.style.setProperty(k, v);
        writeQuietly(KEYS.density, attributes['data-density']!);
        if (typeof data.sidebar_width_px === 'number' && readRaw(KEYS.sidebarWidth) === null) {
          writeQuietly(KEYS.sidebarWidth, String(data.sidebar_width_px));
        }
      })
      .catch(() => {});
  }, [userId]);
}
