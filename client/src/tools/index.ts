// What the rest of the client may use of the user tools. Screens are exported lazily.
import { lazy } from '@/foundation/ui/lazyScreen';

export const SettingsScreen = lazy(() => import('./settings/SettingsScreen').then((m) => ({ default: m.SettingsScreen })));
