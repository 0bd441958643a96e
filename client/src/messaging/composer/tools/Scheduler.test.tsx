import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import type { ServerMessage } from '@/protocol/generated/messages';
import { cancelScheduled, fetchScheduled, scheduleMessage, type ScheduledMessage } from './api';
import { Scheduler, type SchedulerProps } from './Scheduler';

vi.mock('./api', () => ({ fetchScheduled: vi.fn(), scheduleMessage: vi.fn(), cancelScheduled: vi.fn() }));
const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const NOW = new Date(2026, 11, 16, 17, 0, 30).getTime();
const pendingOne: ScheduledMessage = { id: 'p1', send_at: '2026-12-20T08:15:00.000Z', content: 'Réunion demain' };

function mount(props: Partial<SchedulerProps> = {}) {
  const stores = createTestStores();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
  const onScheduled = vi.fn();
  const onClose = vi.fn();
  render(
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <button type="button">dehors</button>
        <Scheduler serverId="s1" channelId="c1" text="Bonjour à tous" onScheduled={onScheduled} onClose={onClose} clock={{ now: () => NOW }} {...props} />
      </FoundationStoresProvider>
    </QueryClientProvider>,
  );
  const field = () => screen.getByLabelText("Date et heure d'envoi") as HTMLInputElement;
  const program = () => fireEvent.click(screen.getByRole('button', { name: 'Programmer' }));
  return { stores, onScheduled, onClose, field, program };
}

const refusal = (status: number, error?: string) => Object.assign(new Error('refused'), { response: { status, data: error ? { error } : {} } });

beforeEach(() => {
  vi.mocked(fetchScheduled).mockResolvedValue([pendingOne]);
  vi.mocked(scheduleMessage).mockImplementation(async (_s, _c, content, send_at) => ({ id: 'p2', content, send_at }));
  vi.mocked(cancelScheduled).mockResolvedValue();
});

describe('Scheduler', () => {
  it('shows the text, an earliest time one minute ahead, and the pending messages', async () => {
    const s = mount();
    screen.getByText('Bonjour à tous');
    expect(s.field().min).toBe('2026-12-16T17:02');
    const item = (await screen.findByText('Réunion demain')).closest('li')!;
    expect(within(item).getByText(new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short', timeStyle: 'short' }).format(Date.parse(pendingOne.send_at)))).toBeTruthy();
    expect(fetchScheduled).toHaveBeenCalledWith('s1', 'c1');
  });

  it('asks for a text when the composer is empty', () => {
    mount({ text: '' });
    screen.getByText("Écris un message dans l'input avant de programmer.");
  });

  it.each([
    { text: '   ', time: '2026-12-17T09:30', toast: 'Message vide' },
    { text: 'Salut', time: '', toast: 'Choisir une date' },
  ])('refuses "$text" at "$time" with "$toast"', ({ text, time, toast }) => {
    const s = mount({ text });
    fireEvent.change(s.field(), { target: { value: time } });
    s.program();
    expect(toasts.error).toHaveBeenCalledWith(toast);
    expect(scheduleMessage).not.toHaveBeenCalled();
  });

  it('schedules the text at the local time in UTC, clears the time and reloads the list', async () => {
    let answer!: () => void;
    vi.mocked(scheduleMessage).mockImplementationOnce((_s, _c, content, send_at) => new Promise((resolve) => (answer = () => resolve({ id: 'p2', content, send_at }))));
    const s = mount();
    await screen.findByText('Réunion demain');
    fireEvent.change(s.field(), { target: { value: '2026-12-17T09:30' } });
    s.program();
    expect(((await screen.findByRole('button', { name: 'Programmation...' })) as HTMLButtonElement).disabled).toBe(true);
    answer();
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Message programmé'));
    expect(scheduleMessage).toHaveBeenCalledWith('s1', 'c1', 'Bonjour à tous', new Date(2026, 11, 17, 9, 30).toISOString());
    expect(s.onScheduled).toHaveBeenCalledTimes(1);
    expect(s.field().value).toBe('');
    expect(fetchScheduled).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the server text', refusal(400, 'La date doit être dans le futur'), 'La date doit être dans le futur'],
    ['"Erreur" without one', new Error('network'), 'Erreur'],
  ])('a failed schedule toasts %s and keeps the time', async (_name, error, text) => {
    vi.mocked(scheduleMessage).mockRejectedValueOnce(error);
    const s = mount();
    fireEvent.change(s.field(), { target: { value: '2026-12-17T09:30' } });
    s.program();
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(text));
    expect(s.onScheduled).not.toHaveBeenCalled();
    expect(s.field().value).toBe('2026-12-17T09:30');
  });

  it.each([
    [true, 'Message annulé'],
    [false, "Impossible d'annuler"],
  ])('cancelling a pending message (server agrees: %s) toasts "%s"', async (agrees, text) => {
    if (!agrees) vi.mocked(cancelScheduled).mockRejectedValueOnce(refusal(404, 'Introuvable'));
    mount();
    const item = (await screen.findByText('Réunion demain')).closest('li')!;
    fireEvent.click(within(item).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(agrees ? toasts.success : toasts.error).toHaveBeenCalledWith(text));
    expect(cancelScheduled).toHaveBeenCalledWith('p1');
  });

  it("reloads the list when a message of the channel arrives, not another channel's", async () => {
    const s = mount();
    await screen.findByText('Réunion demain');
    vi.mocked(fetchScheduled).mockResolvedValue([]);
    const arrive = (channel_id: string) =>
      act(() => {
        for (const handler of s.stores.gateway.getState().handlers.get('MESSAGE_CREATE') ?? [])
          handler({ type: 'MESSAGE_CREATE', message: { channel_id } } as unknown as ServerMessage);
      });
    arrive('c9');
    expect(fetchScheduled).toHaveBeenCalledTimes(1);
    arrive('c1');
    await waitFor(() => expect(screen.queryByText('Réunion demain')).toBeNull());
    expect(fetchScheduled).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getByRole('button', { name: 'dehors' }))],
  ])('closes on %s', (_name, dismiss) => {
    const s = mount();
    dismiss();
    expect(s.onClose).toHaveBeenCalledTimes(1);
  });
});
