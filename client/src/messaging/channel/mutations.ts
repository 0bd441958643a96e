// Writing in a channel: sending with files, and the row actions (edit, delete).
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import type { AxiosError } from 'axios';
import { attachmentsForm, attachmentsSize, uploadAttachments } from '../composer/upload';
import type { ComposerAttachment } from '../composer/attachments';
import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { useFoundationStores } from '@/foundation/stores';
import { useNotificationStores } from '../notifications/stores';
import { deleteMessage, editMessage, kickMember, postMessage, saveChannelNotif, setPinned, verifyMembership, type ChannelNotif, type NewMessage } from './api';
import { sendFailureText, slowmodeToast, slowmodeWait } from './channelView.pure';

export type OutgoingFile = Pick<ComposerAttachment, 'file' | 'ttlHours'>;

export interface SendInput {
  text: string;
  replyTo: string | null;
  files: readonly OutgoingFile[];
  lifetimeSeconds: number | null;
}

export interface SendPorts {
  post(body: NewMessage): Promise<string>;
  /** The upload routine: it shows its own progress and failure toasts. */
  upload(messageId: string, form: FormData, totalBytes: number): Promise<unknown>;
  remove(messageId: string): Promise<void>;
}

export interface SendEffects {
  setDraft(text: string): void;
  startCountdown(seconds: number): void;
  toast(text: string): void;
}

/**
 * Posts the message, then its files. A failed upload deletes the pending message before the text
 * goes back to the draft, so that sending it again leaves no copy behind. Answers whether it sent.
 */
export async function sendMessage(ports: SendPorts, effects: SendEffects, input: SendInput, slowmodeDelay: number): Promise<boolean> {
  const hasFiles = input.files.length > 0;
  let messageId: string;
  try {
    messageId = await ports.post({
      content: input.text === '' ? null : input.text,
      reply_to: input.replyTo,
      expires_at_seconds: input.lifetimeSeconds,
      has_attachments: hasFiles,
    });
  } catch (error) {
    const response = (error as AxiosError | null)?.response;
    if (input.text !== '') effects.setDraft(input.text);
    if (response?.status === 429) {
      const n = slowmodeWait(response.data, slowmodeDelay);
      effects.startCountdown(n);
      effects.toast(slowmodeToast(n));
    } else {
      effects.toast(sendFailureText(response?.data));
    }
    return false;
  }
  if (hasFiles && messageId) {
    try {
      await ports.upload(messageId, attachmentsForm(input.files), attachmentsSize(input.files));
    } catch {
      // The upload routine has shown why.
      await ports.remove(messageId).catch(() => {});
      if (input.text !== '') effects.setDraft(input.text);
      return false;
    }
  }
  return true;
}

export function useSendMessage(serverId: string, channelId: string, slowmodeDelay: number, startCountdown: (n: number) => void) {
  const { drafts } = useFoundationStores();
  return useMutation({
    mutationFn: (input: SendInput) =>
      sendMessage(
        {
          post: (body) => postMessage(serverId, channelId, body),
          upload: (messageId, form, total) => uploadAttachments(serverId, channelId, messageId, form, total),
          remove: (messageId) => deleteMessage(serverId, channelId, messageId),
        },
        { setDraft: (text) => drafts.getState().setDraft(channelId, text), startCountdown, toast: (text) => toast.error(text) },
        input,
        slowmodeDelay,
      ),
  });
}

/** The list's row actions; what they change comes back through the gateway. */
export function useMessageActions(serverId: string, channelId: string) {
  const edit = useApiMutation<void, { messageId: string; content: string }>({
    mutationFn: ({ messageId, content }) => editMessage(serverId, channelId, messageId, content),
    failure: { serverOr: 'Modification impossible' },
  });
  const remove = useApiMutation<void, string>({
    mutationFn: (messageId) => deleteMessage(serverId, channelId, messageId),
    success: 'Message supprimé',
    failure: { serverOr: 'Suppression impossible' },
  });
  return { edit, remove };
}

export function useUnpin(serverId: string, channelId: string) {
  return useApiMutation<void, string>({
    mutationFn: (messageId) => setPinned(serverId, channelId, messageId, false),
    invalidates: () => [qk.pinned(channelId)],
    success: 'Message désépinglé',
    failure: { text: 'Impossible de désépingler' },
  });
}

export function useKickMember(serverId: string) {
  return useApiMutation<void, string>({
    mutationFn: (userId) => kickMember(serverId, userId),
    invalidates: () => [qk.members(serverId)],
    failure: { serverOr: "Impossible d'expulser ce membre" },
  });
}

export function useVerifyMembership(serverId: string) {
  return useApiMutation<void, void>({
    mutationFn: () => verifyMembership(serverId),
    invalidates: () => [qk.server(serverId)],
    success: 'Accès accordé !',
    failure: { serverOr: 'Erreur de vérification' },
  });
}

export function useSaveChannelNotif(channelId: string) {
  const queryClient = useQueryClient();
  const { notificationMute } = useNotificationStores();
  return useApiMutation<void, ChannelNotif>({
    mutationFn: (setting) => saveChannelNotif(channelId, setting),
    onSuccess: (_data, setting) => {
      notificationMute.getState().setMuted(channelId, setting.muted);
      queryClient.setQueryData(['channel_notif', channelId], setting);
    },
    success: 'Préférences sauvegardées',
    failure: { text: 'Erreur de sauvegarde' },
  });
}
