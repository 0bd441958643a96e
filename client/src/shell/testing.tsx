// The whole client for tests of the shell: every store, no network.
import { createNotificationStores } from '@/messaging';
import { testFoundationPorts } from '@/foundation/testing/stores';
import { createClient, type Client } from './client';

const offline = () => Promise.reject(new Error('no network in tests'));

export function createTestClient(): Client {
  return createClient((signOutSteps) => testFoundationPorts({ signOutSteps }), createNotificationStores({ get: offline, post: offline }));
}
