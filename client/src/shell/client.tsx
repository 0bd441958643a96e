// The composition root: every store and the query cache are created here once, in order, and
// handed to the screens through providers. Nothing is built when a module is imported.
import type { ReactNode } from 'react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { createQueryClient } from '@/foundation/query/queryClient';
import { createFoundationStores, FoundationStoresProvider, pageFoundationPorts, type FoundationPorts, type FoundationStores } from '@/foundation/stores';
import { clearNotificationStores, createNotificationStores, NotificationStoresProvider, type NotificationStores } from '@/messaging';
import { createMessageStore, MessageStoreProvider, type MessageStore } from '@/messaging';

export interface Client {
  queryClient: QueryClient;
  stores: FoundationStores;
  notifications: NotificationStores;
  messages: MessageStore;
}

export function createClient(
  ports: (signOutSteps: () => void) => FoundationPorts = pageFoundationPorts,
  notifications: NotificationStores = createNotificationStores(),
): Client {
  const stores = createFoundationStores(
    ports(() => {
      clearNotificationStores(notifications);
      messages.getState().clear();
    }),
  );
  const messages = createMessageStore(stores.typing);
  return { queryClient: createQueryClient(), stores, notifications, messages };
}

export function ClientProvider({ client, children }: { client: Client; children: ReactNode }) {
  return (
    <QueryClientProvider client={client.queryClient}>
      <FoundationStoresProvider value={client.stores}>
        <NotificationStoresProvider value={client.notifications}>
          <MessageStoreProvider value={client.messages}>{children}</MessageStoreProvider>
        </NotificationStoresProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>
  );
}
