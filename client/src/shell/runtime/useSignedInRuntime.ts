import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import type { QueryClient } from '@tanstack/react-query';
import { systemClock } from '@/foundation/clock';
import { registerGlobalHandlers } from '@/foundation/events/globalHandlers';
import { TypingRule } from '@/foundation/events/typingRule';
import { watchGateway, RESYNC_KEY_PREFIXES } from '@/foundation/gateway';
import { qk } from '@/foundation/query/keys';
import { useAuthStore, useFoundationStores } from '@/foundation/stores';
import { registerReminderToast, registerUnreadCounting, useMessageStore, useNotificationStores } from '@/messaging';

/**
 * Everything that runs while a user is signed in: the gateway, the global event handlers and
 * the resynchronisation after a gap. Started again for every different user id.
 */
export function useSignedInRuntime(queryClient: QueryClient): void {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const { auth, gateway: gatewayStore, presence, typing: typingStore } = useFoundationStores();
  const { unread, notificationMute } = useNotificationStores();
  const messages = useMessageStore();
  const navigate = useNavigate();

  useEffect(() => {
    if (!userId) return;
    const selfId = () => auth.getState().user?.id ?? null;
    const gateway = gatewayStore.getState();
    const typing = new TypingRule(typingStore.getState(), systemClock, selfId);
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
      presence: presence.getState(),
      selfId,
      mergeMe: (patch) => auth.getState().updateMe(patch),
      updateUserInMessages: (user) => messages.getState().updateUserInMessages(user.id, user.username, user.avatar),
      typing,
    });
    const offCounting = registerUnreadCounting(gateway.on, {
      increment: (id, serverId) => unread.getState().increment(id, serverId),
      invalidateConversations: () => void queryClient.invalidateQueries({ queryKey: qk.dms() }),
      selfId,
      path: () => window.location.pathname,
      hasFocus: () => document.hasFocus(),
    });
    const offReminders = registerReminderToast(gateway.on, (text) => toast(text, { icon: '⏰', duration: 10_000 }));
    // Counts again on every (re)connection: messages may have come while the socket was down.
    const offOpen = gateway.onOpen(() => void unread.getState().fetchAll());
    void unread.getState().fetchAll();
    void notificationMute.getState().fetch();
    // Asked once per sign-in, and only where system notifications exist at all.
    if (typeof Notification !== 'undefined' && Notification.permission !== 'granted') {
      Notification.requestPermission().catch(() => {});
    }
    const stopWatch = watchGateway(gatewayStore, {
      isSignedIn: () => auth.getState().user !== null,
      isVisible: () => document.visibilityState === 'visible',
      onVisibilityChange: (fn) => {
        document.addEventListener('visibilitychange', fn);
        return () => document.removeEventListener('visibilitychange', fn);
      },
      clock: systemClock,
      resync: () => {
        for (const prefix of RESYNC_KEY_PREFIXES) void queryClient.invalidateQueries({ queryKey: [prefix] });
        void unread.getState().fetchAll();
      },
    });
    void gateway.connect();
    return () => {
      offHandlers();
      offCounting();
      offReminders();
      offOpen();
      stopWatch();
      gatewayStore.getState().disconnect();
      presence.getState().reset();
      typingStore.getState().reset();
    };
  }, [userId, queryClient, navigate, auth, gatewayStore, presence, typingStore, unread, notificationMute, messages]);
}
