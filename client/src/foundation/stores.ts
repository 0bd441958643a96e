// The foundation's stores, created by the composition root and handed to the screens.
import type { AxiosInstance } from 'axios';
import { useStore } from 'zustand';
import { createAuthStore, type AuthState, type AuthStore } from './auth/authStore';
import { IS_DESKTOP } from './desktop';
import { createPresenceStore, type PresenceStore } from './events/presenceStore';
import { createTypingStore, type TypingState, type TypingStore } from './events/typingStore';
import { createPageGateway, type GatewayState, type GatewayStore } from './gateway';
import { ApiClient, localStore, type KeyValueStore } from './http/client';
import { createDraftStore, pageDraftStorage, type DraftState } from './prefs/draftStore';
import type { KeyValueStore as PrefsStorage } from './prefs/localPrefs';
import { serviceContext } from './serviceContext';
import { SERVER_URL } from './serviceOrigin';
import type { StoreApi } from 'zustand/vanilla';

export interface FoundationStores {
  auth: AuthStore;
  gateway: GatewayStore;
  presence: PresenceStore;
  typing: TypingStore;
  drafts: StoreApi<DraftState>;
}

export interface FoundationPorts {
  api: AxiosInstance;
  desktop: boolean;
  tokenStorage: KeyValueStore;
  draftStorage(): PrefsStorage | null;
  gateway(): GatewayStore;
  /** What else forgets the session on sign-out (stores of the features). */
  signOutSteps(): void;
}

export function createFoundationStores(ports: FoundationPorts): FoundationStores {
  return {
    auth: createAuthStore({ api: ports.api, desktop: ports.desktop, storage: ports.tokenStorage, signOutSteps: ports.signOutSteps }),
    gateway: ports.gateway(),
    presence: createPresenceStore(),
    typing: createTypingStore(),
    drafts: createDraftStore(ports.draftStorage),
  };
}

/** The page's own ports: the one HTTP client, the page's storage, real sockets. */
export function pageFoundationPorts(signOutSteps: () => void): FoundationPorts {
  return {
    api: ApiClient,
    desktop: IS_DESKTOP,
    tokenStorage: localStore,
    draftStorage: pageDraftStorage,
    gateway: () => createPageGateway({ desktop: IS_DESKTOP, serviceOrigin: SERVER_URL }),
    signOutSteps,
  };
}

export const [FoundationStoresProvider, useFoundationStores] = serviceContext<FoundationStores>('FoundationStores');

export function useAuthStore<T>(selector: (state: AuthState) => T): T {
  return useStore(useFoundationStores().auth, selector);
}

export function useGatewayStore<T>(selector: (state: GatewayState) => T): T {
  return useStore(useFoundationStores().gateway, selector);
}

export function useDraftStore<T>(selector: (state: DraftState) => T): T {
  return useStore(useFoundationStores().drafts, selector);
}

export function useTypingStore<T>(selector: (state: TypingState) => T): T {
  return useStore(useFoundationStores().typing, selector);
}
