import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createGatewayStore, type GatewayPorts, type SocketLike } from './gatewayStore';
import { reconnectDelay } from './backoff.pure';
import { gatewayUrl } from './url.pure';
import { watchGateway } from './resync';
import { systemClock } from '../clock';

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onerror: SocketLike['onerror'] = null;
  onclose: SocketLike['onclose'] = null;
  sent: unknown[] = [];
  constructor(public url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    // Browsers deliver the close event later, not inside close().
    queueMicrotask(() => this.onclose?.({}));
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  serverClose() {
    this.readyState = 3;
    this.onclose?.({});
  }
  receive(data: string) {
    this.onmessage?.({ data });
  }
}

function setup(opts: { ticket?: () => Promise<unknown>; random?: () => number } = {}) {
  const sockets: FakeSocket[] = [];
  const errors: unknown[][] = [];
  const fetchTicket = vi.fn(opts.ticket ?? (() => Promise.resolve({ ticket: 't/1 ?' })));
  const ports: GatewayPorts = {
    fetchTicket,
    gatewayUrl: (t) => `ws://h/ws?ticket=${encodeURIComponent(t)}`,
    createSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    clock: systemClock,
    random: opts.random ?? (() => 0.5),
    logError: (...args) => errors.push(args),
  };
  const store = createGatewayStore(ports);
  return { store, sockets, fetchTicket, errors, last: () => sockets[sockets.length - 1]! };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe('GatewayStore', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('two simultaneous connect() calls make one ticket request and one socket', async () => {
    const g = setup();
    await Promise.all([g.store.getState().connect(), g.store.getState().connect()]);
    expect(g.fetchTicket).toHaveBeenCalledTimes(1);
    expect(g.sockets).toHaveLength(1);
    expect(g.last().url).toBe('ws://h/ws?ticket=t%2F1%20%3F');
    // Still connecting: a third call does nothing either.
    await g.store.getState().connect();
    expect(g.sockets).toHaveLength(1);
  });

  it('retries after 1, 2, 4, 8, 16, 30, 30 s without a server, and an open resets to 1 s', async () => {
    const g = setup({ ticket: () => Promise.reject(new Error('down')) });
    await g.store.getState().connect();
    const expected = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
    for (const [i, delay] of expected.entries()) {
      expect(g.fetchTicket).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(g.fetchTicket).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(1);
      await flush();
    }
    expect(g.store.getState()._reconnectAttempts).toBe(expected.length + 1);

    g.fetchTicket.mockImplementation(() => Promise.resolve({ ticket: 'ok' }));
    await vi.advanceTimersByTimeAsync(30000);
    await flush();
    g.last().open();
    expect(g.store.getState()).toMatchObject({ connected: true, _reconnectAttempts: 0 });
    // A socket that opens and is closed at once stays at the 1 s delay.
    g.last().serverClose();
    const before = g.fetchTicket.mock.calls.length;
    await vi.advanceTimersByTimeAsync(999);
    expect(g.fetchTicket).toHaveBeenCalledTimes(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(g.fetchTicket).toHaveBeenCalledTimes(before + 1);
  });

  it('an answer without a ticket counts as a failure', async () => {
    const g = setup({ ticket: () => Promise.resolve({}) });
    await g.store.getState().connect();
    expect(g.sockets).toHaveLength(0);
    expect(g.store.getState()).toMatchObject({ _reconnectAttempts: 1, _connecting: false });
    expect(g.store.getState()._reconnectTimeout).not.toBeNull();
  });

  it('heartbeats every 30 s while open and stops on close', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(g.last().sent).toEqual([{ type: 'HEARTBEAT' }, { type: 'HEARTBEAT' }, { type: 'HEARTBEAT' }]);
    g.last().serverClose();
    expect(g.store.getState()._heartbeatInterval).toBeNull();
    const s = g.sockets[0]!;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(s.sent).toHaveLength(3);
  });

  it('after disconnect() there is no heartbeat and no reconnection, even when the close comes later', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    g.store.getState().disconnect();
    await flush(); // the close event arrives after disconnect returned
    await vi.advanceTimersByTimeAsync(120_000);
    expect(g.sockets).toHaveLength(1);
    expect(g.sockets[0]!.sent).toEqual([]);
    expect(g.fetchTicket).toHaveBeenCalledTimes(1);
    expect(g.store.getState()).toMatchObject({
      socket: null,
      connected: false,
      _reconnectTimeout: null,
      _heartbeatInterval: null,
      _reconnectAttempts: 0,
      _connecting: false,
    });
  });

  it('disconnect() while the ticket is being fetched opens nothing', async () => {
    let resolve!: (v: unknown) => void;
    const g = setup({ ticket: () => new Promise((r) => (resolve = r)) });
    const pending = g.store.getState().connect();
    g.store.getState().disconnect();
    resolve({ ticket: 'late' });
    await pending;
    expect(g.sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(g.fetchTicket).toHaveBeenCalledTimes(1);
  });

  it('dispatches by type in registration order; a throwing handler does not stop the others', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    const seen: string[] = [];
    g.store.getState().on('MESSAGE_CREATE', () => seen.push('a'));
    g.store.getState().on('MESSAGE_CREATE', () => {
      throw new Error('boom');
    });
    g.store.getState().on('MESSAGE_CREATE', (m) => seen.push(`c:${m.message.id}`));
    g.store.getState().on('SERVER_UPDATE', () => seen.push('other'));
    g.last().receive(JSON.stringify({ type: 'MESSAGE_CREATE', server_id: 's1', message: { id: '7', channel_id: 'c1', author_id: 'u1' } }));
    expect(seen).toEqual(['a', 'c:7']);
    expect(g.errors.map((e) => e[0])).toEqual(['[ws] handler "MESSAGE_CREATE" a levé']);
    g.last().receive('{not json');
    expect(g.errors[1]![0]).toBe('[ws] message JSON invalide');
    g.last().receive(JSON.stringify({ type: 'NOBODY' }));
    expect(seen).toEqual(['a', 'c:7']);
  });

  it('reads each frame once: handlers get typed members, and a frame with a wrong member reaches none', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    const seen: unknown[] = [];
    g.store.getState().on('TYPING_START', (m) => seen.push([m.channel_id, m.user_id, m.username]));
    g.store.getState().on('MEMBER_TIMEOUT', (m) => seen.push([m.server_id, m.user_id]));
    g.last().receive(JSON.stringify({ type: 'TYPING_START', channel_id: 12, user_id: '3', username: 'bob', extra: true }));
    g.last().receive(JSON.stringify({ type: 'TYPING_START', channel_id: 'c1' }));
    g.last().receive(JSON.stringify({ type: 'TYPING_START', channel_id: 'c1', user_id: '3', username: 4 }));
    g.last().receive(JSON.stringify({ type: 'MEMBER_TIMEOUT', server_id: 's1', user_id: { id: 'u' } }));
    g.last().receive(JSON.stringify(['TYPING_START']));
    g.last().receive('null');
    g.last().receive(JSON.stringify({ type: 'MEMBER_TIMEOUT', server_id: 7, user_id: 8 }));
    expect(seen).toEqual([
      ['12', '3', 'bob'],
      ['7', '8'],
    ]);
    expect(g.errors).toEqual([]);
  });

  it('sends only catalogued client messages, with their members', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    g.store.getState().send({ type: 'TYPING_START', channel_id: 'c9' });
    // @ts-expect-error a server event is not a client message
    g.store.getState().send({ type: 'MESSAGE_CREATE', channel_id: 'c9' });
    // @ts-expect-error the channel is required
    g.store.getState().send({ type: 'SUBSCRIBE_CHANNEL' });
    expect(g.last().sent[0]).toEqual({ type: 'TYPING_START', channel_id: 'c9' });
  });

  it('unsubscribes a handler by identity; twice is harmless', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    const seen: string[] = [];
    const h1 = () => seen.push('h1');
    const h2 = () => seen.push('h2');
    const off1 = g.store.getState().on('FRIEND_REMOVED', h1);
    g.store.getState().on('FRIEND_REMOVED', h2);
    const offY = g.store.getState().on('FRIEND_REQUEST', h1);
    off1();
    off1();
    g.last().receive('{"type":"FRIEND_REMOVED"}');
    g.last().receive('{"type":"FRIEND_REQUEST"}');
    expect(seen).toEqual(['h2', 'h1']);
    offY();
    g.last().receive('{"type":"FRIEND_REQUEST"}');
    expect(seen).toEqual(['h2', 'h1']);
  });

  it('onOpen callbacks run on every later open; subscribeChannel only sends while open', async () => {
    const g = setup();
    const channels: string[] = [];
    g.store.getState().subscribeChannel('dropped');
    g.store.getState().onOpen(() => {
      g.store.getState().subscribeChannel('c1');
      channels.push('open');
    });
    await g.store.getState().connect();
    g.last().open();
    expect(g.last().sent).toEqual([{ type: 'SUBSCRIBE_CHANNEL', channel_id: 'c1' }]);
    g.last().serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    await flush();
    g.last().open();
    expect(g.sockets).toHaveLength(2);
    expect(g.last().sent).toEqual([{ type: 'SUBSCRIBE_CHANNEL', channel_id: 'c1' }]);
    expect(channels).toEqual(['open', 'open']);
  });
});

describe('reconnectDelay', () => {
  it.each([
    [0, 0, 800],
    [0, 0.999999, 1199.9996],
    [1, 0.5, 2000],
    [4, 0.5, 16000],
    [5, 0.5, 30000],
    [40, 0, 24000],
    [2000, 0.5, 30000],
  ])('attempt %i with random %f → %f ms', (n, r, ms) => {
    expect(reconnectDelay(n, () => r)).toBeCloseTo(ms, 3);
  });
});

describe('gatewayUrl', () => {
  it.each([
    [{ desktop: true, serviceOrigin: 'https://chat.example.org', pageProtocol: 'lumenwick-app:', pageHost: 'app' }, 'wss://chat.example.org/ws?ticket=a%2Bb'],
    [{ desktop: true, serviceOrigin: 'http://127.0.0.1:8080', pageProtocol: 'lumenwick-app:', pageHost: 'app' }, 'ws://127.0.0.1:8080/ws?ticket=a%2Bb'],
    [{ desktop: false, serviceOrigin: '', pageProtocol: 'https:', pageHost: 'chat.example.org:8443' }, 'wss://chat.example.org:8443/ws?ticket=a%2Bb'],
    [{ desktop: false, serviceOrigin: '', pageProtocol: 'http:', pageHost: 'localhost:5173' }, 'ws://localhost:5173/ws?ticket=a%2Bb'],
  ])('%o', (ctx, url) => {
    expect(gatewayUrl('a+b', ctx)).toBe(url);
  });
});

describe('watchGateway', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function page(g: ReturnType<typeof setup>) {
    let visible = true;
    let listener: (() => void) | null = null;
    const resync = vi.fn();
    const stop = watchGateway(g.store, {
      isSignedIn: () => true,
      isVisible: () => visible,
      onVisibilityChange: (fn) => {
        listener = fn;
        return () => (listener = null);
      },
      clock: systemClock,
      resync,
    });
    return {
      resync,
      stop,
      setVisible(v: boolean) {
        visible = v;
        listener?.();
      },
    };
  }

  it('resynchronises on every open', async () => {
    const g = setup();
    const p = page(g);
    await g.store.getState().connect();
    g.last().open();
    expect(p.resync).toHaveBeenCalledTimes(1);
    g.last().serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    await flush();
    g.last().open();
    expect(p.resync).toHaveBeenCalledTimes(2);
  });

  it.each([
    [59_000, 0],
    [61_000, 1],
  ])('hidden %i ms with the socket open → %i resync', async (hiddenMs, count) => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    const p = page(g);
    p.setVisible(false);
    vi.setSystemTime(Date.now() + hiddenMs);
    p.setVisible(true);
    expect(p.resync).toHaveBeenCalledTimes(count);
  });

  it('coming back to a closed socket reconnects at once instead of waiting for the backoff', async () => {
    const g = setup();
    await g.store.getState().connect();
    g.last().open();
    const p = page(g);
    g.store.setState({ _reconnectAttempts: 5 });
    g.last().serverClose(); // 30 s backoff pending
    p.setVisible(false);
    p.setVisible(true);
    await flush();
    expect(g.fetchTicket).toHaveBeenCalledTimes(2);
    expect(g.sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(40_000);
    expect(g.fetchTicket).toHaveBeenCalledTimes(2);
  });
});
