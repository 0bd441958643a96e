import type { ReactNode } from 'react';
import { act, renderHook, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { toast } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import { useApiMutation, type ApiMutationOptions } from './useApiMutation';

function refusal(error?: string) {
  return Object.assign(new Error('refused'), { response: { status: 400, data: error ? { error } : {} } });
}

function setup<TData, TVars>(options: ApiMutationOptions<TData, TVars>) {
  const queryClient = new QueryClient();
  const invalidated: unknown[] = [];
  vi.spyOn(queryClient, 'invalidateQueries').mockImplementation(async (filters) => {
    invalidated.push(filters?.queryKey);
  });
  const success = vi.spyOn(toast, 'success').mockReturnValue('t');
  const error = vi.spyOn(toast, 'error').mockReturnValue('t');
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
  const { result } = renderHook(() => useApiMutation(options), { wrapper });
  return { result, invalidated, success, error };
}

describe('useApiMutation', () => {
  it('invalidates, then toasts the success built from the answer and the variables', async () => {
    const order: string[] = [];
    const m = setup({
      mutationFn: async (name: string) => ({ id: `${name}-1` }),
      invalidates: (name, data) => [
        ['server', name],
        ['channel', data.id],
      ],
      onSuccess: () => void order.push('onSuccess'),
      success: (data, name) => `${name} → ${data.id}`,
    });
    await act(async () => m.result.current.mutate('s1'));
    await waitFor(() => expect(m.success).toHaveBeenCalledWith('s1 → s1-1'));
    expect(m.invalidated).toEqual([
      ['server', 's1'],
      ['channel', 's1-1'],
    ]);
    expect(order).toEqual(['onSuccess']);
    expect(m.error).not.toHaveBeenCalled();
  });

  it.each([
    ['the server’s text wins by default', undefined, refusal('Nom déjà pris'), 'Nom déjà pris'],
    ['"Erreur" when the server says nothing', undefined, refusal(), 'Erreur'],
    ['the operation’s fallback', { serverOr: 'Erreur lors de la création' }, refusal(), 'Erreur lors de la création'],
    ['a fixed text ignores the server', { text: 'Impossible de booster' }, refusal('détail interne'), 'Impossible de booster'],
  ] as const)('failure: %s', async (_case, failure, thrown, shown) => {
    const onError = vi.fn();
    const m = setup({ mutationFn: () => Promise.reject(thrown), invalidates: () => [['servers']], failure, onError });
    await act(async () => m.result.current.mutate());
    await waitFor(() => expect(m.error).toHaveBeenCalledWith(shown));
    expect(onError).toHaveBeenCalledTimes(1);
    expect(m.invalidated).toEqual([]);
    expect(m.success).not.toHaveBeenCalled();
  });

  it('picks the failure text from the variables', async () => {
    const m = setup({
      mutationFn: (_hide: boolean) => Promise.reject(refusal()),
      failure: (hide) => ({ text: hide ? 'Erreur lors du masquage' : "Erreur lors de l'affichage" }),
    });
    await act(async () => m.result.current.mutate(false));
    await waitFor(() => expect(m.error).toHaveBeenCalledWith("Erreur lors de l'affichage"));
  });
});
