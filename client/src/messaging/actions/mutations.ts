// The message actions' writes, each with its toasts; the failure shows the server's text first.
import { useCallback } from 'react';
import { useMutation } from '@tanstack/react-query';
import { toast } from 'sonner';
import { errorText } from '@/foundation/http/errors';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { SAVED_KEY } from '../saved/queries';
import { addFriend, forwardMessage, remindMessage, reportMessage, saveMessage, translateMessage, type ReportReason, type SaveTarget } from './api';

export function useSaveMessage() {
  return useApiMutation<void, SaveTarget>({
    mutationFn: saveMessage,
    invalidates: () => [SAVED_KEY],
    success: 'Message sauvegardé',
    failure: { serverOr: 'Erreur lors de la sauvegarde' },
  });
}

export function useForwardMessage(onDone: () => void) {
  return useApiMutation<void, { messageId: string; channelId: string }>({
    mutationFn: (v) => forwardMessage(v.messageId, v.channelId),
    success: 'Message transféré',
    failure: { serverOr: 'Erreur lors du transfert' },
    onSuccess: onDone,
  });
}

/** A refusal's `message`, else its `error`, else the fallback. */
export function reportFailureText(error: unknown): string {
  const data = (error as { response?: { data?: unknown } } | null)?.response?.data;
  const message = data && typeof data === 'object' ? (data as { message?: unknown }).message : undefined;
  if (typeof message === 'string' && message !== '') return message;
  return errorText(error, 'Erreur lors du signalement');
}

export function useReportMessage(onDone: () => void) {
  return useMutation<void, unknown, { messageId: string; reason: ReportReason; comment: string }>({
    mutationFn: (v) => reportMessage(v.messageId, v.reason, v.comment),
    onSuccess: () => {
      toast.success('Signalement envoyé aux modérateurs');
      onDone();
    },
    onError: (error) => toast.error(reportFailureText(error)),
  });
}

export function useRemindMessage(onDone: () => void) {
  return useApiMutation<void, { messageId: string; at: Date }>({
    mutationFn: (v) => remindMessage(v.messageId, v.at),
    success: 'Rappel programmé',
    failure: { serverOr: 'Impossible de définir le rappel' },
    onSuccess: onDone,
  });
}

export function useAddFriend(userId: string) {
  return useApiMutation<void, void>({
    mutationFn: () => addFriend(userId),
    invalidates: () => [['user_profile', userId]],
    success: 'Demande envoyée !',
    failure: { serverOr: 'Erreur' },
  });
}

/** The French translation of a message; a failure is toasted and rejects. */
export function useTranslate(): { translate(messageId: string): Promise<string> } {
  const translate = useCallback(async (messageId: string) => {
    try {
      return await translateMessage(messageId);
    } catch (error) {
      toast.error(errorText(error, 'Traduction indisponible'));
      throw error;
    }
  }, []);
  return { translate };
}
