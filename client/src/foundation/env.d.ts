interface ImportMetaEnv {
  readonly VITE_SERVICE_ORIGIN?: string;
  readonly VITE_ADMIN_EMAIL?: string;
  readonly VITE_LEGAL_URL?: string;
}
