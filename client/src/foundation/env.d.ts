interface ImportMetaEnv {
  readonly VITE_SERVICE_ORIGIN?: string;
  readonly VITE_ADMIN_EMAIL?: string;
  readonly VITE_LEGAL_URL?: string;
  readonly VITE_GIF_ORIGIN?: string;
  readonly VITE_GIF_KEY?: string;
}
