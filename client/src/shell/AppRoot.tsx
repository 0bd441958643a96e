import { Suspense, useEffect } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Outlet, useLocation } from 'react-router';
import { useAuthStore } from '../foundation/authStore';
import { localStore } from '../foundation/api';
import { Spinner } from '../foundation/Spinner';
import { ErrorBoundary } from './ErrorBoundary';
import { ConfirmDialogHost } from './confirm/confirmDialog';
import { ConnectionLostBanner } from './connection/ConnectionBanners';
import { Introduction } from './root/Introduction';
import { introductionAllowedOn } from './root/introduction.pure';
import { useSignedInRuntime } from './useSignedInRuntime';
import { useAppearanceSettings, useIdleDetection, useThemeColorMeta, useVersionCheck, useZoomKeys } from './root/useShellBehaviours';

let sessionChecked = false;

/**
 * Runs the sign-in check once per page, however often the root is mounted. The entry script
 * calls it before the first render so the request is not held up by it.
 */
export function checkSessionOnce(fetchMe: () => Promise<void> = () => useAuthStore.getState().fetchMe()): void {
  if (sessionChecked) return;
  sessionChecked = true;
  void fetchMe();
}

function applyDeviceAppearance(): void {
  const root = document.documentElement;
  root.setAttribute('data-theme', localStore.getItem('lw_theme') || 'dark');
  const zoom = Number(localStore.getItem('lw_zoom'));
  if (Number.isFinite(zoom) && zoom > 0) root.style.fontSize = `${zoom}%`;
}

export function AppRoot() {
  const fetchMe = useAuthStore((s) => s.fetchMe);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const signedIn = userId !== null;
  const location = useLocation();
  useSignedInRuntime(useQueryClient());
  useVersionCheck();
  useZoomKeys();
  useThemeColorMeta();
  useIdleDetection(signedIn);
  useAppearanceSettings(userId);

  useEffect(() => {
    checkSessionOnce(fetchMe);
    applyDeviceAppearance();
  }, [fetchMe]);

  return (
    <ErrorBoundary resetKey={location.key}>
      <Suspense fallback={<Spinner />}>
        <Outlet />
      </Suspense>
      {signedIn && introductionAllowedOn(location.pathname) ? <Introduction key={userId} /> : null}
      <ConfirmDialogHost />
      <ConnectionLostBanner signedIn={signedIn} />
    </ErrorBoundary>
  );
}
