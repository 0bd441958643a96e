import type { RouteObject } from 'react-router';
import { AppRoot } from './AppRoot';
import { RouteErrorScreen } from './ErrorBoundary';
import { lazy } from '@/foundation/ui/lazyScreen';
import { Placeholder } from './Placeholder';
import { RequireAuth } from './RequireAuth';
import { RootRoute } from './RootRoute';
import { InvitePage } from '@/community';
import { SettingsScreen } from '@/tools';
import { ActivityPage, SavedPage } from '@/messaging';
import { useDrawer } from './layout/contexts';

const LoginPage = lazy(() => import('@/foundation/auth/LoginPage'));
const RegisterPage = lazy(() => import('@/foundation/auth/RegisterPage'));
const VerifyEmailPage = lazy(() => import('@/foundation/auth/VerifyEmailPage'));
const LegalPage = lazy(() => import('@/foundation/auth/LegalPage'));
// The signed-in frame is not needed to draw the sign-in screens, which a first visit opens on.
const MainLayout = lazy(() => import('./layout/MainLayout').then((m) => ({ default: m.MainLayout })));
const ServerHome = lazy(() => import('./layout/ChannelRoutes').then((m) => ({ default: m.ServerHome })));
const ChannelRoute = lazy(() => import('./layout/ChannelRoutes').then((m) => ({ default: m.ChannelRoute })));

// Screens of later work show their heading until they exist.
const inLayout: [string, string][] = [
  ['friends', 'Amis'],
  ['users/:userId', 'Profil'],
  ['explore', 'Explorer'],
  ['discovery', 'Découverte'],
  ['dms/:dmId', 'Message privé'],
  ['dms/groups/:groupId', 'Groupe'],
  ['servers/:serverId/leaderboard', 'Classement'],
  ['servers/:serverId/tickets', 'Tickets'],
  ['servers/:serverId/admin', 'Administration'],
  ['admin', 'Statistiques'],
];

function SavedRoute() {
  const drawer = useDrawer();
  return <SavedPage onOpenSidebar={drawer.openSidebar} claimNavigationButton={drawer.claimNavigationButton} />;
}

export const routes: RouteObject[] = [
  {
    element: <AppRoot />,
    ErrorBoundary: RouteErrorScreen,
    children: [
      { path: '/', element: <RootRoute /> },
      { path: '/login', element: <LoginPage /> },
      { path: '/register', element: <RegisterPage /> },
      { path: '/verify-email', element: <VerifyEmailPage /> },
      { path: '/invite/:code', element: <InvitePage /> },
      { path: '/friend-invite/:code', element: <Placeholder title="Invitation d'ami" standalone /> },
      { path: '/legal', element: <LegalPage /> },
      {
        path: '/settings',
        element: (
          <RequireAuth>
            <SettingsScreen />
          </RequireAuth>
        ),
      },
      {
        element: <RequireAuth />,
        children: [
          {
            element: <MainLayout />,
            children: [
              { path: 'servers/:serverId', element: <ServerHome /> },
              { path: 'servers/:serverId/channels/:channelId', element: <ChannelRoute /> },
              { path: 'saved', element: <SavedRoute /> },
              { path: 'activity', element: <ActivityPage /> },
              ...inLayout.map(([path, title]) => ({ path, element: <Placeholder title={title} /> })),
            ],
          },
        ],
      },
      // An unknown path draws nothing but the global overlays, instead of the router's English 404.
      { path: '*', element: null },
    ],
  },
];
