import axios, { AxiosHeaders, type AxiosAdapter, type AxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { IS_DESKTOP } from '../desktop';
import { SERVER_URL } from '../serviceOrigin';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Set on the one replay after a refresh; such a request never refreshes again. */
    _retried?: boolean;
    /**
     * The start-up sign-in check: it may refresh even from a public page (the desktop host
     * always opens on "/"), and a failed refresh leaves navigation to the caller.
     */
    _sessionCheck?: boolean;
  }
}

export const REQUEST_TIMEOUT_MS = 30_000;
export const ACCESS_TOKEN_KEY = 'access_token';
export const REFRESH_TOKEN_KEY = 'refresh_token';

export const PUBLIC_PAGES: readonly string[] = ['/', '/login', '/register', '/verify-email'];
const AUTH_ENDPOINTS = ['/auth/login', '/auth/register', '/auth/refresh'];

export function isPublicPage(path: string): boolean {
  return PUBLIC_PAGES.includes(path);
}

export function isAuthEndpoint(url: string | undefined): boolean {
  return url !== undefined && AUTH_ENDPOINTS.some((p) => url.includes(p));
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  clear(): void;
}

/** What the client needs of the page; tests hand in fakes. */
export interface ApiPorts {
  desktop: boolean;
  baseURL: string;
  storage: KeyValueStore;
  currentPath(): string;
  /** A full page load, so the client starts afresh signed out. */
  goToLogin(): void;
  /** Transport for every request, the refresh included; the default is the browser's. */
  adapter?: AxiosAdapter;
}

interface RefreshAnswer {
  access_token?: unknown;
  refresh_token?: unknown;
}

export function createApiClient(ports: ApiPorts): AxiosInstance {
  const client = axios.create({
    baseURL: ports.baseURL,
    timeout: REQUEST_TIMEOUT_MS,
    withCredentials: true,
    adapter: ports.adapter,
  });
  // The refresh goes around the client: no bearer, no time-out, no interception of its own 401.
  const bare = axios.create({ withCredentials: true, adapter: ports.adapter });

  let gate: Promise<boolean> | null = null;

  async function refresh(): Promise<boolean> {
    const body = ports.desktop ? { refresh_token: ports.storage.getItem(REFRESH_TOKEN_KEY) } : {};
    try {
      const { data } = await bare.post<RefreshAnswer>(`${ports.baseURL}/auth/refresh`, body);
      if (ports.desktop && data && typeof data.access_token === 'string') {
        ports.storage.setItem(ACCESS_TOKEN_KEY, data.access_token);
        if (typeof data.refresh_token === 'string') ports.storage.setItem(REFRESH_TOKEN_KEY, data.refresh_token);
      }
      return true;
    } catch {
      return false;
    }
  }

  function joinRefresh(): Promise<boolean> {
    if (!gate) {
      gate = refresh().finally(() => {
        gate = null;
      });
    }
    return gate;
  }

  function withBearer(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
    if (!ports.desktop) return config;
    const token = ports.storage.getItem(ACCESS_TOKEN_KEY);
    if (token) {
      config.headers = AxiosHeaders.from(config.headers);
      config.headers.set('Authorization', `Bearer ${token}`);
    }
    return config;
  }

  client.interceptors.request.use(withBearer);

  client.interceptors.response.use(undefined, async (error: AxiosError) => {
    const config = error.config;
    const onPublicPage = isPublicPage(ports.currentPath()) && !config?._sessionCheck;
    if (!config || error.response?.status !== 401 || isAuthEndpoint(config.url) || onPublicPage || config._retried) {
      throw error;
    }
    const refreshed = await joinRefresh();
    if (!refreshed) {
      if (ports.desktop) ports.storage.clear();
      // The check runs on every page, an invitation's included: its caller decides where a visitor goes.
      if (!config._sessionCheck && !isPublicPage(ports.currentPath())) ports.goToLogin();
      throw error;
    }
    config._retried = true;
    return client.request(withBearer(config));
  });

  return client;
}

function pageStorage(): KeyValueStore {
  // Storage can be refused (privacy settings); the client then just keeps no tokens.
  try {
    return window.localStorage;
  } catch {
    return { getItem: () => null, setItem: () => undefined, clear: () => undefined };
  }
}

export const localStore: KeyValueStore = pageStorage();

/** The one HTTP client of the page. */
export const ApiClient: AxiosInstance = createApiClient({
  desktop: IS_DESKTOP,
  baseURL: `${SERVER_URL}/api`,
  storage: localStore,
  currentPath: () => window.location.pathname,
  goToLogin: () => window.location.assign('/login'),
});
