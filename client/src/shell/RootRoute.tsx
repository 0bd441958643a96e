import { lazy, Suspense } from 'react';
import { Navigate } from 'react-router';
import { useAuthStore } from '@/foundation/stores';
import { IS_DESKTOP } from '@/foundation/desktop';
import { Spinner } from '@/foundation/ui/Spinner';

const HomePage = lazy(() => import('@/foundation/auth/HomePage'));

/** The desktop window has no public page: it only decides where the user goes. */
function DesktopRoot() {
  const user = useAuthStore((s) => s.user);
  const loading = useAuthStore((s) => s.loading);
  if (loading) return <Spinner fullWindow />;
  return <Navigate to={user ? '/friends' : '/login'} replace />;
}

export function RootRoute() {
  if (IS_DESKTOP) return <DesktopRoot />;
  return (
    <Suspense fallback={<Spinner fullWindow />}>
      <HomePage />
    </Suspense>
  );
}
