import { lazy } from 'react';
import type { RouteObject } from 'react-router';
import { AppRoot } from './AppRoot';
import { Placeholder } from './Placeholder';
import { MainLayout } from './layout/MainLayout';
import { ChannelRoute, ServerHome } from './layout/ChannelRoutes';
import { RequireAuth } from './RequireAuth';
import { RootRoute } from './RootRoute';

const LoginPage = lazy(() => import('../foundation/auth/LoginPage'));
const RegisterPage = lazy(() => import('../foundation/auth/RegisterPage'));
const VerifyEmailPage = lazy(() => import('../foundation/auth/VerifyEmailPage'));
const InvitePage = lazy(() => import('../community/invites/InvitePage'));
const SettingsScreen = lazy(() => import('./SettingsScreen').then((m) => ({ default: m.SettingsScreen })));

// Screens of later work show their heading until they exist.
const inLayout: [string, string][] = [
  ['friends', 'Amis'],
  ['users/:userId', 'Profil'],
  ['saved', 'Messages sauvegardés'],
  ['explore', 'Explorer'],
  ['discovery', 'Découverte'],
  ['activity', 'Activité'],
  ['dms/:dmId', 'Message privé'],
  ['dms/groups/:groupId', 'Groupe'],
  ['servers/:serverId/leaderboard', 'Classement'],
  ['servers/:serverId/tickets', 'Tickets'],
  ['servers/:serverId/admin', 'Administration'],
  ['admin', 'Statistiques'],
];

// No catch-all: an unknown path draws nothing but the global overlays.
export const routes: RouteObject[] = [
  {
    element: <AppRoot />,
    children: [
      { path: '/', element: <RootRoute /> },
      { path: '/login', element: <LoginPage /> },
      { path: '/register', element: <RegisterPage /> },
      { path: '/verify-email', element: <VerifyEmailPage /> },
      { path: '/invite/:code', element: <InvitePage /> },
      { path: '/friend-invite/:code', element: <Placeholder title="Invitation d'ami" /> },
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
              ...inLayout.map(([path, title]) => ({ path, element: <Placeholder title={title} /> })),
            ],
          },
        ],
      },
    ],
  },
];
