import { useMutation } from '@tanstack/react-query';
import { toast } from 'sonner';
import { useFoundationStores } from '@/foundation/stores';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { markServerRead, setChannelMuted, setFocusMode, setServerMuted } from './api';
import { useNotificationStores } from './stores';

/** The mark follows the choice at once; a refused request puts it back. */
export function useToggleChannelMute() {
  const { notificationMute } = useNotificationStores();
  return useMutation({
    mutationFn: (vars: { channelId: string; mute: boolean }) => setChannelMuted(vars.channelId, vars.mute),
    onMutate: ({ channelId, mute }) => notificationMute.getState().setMuted(channelId, mute),
    onError: (_err, { channelId, mute }) => {
      notificationMute.getState().setMuted(channelId, !mute);
      toast.error('Impossible de modifier les notifications');
    },
  });
}

export function useToggleServerMute() {
  const { notificationMute } = useNotificationStores();
  return useApiMutation({
    mutationFn: (vars: { serverId: string; mute: boolean }) => setServerMuted(vars.serverId, vars.mute),
    onSuccess: (_data, { serverId, mute }) => notificationMute.getState().setServerMuted(serverId, mute),
    success: (_data, { mute }) => (mute ? 'Serveur mis en sourdine' : 'Notifications réactivées'),
    failure: { text: 'Impossible de modifier les notifications' },
  });
}

export function useMarkServerRead() {
  const { unread } = useNotificationStores();
  return useApiMutation({
    mutationFn: markServerRead,
    onSuccess: () => unread.getState().fetchAll(),
    success: 'Serveur marqué comme lu',
    failure: { text: 'Impossible de marquer comme lu' },
  });
}

/** Turns focus mode over on the server, then in the signed-in user. */
export function useToggleFocusMode() {
  const { auth } = useFoundationStores();
  return useApiMutation({
    mutationFn: setFocusMode,
    onSuccess: (focus_mode) => auth.getState().updateMe({ focus_mode }),
    success: (focus_mode) => (focus_mode ? 'Mode focus activé 🔕' : 'Mode focus désactivé 🔔'),
    failure: { serverOr: 'Erreur' },
  });
}
