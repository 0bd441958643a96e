import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { DrawerContext, SplitContext, type DrawerContextValue, type SplitContextValue } from './contexts';
import { Outlet, useLocation, useMatch } from 'react-router';
import { Menu } from 'lucide-react';
import { ActivityPanel } from '@/messaging';
import { Spinner } from '@/foundation/ui/Spinner';
import { KEYS, readSidebarWidth, readSplitChannel, readSplitRatio, writeQuietly, writeSplitChannel } from '@/foundation/prefs/localPrefs';
import { ReconnectingBanner } from '../connection/ConnectionBanners';
import { ServerRail } from '../rail/ServerRail';
import { ChannelSidebar } from '../sidebar/ChannelSidebar';
import { UserPanel } from '../userpanel/UserPanel';
import { useWindowEvent } from '@/foundation/ui/useWindowEvent';
import { SplitChannel } from './ChannelRoutes';
import { Resizer } from './Resizer';
import {
  classifySwipe,
  closesDrawerAfterNavigation,
  dragSidebarWidth,
  RAIL_WIDTH_PX,
  SIDEBAR_DEFAULT_PX,
  snapSidebarWidth,
  SPLIT_DEFAULT,
  splitRatioFromPointer,
  type Point,
} from './layout.pure';
import { useNarrow } from '@/foundation/ui/useNarrow';
import styles from './MainLayout.module.css';

/** The signed-in frame: rail, channel column, main area, split pane and activity panel. */
export function MainLayout() {
  const narrow = useNarrow();
  const location = useLocation();
  const serverMatch = useMatch('/servers/:serverId/*');
  const serverId = serverMatch?.params.serverId ?? null;

  const [sidebarOpen, setSidebarOpen] = useState(false);
  const [ownButtons, setOwnButtons] = useState(0);
  const drawerRef = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(() => readSidebarWidth());
  const [splitChannelId, setSplit] = useState<string | null>(() => readSplitChannel());
  const [ratio, setRatio] = useState(() => readSplitRatio());
  const [activityOpen, setActivityOpen] = useState(false);
  const mainRef = useRef<HTMLDivElement>(null);
  const touchStart = useRef<Point | null>(null);

  const setSplitChannelId = useCallback((id: string | null) => {
    setSplit(id);
    writeSplitChannel(id);
  }, []);

  // Every navigation but an automatic one, or one to a bare server, closes the drawer.
  const [lastKey, setLastKey] = useState(location.key);
  if (lastKey !== location.key) {
    setLastKey(location.key);
    const automatic = (location.state as { automatic?: boolean } | null)?.automatic === true;
    if (sidebarOpen && closesDrawerAfterNavigation(location.pathname, automatic)) setSidebarOpen(false);
  }

  useWindowEvent('lumenwick:toggle-split', () => {
    const current = location.pathname.match(/^\/servers\/[^/]+\/channels\/([^/]+)/)?.[1] ?? null;
    setSplitChannelId(splitChannelId ? null : current);
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.shiftKey && (e.key === 'S' || e.key === 's')) {
        e.preventDefault();
        window.dispatchEvent(new Event('lumenwick:toggle-split'));
      } else if (e.key === 'Escape' && !document.querySelector('[role="dialog"], [role="alertdialog"]')) {
        if (narrow && sidebarOpen) setSidebarOpen(false);
        else if (splitChannelId) setSplitChannelId(null);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [splitChannelId, setSplitChannelId, narrow, sidebarOpen]);

  // The opened drawer takes the keyboard with it, as the backdrop covers everything else.
  useEffect(() => {
    if (narrow && sidebarOpen) drawerRef.current?.querySelector<HTMLElement>('a[href], button:not([disabled])')?.focus();
  }, [narrow, sidebarOpen]);

  const claimNavigationButton = useCallback(() => {
    setOwnButtons((n) => n + 1);
    return () => setOwnButtons((n) => n - 1);
  }, []);
  const drawer = useMemo<DrawerContextValue>(
    () => ({ sidebarOpen, openSidebar: () => setSidebarOpen(true), closeSidebar: () => setSidebarOpen(false), claimNavigationButton }),
    [sidebarOpen, claimNavigationButton],
  );
  const split = useMemo<SplitContextValue>(() => ({ splitChannelId, setSplitChannelId }), [splitChannelId, setSplitChannelId]);

  function startSidebarDrag(e: React.PointerEvent) {
    const startX = e.clientX;
    const startWidth = width;
    let latest = startWidth;
    const move = (ev: PointerEvent) => {
      latest = dragSidebarWidth(startWidth, ev.clientX - startX);
      setWidth(latest);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      const snapped = snapSidebarWidth(latest);
      setWidth(snapped);
      writeQuietly(KEYS.sidebarWidth, String(snapped));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  function startSplitDrag() {
    let latest = ratio;
    const move = (ev: PointerEvent) => {
      const rect = mainRef.current?.parentElement?.getBoundingClientRect();
      if (!rect) return;
      latest = splitRatioFromPointer(rect.right, rect.width, ev.clientX);
      setRatio(latest);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      writeQuietly(KEYS.splitRatio, String(latest));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  const columnWidth = narrow ? `calc(100vw - ${RAIL_WIDTH_PX}px)` : `${width}px`;
  const showSplit = !narrow && splitChannelId !== null && serverId !== null;

  const nav = (
    <nav className={styles.nav} aria-label="Navigation principale">
      <ServerRail onNavigate={() => setSidebarOpen(false)} />
      <div className={styles.column} style={{ width: columnWidth }}>
        {serverId ? (
          <ChannelSidebar serverId={serverId} onNavigate={() => setSidebarOpen(false)} onSplit={(id) => setSplitChannelId(id)} />
        ) : (
          <div className={styles.directHome}>
            <h2>Messages directs</h2>
            <p>Vos conversations apparaîtront ici.</p>
          </div>
        )}
        <UserPanel onToggleActivity={() => setActivityOpen((v) => !v)} />
      </div>
      {narrow ? null : (
        <Resizer
          label="Redimensionner la barre latérale (double-clic : largeur par défaut)"
          onPointerDown={startSidebarDrag}
          onReset={() => {
            setWidth(SIDEBAR_DEFAULT_PX);
            writeQuietly(KEYS.sidebarWidth, String(SIDEBAR_DEFAULT_PX));
          }}
        />
      )}
    </nav>
  );

  return (
    <DrawerContext.Provider value={drawer}>
      <SplitContext.Provider value={split}>
        <div
          className={styles.layout}
          onTouchStart={(e) => {
            const t = e.touches[0];
            touchStart.current = narrow && t ? { x: t.clientX, y: t.clientY } : null;
          }}
          onTouchEnd={(e) => {
            const t = e.changedTouches[0];
            if (!touchStart.current || !t) return;
            const action = classifySwipe(touchStart.current, { x: t.clientX, y: t.clientY }, sidebarOpen);
            touchStart.current = null;
            if (action === 'open') setSidebarOpen(true);
            if (action === 'close') setSidebarOpen(false);
          }}
        >
          <a href="#lw-main" className={styles.skip}>
            Passer au contenu principal
          </a>
          {narrow ? (
            <>
              {sidebarOpen ? <div className={styles.backdrop} onClick={() => setSidebarOpen(false)} aria-hidden="true" /> : null}
              <div ref={drawerRef} id="lw-navigation" className={sidebarOpen ? `${styles.drawer} ${styles.drawerOpen}` : styles.drawer} inert={!sidebarOpen}>
                {nav}
              </div>
            </>
          ) : (
            nav
          )}
          <div className={styles.content}>
            <main id="lw-main" ref={mainRef} className={styles.main} style={showSplit ? { flex: `${1 - ratio} 1 0` } : undefined} tabIndex={-1}>
              {narrow && ownButtons === 0 ? (
                <div className={styles.narrowBar}>
                  <button
                    type="button"
                    className={styles.navButton}
                    aria-label="Ouvrir la navigation"
                    aria-expanded={sidebarOpen}
                    aria-controls="lw-navigation"
                    onClick={() => setSidebarOpen(true)}
                  >
                    <Menu size={20} aria-hidden="true" />
                  </button>
                </div>
              ) : null}
              <Suspense fallback={<Spinner />}>
                <Outlet />
              </Suspense>
            </main>
            {showSplit ? (
              <section className={styles.split} style={{ flex: `${ratio} 1 0` }} aria-label="Panneau split">
                <Resizer
                  label="Redimensionner le panneau split (double-clic : 50/50)"
                  onPointerDown={startSplitDrag}
                  onReset={() => {
                    setRatio(SPLIT_DEFAULT);
                    writeQuietly(KEYS.splitRatio, String(SPLIT_DEFAULT));
                  }}
                />
                <div className={styles.splitInner}>
                  <SplitChannel serverId={serverId!} channelId={splitChannelId!} />
                </div>
              </section>
            ) : null}
            {activityOpen ? <ActivityPanel narrow={narrow} onClose={() => setActivityOpen(false)} /> : null}
          </div>
          <ReconnectingBanner />
        </div>
      </SplitContext.Provider>
    </DrawerContext.Provider>
  );
}
