import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { postPath, uploadPath, type PostTarget } from './api';
import { fakeRecorderPorts } from './testing';
import { VoiceRecorder } from './VoiceRecorder';

function mount(ports = fakeRecorderPorts()) {
  const onClose = vi.fn();
  const view = render(
    <div>
      <button type="button">dehors</button>
      <VoiceRecorder target={{ kind: 'channel', serverId: 's1', channelId: 'c1' }} onClose={onClose} ports={ports} />
    </div>,
  );
  return { ports, onClose, view };
}

describe('VoiceRecorder', () => {
  it('records at once, stops into a player, and sends then closes', async () => {
    const { ports, onClose } = mount();
    const stop = await screen.findByRole('button', { name: "Arrêter l'enregistrement" });
    expect((stop as HTMLButtonElement).disabled).toBe(false);
    screen.getByRole('button', { name: "Annuler l'enregistrement" });
    expect(screen.getByRole('progressbar', { name: "Durée de l'enregistrement" }).getAttribute('aria-valuemax')).toBe('120');
    screen.getByText('0:00');

    fireEvent.click(stop);
    const send = await screen.findByRole('button', { name: 'Envoyer le message vocal' });
    expect(document.querySelector('audio[controls]')?.getAttribute('src')).toBe('blob:voice-1');
    expect((screen.getByRole('button', { name: 'Annuler et supprimer le message vocal' }) as HTMLButtonElement).disabled).toBe(false);

    fireEvent.click(send);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(ports.post).toHaveBeenCalledWith('🎤 Message vocal (0:00)');
    expect(ports.upload).toHaveBeenCalledTimes(1);
  });

  it('records under strict mode, whose first mount is undone at once', async () => {
    const ports = fakeRecorderPorts();
    render(
      <StrictMode>
        <VoiceRecorder target={{ kind: 'dm', channelId: 'd1' }} onClose={() => {}} ports={ports} />
      </StrictMode>,
    );
    await waitFor(() => expect((screen.getByRole('button', { name: "Arrêter l'enregistrement" }) as HTMLButtonElement).disabled).toBe(false));
    expect(ports.recorders).toHaveLength(1);
  });

  it('closes silently when the microphone is refused', async () => {
    const ports = fakeRecorderPorts();
    ports.getUserMedia = () => Promise.reject(new Error('denied'));
    const { onClose } = mount(ports);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(ports.toastError).not.toHaveBeenCalled();
  });

  it.each([
    { how: 'Escape', dismiss: () => fireEvent.keyDown(document, { key: 'Escape' }) },
    { how: 'a click outside', dismiss: () => fireEvent.mouseDown(screen.getByRole('button', { name: 'dehors' })) },
  ])('$how cancels the recording and releases the microphone', async ({ dismiss }) => {
    const { ports, onClose } = mount();
    await screen.findByRole('button', { name: "Arrêter l'enregistrement" });
    act(dismiss);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalled();
    expect(ports.post).not.toHaveBeenCalled();
  });

  it('leaves a press on the button that opened it to that button', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const { ports, onClose } = mount();
    await screen.findByRole('button', { name: "Arrêter l'enregistrement" });
    fireEvent.mouseDown(opener);
    expect(onClose).not.toHaveBeenCalled();
    expect(ports.stream.tracks[0]!.stop).not.toHaveBeenCalled();
    opener.remove();
  });

  it('unmounting releases the microphone and the recording URL', async () => {
    const { ports, view, onClose } = mount();
    fireEvent.click(await screen.findByRole('button', { name: "Arrêter l'enregistrement" }));
    await screen.findByRole('button', { name: 'Envoyer le message vocal' });
    view.unmount();
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalled();
    expect(ports.revoked).toEqual(['blob:voice-1']);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('post targets', () => {
  it.each<[PostTarget, string]>([
    [{ kind: 'channel', serverId: 's1', channelId: 'c1' }, '/servers/s1/channels/c1/messages'],
    [{ kind: 'dm', channelId: 'd7' }, '/dms/d7/messages'],
    [{ kind: 'group', groupId: 'g3' }, '/dms/groups/g3/messages'],
  ])('%o posts to %s and uploads under the message', (target, path) => {
    expect(postPath(target)).toBe(path);
    expect(uploadPath(target, 'm9')).toBe(`${path}/m9/attachments`);
  });
});
