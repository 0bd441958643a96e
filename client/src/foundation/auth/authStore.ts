import type { AxiosInstance } from 'axios';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, type KeyValueStore } from '../http/client';
import type { User } from '../records';

/** What registration hands back beyond the signed-in user: the code the server shows when it cannot mail it. */
export interface RegisterResult {
  user: User | null;
  devCode: string | null;
}

export interface AuthState {
  user: User | null;
  loading: boolean;
  login(email: string, password: string, totpCode?: string): Promise<void>;
  register(username: string, email: string, password: string): Promise<RegisterResult>;
  logout(): Promise<void>;
  fetchMe(): Promise<void>;
  updateMe(fields: Partial<User>): void;
  /** Keeps the tokens of a sign-in answer (desktop mode); used by the verification screen too. */
  storeTokens(answer: unknown): void;
}

export interface AuthDeps {
  api: AxiosInstance;
  desktop: boolean;
  storage: KeyValueStore;
  signOutSteps(): void;
}

interface SignInAnswer {
  user?: User;
  access_token?: unknown;
  refresh_token?: unknown;
  dev_code?: unknown;
}

type SetState = StoreApi<AuthState>['setState'];
type GetState = StoreApi<AuthState>['getState'];

export function authLogic(deps: AuthDeps) {
  return (set: SetState, get: GetState): AuthState => {
    function storeTokens(answer: unknown): void {
      if (!deps.desktop || !answer || typeof answer !== 'object') return;
      const { access_token, refresh_token } = answer as SignInAnswer;
      if (typeof access_token === 'string') deps.storage.setItem(ACCESS_TOKEN_KEY, access_token);
      if (typeof refresh_token === 'string') deps.storage.setItem(REFRESH_TOKEN_KEY, refresh_token);
    }

    function signedIn(answer: SignInAnswer): void {
      storeTokens(answer);
      if (answer.user) set({ user: answer.user });
    }

    return {
      user: null,
      loading: true,

      async login(email, password, totpCode) {
        const body: Record<string, string> = { email, password };
        if (totpCode) body.totp_code = totpCode;
        const { data } = await deps.api.post<SignInAnswer>('/auth/login', body);
        signedIn(data);
      },

      async register(username, email, password) {
        const { data } = await deps.api.post<SignInAnswer>('/auth/register', { username, email, password });
        signedIn(data);
        const code = data.dev_code;
        return { user: data.user ?? null, devCode: typeof code === 'string' || typeof code === 'number' ? String(code) : null };
      },

      async logout() {
        const body = deps.desktop ? { refresh_token: deps.storage.getItem(REFRESH_TOKEN_KEY) } : {};
        try {
          await deps.api.post('/auth/logout', body);
        } catch {
          // The local sign-out happens whatever the server says.
        }
        if (deps.desktop) deps.storage.clear();
        deps.signOutSteps();
        set({ user: null });
      },

      async fetchMe() {
        if (deps.desktop && !deps.storage.getItem(ACCESS_TOKEN_KEY)) {
          set({ loading: false });
          return;
        }
        try {
          const { data } = await deps.api.get<User>('/users/me', { _sessionCheck: true });
          set({ user: data, loading: false });
        } catch {
          if (deps.desktop) deps.storage.clear();
          set({ loading: false });
        }
      },

      updateMe(fields) {
        const user = get().user;
        if (user) set({ user: { ...user, ...fields } });
      },

      storeTokens,
    };
  };
}

export type AuthStore = StoreApi<AuthState>;

export function createAuthStore(deps: AuthDeps): AuthStore {
  return createStore<AuthState>()(authLogic(deps));
}
