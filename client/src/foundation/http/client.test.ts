import type { AxiosAdapter, AxiosResponse, InternalAxiosRequestConfig } from 'axios';
import { AxiosError } from 'axios';
import { describe, expect, it, vi } from 'vitest';
import { createApiClient, type KeyValueStore } from './client';
import { errorText } from './errors';

interface Call {
  url: string;
  authorization: string | undefined;
  body: unknown;
  timeout: number | undefined;
}

type Handler = (call: Call, config: InternalAxiosRequestConfig) => { status: number; data?: unknown } | Promise<{ status: number; data?: unknown }>;

/** A transport that records every request and answers from `handler`. */
function fakeTransport(handler: Handler) {
  const calls: Call[] = [];
  const adapter: AxiosAdapter = async (config) => {
    const url = `${config.baseURL && !config.url?.startsWith('http') ? config.baseURL : ''}${config.url ?? ''}`;
    const authorization = config.headers?.get?.('Authorization') as string | undefined;
    const body = typeof config.data === 'string' ? JSON.parse(config.data) : config.data;
    const call = { url, authorization: authorization ?? undefined, body, timeout: config.timeout };
    calls.push(call);
    const answer = await handler(call, config);
    const response: AxiosResponse = { data: answer.data, status: answer.status, statusText: '', headers: {}, config };
    if (answer.status >= 200 && answer.status < 300) return response;
    throw new AxiosError(`status ${answer.status}`, 'ERR_BAD_RESPONSE', config, null, response);
  };
  return { adapter, calls };
}

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    clear: () => data.clear(),
  };
}

function setup(opts: { desktop: boolean; path?: string; storage?: ReturnType<typeof memoryStore>; handler: Handler }) {
  const storage = opts.storage ?? memoryStore();
  const goToLogin = vi.fn();
  const transport = fakeTransport(opts.handler);
  const client = createApiClient({
    desktop: opts.desktop,
    baseURL: opts.desktop ? 'http://svc.test/api' : '/api',
    storage,
    currentPath: () => opts.path ?? '/friends',
    goToLogin,
    adapter: transport.adapter,
  });
  return { client, storage, goToLogin, calls: transport.calls };
}

const isRefresh = (c: Call) => c.url.endsWith('/auth/refresh');

/** A server whose access tokens are valid only when they equal `valid.token`. */
function tokenServer(valid: { token: string }, refreshAnswer: () => { status: number; data?: unknown }): Handler {
  return (call) => {
    if (isRefresh(call)) return refreshAnswer();
    return call.authorization === `Bearer ${valid.token}` ? { status: 200, data: { ok: call.url } } : { status: 401, data: { error: 'unauthorized' } };
  };
}

describe('ApiClient refresh gate', () => {
  it('shares one refresh between three simultaneous 401s and replays each once with the new token', async () => {
    const valid = { token: 'new-access' };
    let releaseRefresh!: () => void;
    const refreshHeld = new Promise<void>((r) => (releaseRefresh = r));
    const storage = memoryStore({ access_token: 'old-access', refresh_token: 'r1' });
    const { client, calls } = setup({
      desktop: true,
      storage,
      handler: async (call) => {
        if (isRefresh(call)) {
          await refreshHeld;
          return { status: 200, data: { access_token: 'new-access', refresh_token: 'r2' } };
        }
        return tokenServer(valid, () => ({ status: 500 }))(call, {} as InternalAxiosRequestConfig);
      },
    });

    const pending = ['/a', '/b', '/c'].map((p) => client.get(p));
    await vi.waitFor(() => expect(calls.filter(isRefresh)).toHaveLength(1));
    releaseRefresh();
    const answers = await Promise.all(pending);

    expect(answers.map((a) => a.data)).toEqual([{ ok: 'http://svc.test/api/a' }, { ok: 'http://svc.test/api/b' }, { ok: 'http://svc.test/api/c' }]);
    expect(calls.filter(isRefresh)).toHaveLength(1);
    const replays = calls.filter((c) => !isRefresh(c) && c.authorization === 'Bearer new-access');
    expect(replays.map((c) => c.url).sort()).toEqual(['http://svc.test/api/a', 'http://svc.test/api/b', 'http://svc.test/api/c']);
    expect(storage.data.get('refresh_token')).toBe('r2');
  });

  it('sends the refresh outside the client: no bearer, no time-out, the stored refresh token in the body', async () => {
    const { client, calls } = setup({
      desktop: true,
      storage: memoryStore({ access_token: 'stale', refresh_token: 'r1' }),
      handler: tokenServer({ token: 'fresh' }, () => ({ status: 200, data: { access_token: 'fresh' } })),
    });
    await client.get('/users/me');
    const refresh = calls.find(isRefresh)!;
    expect(refresh.url).toBe('http://svc.test/api/auth/refresh');
    expect(refresh.authorization).toBeUndefined();
    expect(refresh.timeout ?? 0).toBe(0);
    expect(refresh.body).toEqual({ refresh_token: 'r1' });
    expect(calls[0]!.timeout).toBe(30_000);
  });

  it('starts a new refresh for a 401 that comes after the gate emptied', async () => {
    let n = 0;
    const valid = { token: 'none-yet' };
    const { client, calls } = setup({
      desktop: true,
      storage: memoryStore({ access_token: 'stale', refresh_token: 'r' }),
      handler: tokenServer(valid, () => {
        valid.token = `t${++n}`;
        return { status: 200, data: { access_token: valid.token } };
      }),
    });
    await client.get('/one');
    valid.token = 'expired-again';
    await client.get('/two');
    expect(calls.filter(isRefresh)).toHaveLength(2);
  });

  it.each([
    ['an auth endpoint', '/auth/login', '/friends', false],
    ['the register endpoint', '/auth/register', '/friends', false],
    ['a public page', '/users/me', '/login', false],
    ['the home page', '/users/me', '/', false],
    ['a request already replayed', '/users/me', '/friends', true],
  ])('passes a 401 on %s straight to the caller', async (_what, url, path, retried) => {
    const { client, calls, goToLogin } = setup({
      desktop: false,
      path,
      handler: (call) => (isRefresh(call) ? { status: 200, data: {} } : { status: 401, data: { error: 'Identifiants invalides' } }),
    });
    const failure = client.get(url, { _retried: retried });
    await expect(failure).rejects.toMatchObject({ response: { status: 401, data: { error: 'Identifiants invalides' } } });
    expect(calls.filter(isRefresh)).toHaveLength(0);
    expect(calls).toHaveLength(1);
    expect(goToLogin).not.toHaveBeenCalled();
  });

  it('a page path that only starts like a public page still refreshes', async () => {
    const { client, calls } = setup({
      desktop: false,
      path: '/login/extra',
      handler: (call) => (isRefresh(call) ? { status: 200, data: {} } : { status: 401 }),
    });
    await expect(client.get('/x')).rejects.toMatchObject({ response: { status: 401 } });
    expect(calls.filter(isRefresh)).toHaveLength(1);
  });

  it('passes the replay’s second 401 on without another refresh', async () => {
    const { client, calls } = setup({
      desktop: false,
      handler: (call) => (isRefresh(call) ? { status: 200, data: {} } : { status: 401 }),
    });
    await expect(client.get('/servers')).rejects.toMatchObject({ response: { status: 401 } });
    expect(calls.map((c) => c.url)).toEqual(['/api/servers', '/api/auth/refresh', '/api/servers']);
  });

  it.each([
    ['a network failure', () => Promise.reject(new AxiosError('Network Error', 'ERR_NETWORK'))],
    ['a 403', () => ({ status: 403, data: { error: 'Interdit' } })],
    ['a 500', () => ({ status: 500 })],
  ])('never refreshes on %s', async (_what, answer) => {
    const { client, calls } = setup({
      desktop: false,
      handler: (call) => (isRefresh(call) ? { status: 200 } : (answer() as ReturnType<Handler>)),
    });
    await expect(client.get('/servers')).rejects.toBeTruthy();
    expect(calls).toHaveLength(1);
  });

  it('browser mode: empty refresh body, no bearer, nothing stored', async () => {
    const storage = memoryStore();
    let refreshed = false;
    const { client, calls } = setup({
      desktop: false,
      storage,
      handler: (call) => {
        if (isRefresh(call)) {
          refreshed = true;
          return { status: 200, data: { access_token: 'leaked?' } };
        }
        return refreshed ? { status: 200, data: 'ok' } : { status: 401 };
      },
    });
    await client.get('/users/me');
    expect(calls.find(isRefresh)!.body).toEqual({});
    expect(calls.every((c) => c.authorization === undefined)).toBe(true);
    expect(storage.data.size).toBe(0);
  });

  it('desktop mode without a stored refresh token sends null, and the refusal signs out', async () => {
    const storage = memoryStore({ access_token: 'stale', lw_theme: 'light', 'lw-drafts': '{}' });
    const { client, calls, goToLogin } = setup({
      desktop: true,
      storage,
      handler: (call) => (isRefresh(call) ? { status: 401, data: { error: 'expired' } } : { status: 401 }),
    });
    await expect(client.get('/servers')).rejects.toMatchObject({ response: { status: 401 } });
    expect(calls.find(isRefresh)!.body).toEqual({ refresh_token: null });
    expect(storage.data.size).toBe(0);
    expect(goToLogin).toHaveBeenCalledTimes(1);
  });

  it('browser mode keeps local storage when the refresh fails, and still goes to sign in', async () => {
    const storage = memoryStore({ lw_theme: 'light' });
    const { client, goToLogin } = setup({ desktop: false, storage, handler: () => ({ status: 401 }) });
    await expect(client.get('/servers')).rejects.toMatchObject({ response: { status: 401 } });
    expect(storage.data.get('lw_theme')).toBe('light');
    expect(goToLogin).toHaveBeenCalledTimes(1);
  });

  it('a refresh answer without access_token stores nothing and replays with the old token', async () => {
    const storage = memoryStore({ access_token: 'old', refresh_token: 'r' });
    let attempts = 0;
    const { client, calls } = setup({
      desktop: true,
      storage,
      handler: (call) => {
        if (isRefresh(call)) return { status: 200, data: { refresh_token: 'ignored' } };
        return ++attempts === 1 ? { status: 401 } : { status: 200, data: 'ok' };
      },
    });
    await client.get('/servers');
    expect(Object.fromEntries(storage.data)).toEqual({ access_token: 'old', refresh_token: 'r' });
    expect(calls.filter((c) => !isRefresh(c)).map((c) => c.authorization)).toEqual(['Bearer old', 'Bearer old']);
  });

  it('the sign-in check may refresh from a public page but never navigates when that fails', async () => {
    const ok = setup({
      desktop: true,
      path: '/',
      storage: memoryStore({ access_token: 'stale', refresh_token: 'r' }),
      handler: tokenServer({ token: 'fresh' }, () => ({ status: 200, data: { access_token: 'fresh' } })),
    });
    await expect(ok.client.get('/users/me', { _sessionCheck: true })).resolves.toMatchObject({ status: 200 });

    const refused = setup({ desktop: true, path: '/', storage: memoryStore({ access_token: 'stale' }), handler: () => ({ status: 401 }) });
    await expect(refused.client.get('/users/me', { _sessionCheck: true })).rejects.toMatchObject({ response: { status: 401 } });
    expect(refused.goToLogin).not.toHaveBeenCalled();
  });

  // A signed-out visitor of an invitation must stay on it; the guard of the signed-in screens sends
  // everyone else to sign in.
  it.each(['/invite/abc', '/legal', '/friends', '/servers/1/channels/2'])('a failed sign-in check on %s refreshes once and leaves the page where it is', async (path) => {
    for (const desktop of [true, false]) {
      const storage = memoryStore(desktop ? { access_token: 'stale', refresh_token: 'old' } : {});
      const { client, calls, goToLogin } = setup({ desktop, path, storage, handler: () => ({ status: 401 }) });
      await expect(client.get('/users/me', { _sessionCheck: true })).rejects.toMatchObject({ response: { status: 401 } });
      expect(calls.filter(isRefresh)).toHaveLength(1);
      expect(goToLogin).not.toHaveBeenCalled();
      if (desktop) expect(storage.data.size).toBe(0);
    }
  });
});

describe('errorText', () => {
  const failure = (data: unknown) => new AxiosError('x', 'ERR', undefined, null, { data, status: 400 } as AxiosResponse);
  it.each([
    [failure({ error: "Ce nom d'utilisateur est déjà pris" }), "Ce nom d'utilisateur est déjà pris"],
    [failure({ error: '' }), 'Erreur'],
    [failure({ message: 'autre' }), 'Erreur'],
    [failure('<html>'), 'Erreur'],
    [new Error('network'), 'Erreur'],
  ])('%#', (error, expected) => {
    expect(errorText(error, 'Erreur')).toBe(expected);
  });
});
