import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import type { QueryClient } from '@tanstack/react-query';
import { ApiClient } from '../foundation/api';
import { useAuthStore } from '../foundation/authStore';
import { SERVER_URL } from '../foundation/serviceOrigin';
import { configureGateway, gatewayStore, watchGateway, RESYNC_KEY_PREFIXES } from '../foundation/gateway';
import { registerGlobalHandlers } from '../foundation/events/globalHandlers';
import { presenceStore } from '../foundation/events/presenceStore';
import { TypingRule } from '../foundation/events/typingRule';
import { typingStore } from '../foundation/events/typingStore';
import { muteStore, registerUnreadCounting, unreadStore } from '../foundation/notifications';
import { qk } from '../foundation/events/queryKeys';

/**
 * Everything that runs while a user is signed in: the gateway, the global event handlers and
 * the resynchronisation after a gap. Started again for every different user id.
 */
export function useSignedInRuntime(queryClient: QueryClient): void {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const navigate = useNavigate();

  useEffect(() => {
    if (!userId) return;
    configureGateway({
      fetchTicket: () => ApiClient.post('/auth/ws-ticket', {}).then((r) => r.data),
      serviceOrigin: SERVER_URL,
    });
    const gateway = gatewayStore.getState();
    const typing = new TypingRule(
      typingStore.getState(),
      { setTimeout: (fn, ms) => window.setTimeout(fn, ms), clearTimeout: (h) => window.clearTimeout(h as number) },
      () => useAuthStore.getState().user?.id ?? null,
    );
    const offHandlers = registerGlobalHandlers(gateway.on, {
      cache: {
        invalidate: (key) => void queryClient.invalidateQueries({ queryKey: [...key] }),
        remove: (key) => queryClient.removeQueries({ queryKey: [...key] }),
      },
      toast: {
        success: (text, o) => toast.success(text, { duration: o.duration, icon: o.icon === 'rocket' ? '🚀' : undefined }),
        error: (text, o) => toast.error(text, { duration: o.duration }),
      },
      navigate: (path) => navigate(path),
      presence: presenceStore.getState(),
      selfId: () => useAuthStore.getState().user?.id ?? null,
      mergeMe: (patch) => useAuthStore.getState().updateMe(patch),
      // Loaded messages arrive with the timeline; until then there is nothing to rewrite.
      updateUserInMessages: () => {},
      typing,
    });
    const offCounting = registerUnreadCounting(gateway.on, {
      increment: (id, serverId) => unreadStore.getState().increment(id, serverId),
      invalidateConversations: () => void queryClient.invalidateQueries({ queryKey: qk.dms() }),
      selfId: () => useAuthStore.getState().user?.id ?? null,
      path: () => window.location.pathname,
      hasFocus: () => document.hasFocus(),
    });
    // Counts again on every (re)connection: messages may have come while the socket was down.
    const offOpen = gateway.onOpen(() => void unreadStore.getState().fetchAll());
    void unreadStore.getState().fetchAll();
    void muteStore.getState().fetch();
    // Asked once per sign-in, and only where system notifications exist at all.
    if (typeof Notification !== 'undefined' && Notification.permission !== 'granted') {
      Notification.requestPermission().catch(() => {});
    }
    const stopWatch = watchGateway(gatewayStore, {
      isSignedIn: () => useAuthStore.getState().user !== null,
      isVisible: () => document.visibilityState === 'visible',
      onVisibilityChange: (fn) => {
        document.addEventListener('visibilitychange', fn);
        return () => document.removeEventListener('visibilitychange', fn);
      },
      now: () => Date.now(),
      resync: () => {
        for (const prefix of RESYNC_KEY_PREFIXES) void queryClient.invalidateQueries({ queryKey: [prefix] });
        void unreadStore.getState().fetchAll();
      },
    });
    void gateway.connect();
    return () => {
      offHandlers();
      offCounting();
      offOpen();
      stopWatch();
      gatewayStore.getState().disconnect();
      presenceStore.getState().reset();
      typingStore.getState().reset();
    };
  }, [userId, queryClient, navigate]);
}
