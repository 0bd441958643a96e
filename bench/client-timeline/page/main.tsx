// Mounts the real MessageList over the real message store with generated messages, and exposes
// the three measured scenarios to the runner (window.__bench).
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import '@/shell/global.css';
import { qk } from '@/foundation/query/keys';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { createNotificationStores, NotificationStoresProvider } from '@/messaging/notifications/stores';
import { decodeMessage, type Message } from '@/messaging/timeline/message';
import { createMessageStore } from '@/messaging/timeline/messageStore';
import { MessageList } from '@/messaging/timeline/MessageList';
import { MessageStoreProvider } from '@/messaging/timeline/stores';

const AUTHORS = [
  ['u1', 'Camille'],
  ['u2', 'Yanis'],
  ['u3', 'Inès'],
  ['u4', 'Léo'],
] as const;
const TEXTS = [
  'Bonjour à tous, la réunion est déplacée à **15 h**.',
  'Quelqu’un a regardé le ticket `#4127` ? Le test échoue encore sur la branche principale.',
  'Oui, je m’en occupe cet après-midi.',
  '> Le test échoue encore\nC’est corrigé par https://exemple.fr/pr/88 je pense.',
  'Merci ! 🎉',
  'Voici la liste :\n- préparer la démo\n- relire la doc\n- *publier* la version',
  'Ok pour moi.',
];
const HOUR = 3_600_000;
const START = Date.now() - 30 * 24 * HOUR;
const offline = () => Promise.reject(new Error('offline'));

function raw(channelId: string, n: number, at: number): Record<string, unknown> {
  const [authorId, name] = AUTHORS[Math.floor(n / 3) % AUTHORS.length]!;
  const extra: Record<string, unknown> = {};
  if (n % 17 === 5) extra.reactions = [{ emoji: '👍', count: 2, me: n % 2 === 0 }, { emoji: '🎉', count: 1, me: false }];
  if (n % 23 === 7) Object.assign(extra, { reply_to: String(n - 3), reply_to_username: 'Yanis', reply_to_content: TEXTS[1] });
  if (n % 29 === 11) extra.attachments = [{ id: `a${n}`, url: '/uploads/0123456789abcdef0123456789abcdef.pdf', filename: 'compte-rendu.pdf', content_type: 'application/pdf', size: 248_113 }];
  if (n % 31 === 3) extra.content = '[sticker:🐱:chat]';
  return {
    id: String(n),
    channel_id: channelId,
    author_id: authorId,
    author_username: name,
    content: TEXTS[n % TEXTS.length],
    created_at: new Date(at).toISOString(),
    edited_at: n % 13 === 0 ? new Date(at + 60_000).toISOString() : null,
    ...extra,
  };
}

/** n messages of a channel, ids from `first`, a few minutes apart, ending now. */
function history(channelId: string, first: number, n: number, endAt = Date.now() - 60_000): Message[] {
  const out: Message[] = [];
  for (let i = 0; i < n; i++) out.push(decodeMessage(raw(channelId, first + i, endAt - (n - i) * 4 * 60_000)));
  return out;
}

const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
queryClient.setQueryData(['user_settings'], {});
queryClient.setQueryData(qk.customEmojis('s1'), []);
const stores = createTestStores();
stores.auth.setState({ user: { id: 'u1', username: 'Camille' } });
const notifications = createNotificationStores({ get: offline, post: offline });
const store = createMessageStore(stores.typing);
const root = createRoot(document.getElementById('root')!);

let loadMore: (() => Promise<boolean>) | undefined;
const noop = () => {};

function show(channelId: string) {
  root.render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <NotificationStoresProvider value={notifications}>
          <MessageStoreProvider value={store}>
            <MessageList
              key={channelId}
              channelId={channelId}
              serverId="s1"
              onLoadMore={loadMore}
              onDeleteMessage={noop}
              onEditMessage={noop}
              onAddReaction={noop}
              onReply={noop}
              onPinMessage={noop}
            />
          </MessageStoreProvider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
}

const nextPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
let channelSeq = 0;

const bench = {
  /** A fresh channel of 500 stored messages: ms from the switch to the painted frame. */
  async switchChannel(): Promise<number> {
    const channelId = `c${++channelSeq}`;
    store.getState().addMessages(channelId, history(channelId, channelSeq * 10_000, 500), false);
    const t0 = performance.now();
    flushSync(() => show(channelId));
    await nextPaint();
    return performance.now() - t0;
  },
  /** `rate` MESSAGE_CREATE per second for `seconds`, each decoded and added as the gateway does. */
  async flood(rate: number, seconds: number): Promise<{ delivered: number; longTasks: number[] }> {
    const channelId = `c${++channelSeq}`;
    store.getState().addMessages(channelId, history(channelId, 900_000, 500), false);
    flushSync(() => show(channelId));
    await nextPaint();
    const longTasks: number[] = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
    observer.observe({ type: 'longtask', buffered: false });
    const total = rate * seconds;
    const start = performance.now();
    let delivered = 0;
    await new Promise<void>((resolve) => {
      // Each gateway frame is its own task, as WebSocket messages are.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const due = Math.min(total, Math.floor(((performance.now() - start) / 1000) * rate));
        if (delivered < due) {
          const frame = JSON.stringify({ type: 'MESSAGE_CREATE', message: raw(channelId, 1_000_000 + delivered, Date.now()), server_id: 's1' });
          const parsed = JSON.parse(frame) as { message: unknown };
          store.getState().addMessage(decodeMessage(parsed.message));
          delivered++;
        }
        if (delivered >= total) resolve();
        else if (delivered < due) channel.port2.postMessage(0);
        else setTimeout(() => channel.port2.postMessage(0), 1);
      };
      channel.port2.postMessage(0);
    });
    await nextPaint();
    observer.disconnect();
    return { delivered, longTasks };
  },
  /** Scrolls up through `total` messages of history paged in 50 at a time: frames per second. */
  async scrollHistory(total: number, pxPerFrame: number): Promise<{ fps: number; frames: number; seconds: number; reachedFirst: boolean }> {
    const channelId = `c${++channelSeq}`;
    const all = history(channelId, 2_000_000, total);
    store.getState().addMessages(channelId, all.slice(-50), false);
    loadMore = async () => {
      const oldest = store.getState().messagesByChannel[channelId]?.[0];
      const index = oldest ? all.findIndex((m) => m.id === oldest.id) : -1;
      if (index <= 0) return false;
      store.getState().addMessages(channelId, all.slice(Math.max(0, index - 50), index), true);
      return true;
    };
    flushSync(() => show(channelId));
    await nextPaint();
    const scroller = document.querySelector<HTMLElement>('[data-testid="timeline"]')!;
    let frames = 0;
    const start = performance.now();
    await new Promise<void>((resolve) => {
      const step = () => {
        frames++;
        const first = store.getState().messagesByChannel[channelId]?.[0];
        if (scroller.scrollTop <= 0 && first?.id === all[0]!.id) return resolve();
        if (performance.now() - start > 300_000) return resolve();
        scroller.scrollTop = Math.max(0, scroller.scrollTop - pxPerFrame);
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const seconds = (performance.now() - start) / 1000;
    loadMore = undefined;
    return { fps: frames / seconds, frames, seconds, reachedFirst: store.getState().messagesByChannel[channelId]?.[0]?.id === all[0]!.id };
  },
  /** A channel drawn for a look: settled at the bottom. */
  async sample(): Promise<void> {
    const channelId = `c${++channelSeq}`;
    store.getState().addMessages(channelId, history(channelId, 3_000_000, 60), false);
    stores.typing.getState().setTyping(channelId, 'u2', 'Yanis');
    flushSync(() => show(channelId));
    await nextPaint();
  },
};

(window as unknown as { __bench: typeof bench }).__bench = bench;
(window as unknown as { __ready: boolean }).__ready = true;
