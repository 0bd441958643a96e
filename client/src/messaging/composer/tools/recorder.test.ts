import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVoiceRecorder, durationText, VOICE_LIMIT_MS, VOICE_SEND_FAILED, voiceExtension } from './recorder.pure';
import { fakeRecorderPorts } from './testing';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-16T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

async function recordFor(ms: number, ports = fakeRecorderPorts()) {
  const recorder = createVoiceRecorder(ports);
  await recorder.start();
  const media = ports.recorders[0]!;
  media.emit('a');
  vi.advanceTimersByTime(ms);
  media.emit('b');
  recorder.stop();
  await media.stopped;
  return { recorder, ports, media };
}

const uploadedFile = (ports: ReturnType<typeof fakeRecorderPorts>) => {
  const [, form] = vi.mocked(ports.upload).mock.calls[0]!;
  return form.get('file') as File;
};

describe('voice recorder', () => {
  it.each([
    { supported: ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg', 'audio/mp4'], chosen: 'audio/webm;codecs=opus', ext: 'webm' },
    { supported: ['audio/webm', 'audio/ogg'], chosen: 'audio/webm', ext: 'webm' },
    { supported: ['audio/ogg', 'audio/mp4'], chosen: 'audio/ogg', ext: 'ogg' },
    { supported: ['audio/mp4'], chosen: 'audio/mp4', ext: 'm4a' },
  ])('records $chosen and sends it as a .$ext file after its message', async ({ supported, chosen, ext }) => {
    const { recorder, ports, media } = await recordFor(65_400, fakeRecorderPorts(supported));
    expect(ports.created).toEqual([chosen]);
    expect(media.timeslice).toBe(100);
    const stopped = recorder.getState();
    expect(stopped.phase).toBe('stopped');
    expect(stopped.elapsedMs).toBe(65_400);
    expect(stopped.url).toBe('blob:voice-1');
    expect(stopped.blob?.type).toBe(chosen);
    expect(stopped.blob?.size).toBe('abtail'.length);
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalledTimes(1);

    await recorder.send();
    expect(ports.post).toHaveBeenCalledWith('🎤 Message vocal (1:05)');
    expect(ports.upload).toHaveBeenCalledWith('m42', expect.any(FormData), stopped.blob!.size);
    const file = uploadedFile(ports);
    expect(file.name).toBe(`voice-${Date.now()}.${ext}`);
    expect(file.type).toBe(chosen);
    expect(file.size).toBe('abtail'.length);
    expect(ports.remove).not.toHaveBeenCalled();
    expect(recorder.getState().phase).toBe('done');
    expect(ports.revoked).toEqual(['blob:voice-1']);
  });

  it("falls back to the recorder's own type when none of the preferred ones is supported", async () => {
    const { recorder, ports } = await recordFor(1000, fakeRecorderPorts([], 'audio/ogg'));
    expect(ports.created).toEqual([undefined]);
    await recorder.send();
    expect(uploadedFile(ports).name).toMatch(/^voice-\d+\.ogg$/);
  });

  it.each([
    {
      name: 'a refused microphone',
      setup: (p: ReturnType<typeof fakeRecorderPorts>) => void (p.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'))),
    },
    { name: 'a page without MediaRecorder', setup: (p: ReturnType<typeof fakeRecorderPorts>) => void (p.mediaRecorder = null) },
  ])('closes on $name without a recorder', async ({ setup }) => {
    const ports = fakeRecorderPorts();
    setup(ports);
    const recorder = createVoiceRecorder(ports);
    await recorder.start();
    expect(recorder.getState().phase).toBe('closed');
    expect(ports.recorders).toHaveLength(0);
    expect(ports.toastError).not.toHaveBeenCalled();
  });

  it('stops by itself at the limit and counts the time while recording', async () => {
    const ports = fakeRecorderPorts();
    const recorder = createVoiceRecorder(ports);
    await recorder.start();
    const media = ports.recorders[0]!;
    vi.advanceTimersByTime(30_000);
    expect(recorder.getState().elapsedMs).toBe(30_000);
    vi.advanceTimersByTime(VOICE_LIMIT_MS - 30_001);
    expect(media.stopCalls).toBe(0);
    expect(recorder.getState().phase).toBe('recording');
    vi.advanceTimersByTime(1);
    expect(media.stopCalls).toBe(1);
    expect(ports.stream.tracks[0]!.stop).toHaveBeenCalled();
    await media.stopped;
    expect(recorder.getState()).toMatchObject({ phase: 'stopped', elapsedMs: VOICE_LIMIT_MS });
    // Nothing keeps counting after the limit.
    vi.advanceTimersByTime(10_000);
    expect(recorder.getState().elapsedMs).toBe(VOICE_LIMIT_MS);
    await recorder.send();
    expect(ports.post).toHaveBeenCalledWith('🎤 Message vocal (2:00)');
  });

  it('cancelling while recording releases the microphone and keeps nothing', async () => {
    const ports = fakeRecorderPorts();
    const recorder = createVoiceRecorder(ports);
    await recorder.start();
    const media = ports.recorders[0]!;
    recorder.cancel();
    await media.stopped;
    expect(media.stopCalls).toBe(1);
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalledTimes(1);
    expect(recorder.getState()).toMatchObject({ phase: 'closed', blob: null, url: null });
    vi.advanceTimersByTime(VOICE_LIMIT_MS);
    expect(media.stopCalls).toBe(1);
  });

  it('cancelling a stopped recording revokes its URL', async () => {
    const { recorder, ports } = await recordFor(2000);
    recorder.cancel();
    expect(recorder.getState().phase).toBe('closed');
    expect(ports.revoked).toEqual(['blob:voice-1']);
    expect(ports.post).not.toHaveBeenCalled();
  });

  it('deletes the message when the upload fails, toasts, and lets the user try again', async () => {
    const { recorder, ports } = await recordFor(3000);
    vi.mocked(ports.upload).mockRejectedValueOnce(new Error('413'));
    await recorder.send();
    expect(ports.remove).toHaveBeenCalledWith('m42');
    expect(ports.toastError).toHaveBeenCalledWith(VOICE_SEND_FAILED);
    expect(recorder.getState().phase).toBe('stopped');
    expect(ports.revoked).toEqual([]);
    await recorder.send();
    expect(ports.upload).toHaveBeenCalledTimes(2);
    expect(recorder.getState().phase).toBe('done');
  });

  it('still toasts when deleting the message fails too', async () => {
    const { recorder, ports } = await recordFor(3000);
    vi.mocked(ports.upload).mockRejectedValueOnce(new Error('network'));
    vi.mocked(ports.remove).mockRejectedValueOnce(new Error('network'));
    await recorder.send();
    expect(ports.toastError).toHaveBeenCalledWith(VOICE_SEND_FAILED);
    expect(recorder.getState().phase).toBe('stopped');
  });

  it('a failed post uploads nothing', async () => {
    const { recorder, ports } = await recordFor(3000);
    vi.mocked(ports.post).mockRejectedValueOnce(new Error('403'));
    await recorder.send();
    expect(ports.upload).not.toHaveBeenCalled();
    expect(ports.remove).not.toHaveBeenCalled();
    expect(ports.toastError).toHaveBeenCalledWith(VOICE_SEND_FAILED);
    expect(recorder.getState().phase).toBe('stopped');
  });

  it('disposed while the microphone is being granted, releases it on arrival and never records', async () => {
    const ports = fakeRecorderPorts();
    let grant!: () => void;
    ports.getUserMedia = () => new Promise((resolve) => (grant = () => resolve(ports.stream)));
    const recorder = createVoiceRecorder(ports);
    const started = recorder.start();
    recorder.dispose();
    grant();
    await started;
    expect(ports.recorders).toHaveLength(0);
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalledTimes(1);
  });

  it('disposed while recording, stops the recorder and the tracks without a stopped recording', async () => {
    const ports = fakeRecorderPorts();
    const recorder = createVoiceRecorder(ports);
    await recorder.start();
    const media = ports.recorders[0]!;
    recorder.dispose();
    await media.stopped;
    expect(media.stopCalls).toBe(1);
    for (const track of ports.stream.tracks) expect(track.stop).toHaveBeenCalledTimes(1);
    expect(recorder.getState().url).toBeNull();
  });

  it.each([
    [0, '0:00'],
    [999, '0:00'],
    [9_999, '0:09'],
    [60_000, '1:00'],
    [119_999, '1:59'],
    [120_000, '2:00'],
  ])('duration of %i ms reads %s', (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  it.each([
    ['audio/webm;codecs=opus', 'webm'],
    ['audio/ogg; codecs=opus', 'ogg'],
    ['audio/mp4', 'm4a'],
    ['', 'webm'],
  ])('type %s is saved as .%s', (type, ext) => {
    expect(voiceExtension(type)).toBe(ext);
  });
});
