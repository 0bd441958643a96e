// Fakes of the microphone and MediaRecorder for the recorder's tests.
import { vi } from 'vitest';
import { systemClock } from '@/foundation/clock';
import type { MediaRecorderLike, RecorderPorts, StreamLike } from './recorder.pure';

export class FakeMediaRecorder implements MediaRecorderLike {
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  timeslice: number | null = null;
  stopCalls = 0;
  /** Settles once the stop event has been delivered, as a browser does after `stop()`. */
  stopped: Promise<void> | null = null;
  constructor(readonly mimeType: string) {}
  start(timeslice: number): void {
    this.timeslice = timeslice;
  }
  emit(bytes: string): void {
    this.ondataavailable?.({ data: new Blob([bytes]) });
  }
  stop(): void {
    this.stopCalls += 1;
    if (this.stopped) return;
    this.emit('tail');
    this.stopped = Promise.resolve().then(() => this.onstop?.());
  }
}

export function fakeStream(): StreamLike & { tracks: { stop: ReturnType<typeof vi.fn> }[] } {
  const tracks = [{ stop: vi.fn() }, { stop: vi.fn() }];
  return { tracks, getTracks: () => tracks };
}

export interface FakeRecorderPorts extends RecorderPorts {
  stream: ReturnType<typeof fakeStream>;
  recorders: FakeMediaRecorder[];
  created: (string | undefined)[];
  revoked: string[];
}

/** Ports over fakes; `supported` lists the types the fake MediaRecorder accepts. */
export function fakeRecorderPorts(supported: readonly string[] = ['audio/webm;codecs=opus', 'audio/webm'], fallbackType = 'audio/webm'): FakeRecorderPorts {
  const stream = fakeStream();
  const recorders: FakeMediaRecorder[] = [];
  const created: (string | undefined)[] = [];
  const revoked: string[] = [];
  let urls = 0;
  return {
    stream,
    recorders,
    created,
    revoked,
    getUserMedia: vi.fn(() => Promise.resolve(stream)),
    mediaRecorder: {
      isTypeSupported: (type) => supported.includes(type),
      create: (_stream, mimeType) => {
        created.push(mimeType);
        const r = new FakeMediaRecorder(mimeType ?? fallbackType);
        recorders.push(r);
        return r;
      },
    },
    clock: systemClock,
    objectUrls: { create: () => `blob:voice-${++urls}`, revoke: (url) => void revoked.push(url) },
    post: vi.fn(() => Promise.resolve('m42')),
    upload: vi.fn(() => Promise.resolve({})),
    remove: vi.fn(() => Promise.resolve()),
    toastError: vi.fn(),
  };
}
