import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Clock, TimerHandle } from '../clock';
import { reconnectDelay } from './backoff.pure';
import { parseServerMessage } from '@/protocol/parse.pure';
import type { ClientMessage, ClientMessageOf, ServerEventType, ServerMessage, ServerMessageOf } from '@/protocol/generated';

export const HEARTBEAT_INTERVAL_MS = 30_000;

export type GatewayHandler<K extends ServerEventType = ServerEventType> = (message: ServerMessageOf<K>) => void;

/** Subscribes a handler to one event type; returns its removal. */
export type GatewayOn = <K extends ServerEventType>(type: K, handler: GatewayHandler<K>) => () => void;

/** The part of a WebSocket the store uses; tests hand in a fake. */
export interface SocketLike {
  readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

const CONNECTING = 0;
const OPEN = 1;

type Timer = TimerHandle;

/** Everything the store needs from outside: the ticket, the socket, the clock. */
export interface GatewayPorts {
  fetchTicket(): Promise<unknown>;
  gatewayUrl(ticket: string): string;
  createSocket(url: string): SocketLike;
  clock: Clock;
  random(): number;
  logError(...args: unknown[]): void;
}

export interface GatewayState {
  socket: SocketLike | null;
  connected: boolean;
  _reconnectTimeout: Timer | null;
  _heartbeatInterval: Timer | null;
  _reconnectAttempts: number;
  _connecting: boolean;
  handlers: Map<ServerEventType, ((message: ServerMessage) => void)[]>;
  _openCallbacks: Set<() => void>;

  connect(): Promise<void>;
  disconnect(): void;
  send(message: ClientMessage): void;
  on: GatewayOn;
  onOpen(callback: () => void): () => void;
  subscribeChannel(channelId: string): void;
  /** Return to the page: drop the pending backoff and try again at once. */
  reconnectNow(): void;
}

function ticketOf(answer: unknown): string | null {
  if (answer && typeof answer === 'object' && 'ticket' in answer) {
    const t = (answer as { ticket: unknown }).ticket;
    if (typeof t === 'string' && t !== '') return t;
  }
  return null;
}

export type GatewayStore = StoreApi<GatewayState>;

export function createGatewayStore(ports: GatewayPorts): GatewayStore {
  return createStore<GatewayState>()((set, get) => {
    const scheduleReconnect = () => {
      const n = get()._reconnectAttempts;
      const timer = ports.clock.setTimeout(
        () => {
          set({ _reconnectTimeout: null });
          void get().connect();
        },
        reconnectDelay(n, ports.random),
      );
      set({ _reconnectTimeout: timer, _reconnectAttempts: n + 1 });
    };

    const attach = (socket: SocketLike) => {
      socket.onopen = () => {
        const beat: ClientMessageOf<'HEARTBEAT'> = { type: 'HEARTBEAT' };
        const heartbeat = ports.clock.setInterval(() => {
          if (socket.readyState === OPEN) socket.send(JSON.stringify(beat));
        }, HEARTBEAT_INTERVAL_MS);
        set({ socket, connected: true, _reconnectAttempts: 0, _heartbeatInterval: heartbeat });
        for (const cb of [...get()._openCallbacks]) {
          try {
            cb();
          } catch (err) {
            ports.logError('[ws] onOpen a levé', err);
          }
        }
      };
      socket.onmessage = (ev) => dispatch(ev.data);
      socket.onerror = () => {};
      socket.onclose = () => {
        // A socket that `disconnect` or a newer socket replaced has nothing left to say.
        if (get().socket !== socket) return;
        const hb = get()._heartbeatInterval;
        if (hb !== null) ports.clock.clearInterval(hb);
        set({ socket: null, connected: false, _heartbeatInterval: null });
        scheduleReconnect();
      };
    };

    const dispatch = (data: unknown) => {
      let frame: unknown;
      try {
        frame = JSON.parse(String(data));
      } catch (err) {
        ports.logError('[ws] message JSON invalide', err);
        return;
      }
      // Checked once here, so handlers receive typed members; an unknown or malformed frame is dropped.
      const message = parseServerMessage(frame);
      if (!message) return;
      const list = get().handlers.get(message.type);
      if (!list) return;
      for (const handler of [...list]) {
        try {
          handler(message);
        } catch (err) {
          ports.logError(`[ws] handler "${message.type}" a levé`, err);
        }
      }
    };

    return {
      socket: null,
      connected: false,
      _reconnectTimeout: null,
      _heartbeatInterval: null,
      _reconnectAttempts: 0,
      _connecting: false,
      handlers: new Map(),
      _openCallbacks: new Set(),

      async connect() {
        const { _connecting, socket } = get();
        if (_connecting) return;
        if (socket && (socket.readyState === OPEN || socket.readyState === CONNECTING)) return;
        set({ _connecting: true });
        let ticket: string | null = null;
        try {
          ticket = ticketOf(await ports.fetchTicket());
        } catch {
          ticket = null;
        }
        // `disconnect` during the ticket request wins: nothing may be opened after it.
        if (!get()._connecting) return;
        if (ticket === null) {
          set({ _connecting: false });
          scheduleReconnect();
          return;
        }
        const created = ports.createSocket(ports.gatewayUrl(ticket));
        set({ _connecting: false });
        attach(created);
        set({ socket: created });
      },

      disconnect() {
        const { _reconnectTimeout, _heartbeatInterval, socket } = get();
        if (_reconnectTimeout !== null) ports.clock.clearTimeout(_reconnectTimeout);
        if (_heartbeatInterval !== null) ports.clock.clearInterval(_heartbeatInterval);
        set({
          socket: null,
          connected: false,
          _reconnectTimeout: null,
          _heartbeatInterval: null,
          _reconnectAttempts: 0,
          _connecting: false,
        });
        if (socket) {
          socket.onopen = null;
          socket.onmessage = null;
          try {
            socket.close();
          } catch {
            // Already closed or never opened: nothing to release.
          }
        }
      },

      send(message) {
        const socket = get().socket;
        if (socket && socket.readyState === OPEN) socket.send(JSON.stringify(message));
      },

      on(type, handler) {
        // The map is keyed by type, so a handler only ever receives messages of its own type.
        const entry = handler as (message: ServerMessage) => void;
        const handlers = get().handlers;
        const list = handlers.get(type) ?? [];
        handlers.set(type, [...list, entry]);
        return () => {
          const current = get().handlers.get(type);
          if (!current) return;
          const i = current.indexOf(entry);
          if (i < 0) return;
          const next = current.slice(0, i).concat(current.slice(i + 1));
          if (next.length) get().handlers.set(type, next);
          else get().handlers.delete(type);
        };
      },

      onOpen(callback) {
        get()._openCallbacks.add(callback);
        return () => {
          get()._openCallbacks.delete(callback);
        };
      },

      subscribeChannel(channelId) {
        get().send({ type: 'SUBSCRIBE_CHANNEL', channel_id: channelId });
      },

      reconnectNow() {
        const pending = get()._reconnectTimeout;
        if (pending !== null) ports.clock.clearTimeout(pending);
        set({ _reconnectTimeout: null, _reconnectAttempts: 0 });
        void get().connect();
      },
    };
  });
}
