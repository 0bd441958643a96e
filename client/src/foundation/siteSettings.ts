import { serviceBase } from './serviceOrigin';

// Instance settings chosen at build time; an instance sets them with VITE_ADMIN_EMAIL and VITE_LEGAL_URL.
export const ADMIN_EMAIL: string = import.meta.env.VITE_ADMIN_EMAIL || 'admin@lumenwick.local';

/** Absolute, so that the desktop host opens it in the system browser. */
export function legalPageUrl(): string {
  return import.meta.env.VITE_LEGAL_URL || `${serviceBase()}/legal`;
}

export const DOWNLOAD_VERSION = '3.17.0';

export function downloadUrl(file: string): string {
  return `${serviceBase()}/downloads/${file}`;
}
