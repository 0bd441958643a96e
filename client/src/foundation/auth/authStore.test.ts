import type { AxiosInstance } from 'axios';
import { describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { KeyValueStore } from '../http/client';
import { authLogic, type AuthState } from './authStore';

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), clear: () => data.clear() };
}

const ALICE = { id: '17', username: 'alice', status: 'online' as const };
const SIGN_IN = { user: ALICE, access_token: 'acc', refresh_token: 'ref' };

function makeStore(opts: {
  desktop: boolean;
  storage?: ReturnType<typeof memoryStore>;
  get?: () => Promise<unknown>;
  post?: (url: string, body: unknown) => Promise<unknown>;
}) {
  const storage = opts.storage ?? memoryStore();
  const api = {
    get: vi.fn(opts.get ?? (async () => ({ data: ALICE }))),
    post: vi.fn(opts.post ?? (async () => ({ data: SIGN_IN }))),
  };
  const signOutSteps = vi.fn();
  const store = createStore<AuthState>()(authLogic({ api: api as unknown as AxiosInstance, desktop: opts.desktop, storage, signOutSteps }));
  return { store, api, storage, signOutSteps };
}

describe('AuthStore', () => {
  it('desktop mode with an empty local storage starts signed out without any request', async () => {
    const { store, api } = makeStore({ desktop: true });
    expect(store.getState().loading).toBe(true);
    await store.getState().fetchMe();
    expect(api.get).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ loading: false, user: null });
  });

  it('the sign-in check sets the user from /users/me', async () => {
    const { store, api } = makeStore({ desktop: false });
    await store.getState().fetchMe();
    expect(api.get).toHaveBeenCalledWith('/users/me', { _sessionCheck: true });
    expect(store.getState()).toMatchObject({ loading: false, user: ALICE });
  });

  it.each([
    [true, 0],
    [false, 1],
  ])('a failed check (desktop %s) leaves the user signed out with %i stored keys', async (desktop, keysLeft) => {
    const storage = memoryStore(desktop ? { access_token: 'x' } : { lw_theme: 'light' });
    const { store } = makeStore({ desktop, storage, get: () => Promise.reject(new Error('401')) });
    await store.getState().fetchMe();
    expect(store.getState()).toMatchObject({ loading: false, user: null });
    expect(storage.data.size).toBe(keysLeft);
  });

  it('login sends totp_code only when a code is given, and keeps the tokens in desktop mode', async () => {
    const { store, api, storage } = makeStore({ desktop: true });
    await store.getState().login('a@b.fr', 'secret123');
    await store.getState().login('a@b.fr', 'secret123', '123456');
    expect(api.post.mock.calls).toEqual([
      ['/auth/login', { email: 'a@b.fr', password: 'secret123' }],
      ['/auth/login', { email: 'a@b.fr', password: 'secret123', totp_code: '123456' }],
    ]);
    expect(store.getState().user).toEqual(ALICE);
    expect(Object.fromEntries(storage.data)).toEqual({ access_token: 'acc', refresh_token: 'ref' });
  });

  it('browser mode stores no token even when the answer carries some', async () => {
    const { store, storage } = makeStore({ desktop: false });
    await store.getState().register('alice', 'a@b.fr', 'secret123');
    expect(store.getState().user).toEqual(ALICE);
    expect(storage.data.size).toBe(0);
  });

  it.each([
    [{ ...SIGN_IN, dev_code: '0427' }, '0427'],
    [{ ...SIGN_IN, dev_code: 427 }, '427'],
    [SIGN_IN, null],
    [{ ...SIGN_IN, dev_code: null }, null],
  ])('registration hands the screen the user and the code shown without mail (%#)', async (answer, devCode) => {
    const { store } = makeStore({ desktop: true, post: async () => ({ data: answer }) });
    await expect(store.getState().register('alice', 'a@b.fr', 'secret123')).resolves.toEqual({ user: ALICE, devCode });
  });

  it('a refused sign-in propagates and leaves the user unset', async () => {
    const refusal = Object.assign(new Error('401'), { response: { status: 401, data: { error: 'Identifiants invalides' } } });
    const { store } = makeStore({ desktop: false, post: () => Promise.reject(refusal) });
    await expect(store.getState().login('a@b.fr', 'nope')).rejects.toBe(refusal);
    expect(store.getState().user).toBeNull();
  });

  it.each([
    [true, { refresh_token: 'ref' }, 0],
    [false, {}, 1],
  ])('logout (desktop %s) posts %o, ignores a failure and signs out locally', async (desktop, body, keysLeft) => {
    const storage = memoryStore({ access_token: 'acc', refresh_token: 'ref', lw_theme: 'light' });
    const { store, api, signOutSteps } = makeStore({ desktop, storage, post: () => Promise.reject(new Error('offline')) });
    store.setState({ user: ALICE, loading: false });
    await store.getState().logout();
    expect(api.post).toHaveBeenCalledWith('/auth/logout', body);
    expect(store.getState().user).toBeNull();
    expect(signOutSteps).toHaveBeenCalledTimes(1);
    expect(storage.data.size).toBe(desktop ? keysLeft : 3);
  });

  it('updateMe merges into the signed-in user and does nothing when signed out', () => {
    const { store } = makeStore({ desktop: false });
    store.getState().updateMe({ status: 'dnd' });
    expect(store.getState().user).toBeNull();
    store.setState({ user: ALICE });
    store.getState().updateMe({ status: 'dnd', custom_status: 'en réunion' });
    expect(store.getState().user).toEqual({ ...ALICE, status: 'dnd', custom_status: 'en réunion' });
  });
});
