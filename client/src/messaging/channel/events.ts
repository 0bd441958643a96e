// The channel screen's own gateway handlers: the member's timeouts in this server, and purges of
// this channel.
import type { GatewayOn } from '@/foundation/gateway';
import { purgeToast } from './channelView.pure';

export interface ChannelEventDeps {
  serverId: string;
  channelId: string;
  setTimeoutEnd(end: Date | null): void;
  clearChannel(channelId: string): void;
  toast(text: string): void;
}

export function registerChannelEvents(on: GatewayOn, deps: ChannelEventDeps): () => void {
  const offs = [
    on('USER_TIMEOUT', (m) => {
      if (m.server_id !== deps.serverId) return;
      const end = new Date(m.expires_at);
      deps.setTimeoutEnd(Number.isNaN(end.getTime()) ? null : end);
    }),
    on('USER_TIMEOUT_LIFTED', (m) => {
      if (m.server_id === deps.serverId) deps.setTimeoutEnd(null);
    }),
    on('CHANNEL_PURGE', (m) => {
      if (m.channel_id !== deps.channelId) return;
      deps.clearChannel(m.channel_id);
      deps.toast(purgeToast(m.deleted));
    }),
  ];
  return () => offs.forEach((off) => off());
}
