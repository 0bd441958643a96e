import type { ReactNode } from 'react';
import { Navigate, Outlet } from 'react-router';
import { useAuthStore } from '@/foundation/stores';
import { Spinner } from '@/foundation/ui/Spinner';

/** Waits for the sign-in check, then shows the route to a signed-in user or sends the visitor to sign in. */
export function RequireAuth({ children }: { children?: ReactNode }) {
  const user = useAuthStore((s) => s.user);
  const loading = useAuthStore((s) => s.loading);
  if (loading) return <Spinner fullWindow />;
  if (!user) return <Navigate to="/login" replace />;
  return children ?? <Outlet />;
}
