// What the rest of the client may use of community. Screens and dialogs are exported lazily:
// importing this file never pulls one into the first bundle.
import { lazy } from '@/foundation/ui/lazyScreen';

export { computeRights, has, flag, PERMISSIONS, PERMISSION_LIST, PERMISSION_GROUPS, type Rights, type PermissionName } from './permissions/rights.pure';

export const InvitePage = lazy(() => import('./invites/InvitePage'));
export const InviteDialog = lazy(() => import('./invites/InviteDialog'));
export const ServerSettingsDialog = lazy(() => import('./admin/ServerSettingsDialog'));
export const OverwriteEditor = lazy(() => import('./permissions/OverwriteEditor'));
