import { Suspense, useEffect } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Outlet, useLocation } from 'react-router';
import type { AuthStore } from '@/foundation/auth/authStore';
import { useAuthStore, useFoundationStores } from '@/foundation/stores';
import { KEYS, readRaw, readTheme } from '@/foundation/prefs/localPrefs';
import { Spinner } from '@/foundation/ui/Spinner';
import { ErrorBoundary } from './ErrorBoundary';
import { ConfirmDialogHost } from '@/foundation/ui/confirmDialog';
import { ConnectionLostBanner } from './connection/ConnectionBanners';
import { Introduction } from './root/Introduction';
import { introductionAllowedOn } from './root/introduction.pure';
import { useSignedInRuntime } from './runtime/useSignedInRuntime';
import { useAppearanceSettings, useIdleDetection, useThemeColorMeta, useVersionCheck, useZoomKeys } from './root/useShellBehaviours';

const checked = new WeakSet<AuthStore>();

/**
 * Runs the sign-in check once per page (one auth store), however often the root is mounted. The
 * entry script calls it before the first render so the request is not held up by it.
 */
export function checkSessionOnce(auth: AuthStore): void {
  if (checked.has(auth)) return;
  checked.add(auth);
  void auth.getState().fetchMe();
}

function applyDeviceAppearance(): void {
  const root = document.documentElement;
  root.setAttribute('data-theme', readTheme());
  const zoom = Number(readRaw(KEYS.zoom));
  if (Number.isFinite(zoom) && zoom > 0) root.style.fontSize = `${zoom}%`;
}

export function AppRoot() {
  const { auth } = useFoundationStores();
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
    checkSessionOnce(auth);
    applyDeviceAppearance();
  }, [auth]);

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
