import { useMutation, useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { errorText } from '@/foundation/http/errors';
import { useFoundationStores } from '@/foundation/stores';
import { confirmTwoFactor, disableTwoFactor, revokeSession, startTwoFactorSetup } from './api';
import { settingsKeys } from './queries';

export function useStartTwoFactorSetup() {
  return useMutation({
    mutationFn: startTwoFactorSetup,
    onError: (error) => toast.error(errorText(error, "Impossible d'initialiser le 2FA")),
  });
}

function useSecondFactorChange(send: (code: string) => Promise<void>, enabledAfter: boolean) {
  const queryClient = useQueryClient();
  const { auth } = useFoundationStores();
  return useMutation({
    mutationFn: send,
    // Waiting for the refetch keeps the old state from flashing back before the new one arrives.
    onSuccess: async () => {
      auth.getState().updateMe({ totp_enabled: enabledAfter });
      await queryClient.invalidateQueries({ queryKey: settingsKeys.me() });
    },
    onError: (error) => toast.error(errorText(error, 'Code invalide')),
  });
}

export const useConfirmTwoFactor = () => useSecondFactorChange(confirmTwoFactor, true);
export const useDisableTwoFactor = () => useSecondFactorChange(disableTwoFactor, false);

export function useRevokeSession() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: revokeSession,
    onSettled: () => queryClient.invalidateQueries({ queryKey: settingsKeys.sessions() }),
  });
}

/** Every other session at once; one refused deletion does not hold back the rest. */
export function useRevokeSessions() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (ids: string[]) => Promise.allSettled(ids.map(revokeSession)),
    onSettled: () => queryClient.invalidateQueries({ queryKey: settingsKeys.sessions() }),
  });
}
