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
import {
  conversationMuted,
  notificationsPermitted,
  ownNickname,
  pageNotificationEnv,
  pageSoundPlayer,
  pageTitlePorts,
  registerNotifications,
  registerReminderToast,
  registerUnreadCounting,
  showRouteToast,
  showSystemNotification,
  useMessageStore,
  useNotificationStores,
  watchUnreadTitle,
} from '@/messaging';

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
    const open = (route: string) => void navigate(route);
    const offNotifications = registerNotifications(gateway.on, {
      me: () => {
        const user = auth.getState().user;
        return user ? { id: user.id, username: user.username } : null;
      },
      nickname: (serverId) => ownNickname(queryClient.getQueryData(qk.members(serverId)), selfId()),
      focusMode: () => auth.getState().user?.focus_mode === true,
      path: () => window.location.pathname,
      hasFocus: () => document.hasFocus(),
      permitted: () => notificationsPermitted(pageNotificationEnv),
      channelMuted: (id) => notificationMute.getState().isMuted(id),
      serverMuted: (id) => notificationMute.getState().isServerMuted(id),
      conversationMuted: (id) => conversationMuted(queryClient.getQueryData(qk.dms()), id),
      sounds: pageSoundPlayer(),
      toast: (t) => showRouteToast(t, open),
      notify: (notice) => showSystemNotification(pageNotificationEnv, notice, open),
      invalidateMentions: () => void queryClient.invalidateQueries({ queryKey: qk.userMentions() }),
      onWindowFocus: (fn) => {
        window.addEventListener('focus', fn);
        return () => window.removeEventListener('focus', fn);
      },
    });
    const stopTitle = watchUnreadTitle(unread, notificationMute, pageTitlePorts());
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
      offNotifications();
      stopTitle();
      offReminders();
      offOpen();
      stopWatch();
      gatewayStore.getState().disconnect();
      presence.getState().reset();
      typingStore.getState().reset();
    };
  }, [userId, queryClient, navigate, auth, gatewayStore, presence, typingStore, unread, notificationMute, messages]);
}
