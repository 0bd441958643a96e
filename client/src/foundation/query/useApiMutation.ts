import { useMutation, useQueryClient, type UseMutationResult } from '@tanstack/react-query';
import { toast } from 'sonner';
import { errorText } from '../http/errors';

/** The failure toast: `serverOr` shows the server's `error` when it sent one, `text` always its own. */
export type FailureToast = { serverOr: string } | { text: string };

export interface ApiMutationOptions<TData, TVars> {
  mutationFn(vars: TVars): Promise<TData>;
  /** Key prefixes marked stale after success; the mutation settles once they are fetched again. */
  invalidates?(vars: TVars, data: TData): readonly (readonly unknown[])[];
  /** The toast shown after success (and after the invalidation). */
  success?: string | ((data: TData, vars: TVars) => string);
  failure?: FailureToast | ((vars: TVars) => FailureToast);
  onSuccess?(data: TData, vars: TVars): void | Promise<void>;
  onError?(error: unknown, vars: TVars): void;
}

export function failureText(error: unknown, failure: FailureToast = { serverOr: 'Erreur' }): string {
  return 'text' in failure ? failure.text : errorText(error, failure.serverOr);
}

/**
 * A write through the HTTP client: invalidation, the success toast and the one failure toast are
 * said once here, so a screen only names them. `isPending` is the screen's busy flag.
 */
export function useApiMutation<TData = unknown, TVars = void>(options: ApiMutationOptions<TData, TVars>): UseMutationResult<TData, unknown, TVars> {
  const queryClient = useQueryClient();
  return useMutation<TData, unknown, TVars>({
    mutationFn: (vars) => options.mutationFn(vars),
    onSuccess: async (data, vars) => {
      const keys = options.invalidates?.(vars, data) ?? [];
      await Promise.all(keys.map((queryKey) => queryClient.invalidateQueries({ queryKey: [...queryKey] })));
      await options.onSuccess?.(data, vars);
      const success = typeof options.success === 'function' ? options.success(data, vars) : options.success;
      if (success) toast.success(success);
    },
    onError: (error, vars) => {
      options.onError?.(error, vars);
      const failure = typeof options.failure === 'function' ? options.failure(vars) : options.failure;
      toast.error(failureText(error, failure));
    },
  });
}
