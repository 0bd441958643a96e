// The sections of the settings screen, in list order. A new section is one entry here.
import type { ComponentType } from 'react';
import type { SectionInfo } from './nav.pure';
import SecuritySection from './security/SecuritySection';
import SessionsSection from './sessions/SessionsSection';

export interface SettingsSection extends SectionInfo {
  Component: ComponentType;
}

export const SECTIONS: readonly SettingsSection[] = [
  {
    id: 'security',
    label: 'Sécurité',
    group: 'Confidentialité',
    words: 'mot de passe 2fa a2f double authentification totp code',
    Component: SecuritySection,
  },
  {
    id: 'sessions',
    label: 'Sessions',
    group: 'Confidentialité',
    words: 'appareils connectés déconnexion à distance',
    Component: SessionsSection,
  },
];
