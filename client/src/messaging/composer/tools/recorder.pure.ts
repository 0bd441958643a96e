// The voice recorder as a state machine over injected ports (microphone, MediaRecorder, timers,
// object URLs, the send steps), so its whole life runs in tests against fakes.
import type { Clock, TimerHandle } from '@/foundation/clock';

export const VOICE_LIMIT_MS = 120_000;
export const CHUNK_MS = 100;
const TICK_MS = 250;
/** In order of preference; Chromium takes the first. */
export const VOICE_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg', 'audio/mp4'] as const;
export const VOICE_SEND_FAILED = "Erreur lors de l'envoi du message vocal";

export interface TrackLike {
  stop(): void;
}
export interface StreamLike {
  getTracks(): TrackLike[];
}
export interface MediaRecorderLike {
  readonly mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(timeslice: number): void;
  stop(): void;
}

export interface RecorderPorts {
  getUserMedia(): Promise<StreamLike>;
  /** Null when the page has no MediaRecorder. */
  mediaRecorder: {
    isTypeSupported(type: string): boolean;
    create(stream: StreamLike, mimeType: string | undefined): MediaRecorderLike;
  } | null;
  clock: Clock;
  objectUrls: { create(blob: Blob): string; revoke(url: string): void };
  /** Posts the message that will carry the recording; answers its id. */
  post(content: string): Promise<string>;
  upload(messageId: string, form: FormData, totalBytes: number): Promise<unknown>;
  remove(messageId: string): Promise<void>;
  toastError(text: string): void;
}

export type RecorderPhase = 'idle' | 'recording' | 'stopped' | 'sending' | 'done' | 'closed';

export interface RecorderState {
  phase: RecorderPhase;
  elapsedMs: number;
  blob: Blob | null;
  url: string | null;
}

export function pickVoiceType(isTypeSupported: (type: string) => boolean): string | undefined {
  return VOICE_TYPES.find((t) => isTypeSupported(t));
}

/** The file extension a server and a player expect for the recording's type. */
export function voiceExtension(type: string): 'ogg' | 'm4a' | 'webm' {
  const base = (type.split(';')[0] ?? '').trim().toLowerCase();
  if (base === 'audio/ogg') return 'ogg';
  if (base === 'audio/mp4') return 'm4a';
  return 'webm';
}

/** Minutes, ":" and two-digit seconds, counting whole seconds only. */
export function durationText(ms: number): string {
  const seconds = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export const voiceContent = (ms: number) => `🎤 Message vocal (${durationText(ms)})`;

export interface VoiceRecorder {
  getState(): RecorderState;
  subscribe(listener: () => void): () => void;
  start(): Promise<void>;
  stop(): void;
  cancel(): void;
  send(): Promise<void>;
  /** Releases the microphone, timers and URL without announcing a close (the view is going). */
  dispose(): void;
}

export function createVoiceRecorder(ports: RecorderPorts): VoiceRecorder {
  let state: RecorderState = { phase: 'idle', elapsedMs: 0, blob: null, url: null };
  const listeners = new Set<() => void>();
  let stream: StreamLike | null = null;
  let recorder: MediaRecorderLike | null = null;
  let chunks: Blob[] = [];
  let type = '';
  let startedAt = 0;
  let stopping = false;
  let disposed = false;
  let tick: TimerHandle | null = null;
  let limit: TimerHandle | null = null;

  const set = (next: Partial<RecorderState>) => {
    state = { ...state, ...next };
    for (const l of [...listeners]) l();
  };

  const releaseMicrophone = () => {
    for (const track of stream?.getTracks() ?? []) track.stop();
    stream = null;
  };

  const clearTimers = () => {
    if (tick !== null) ports.clock.clearInterval(tick);
    if (limit !== null) ports.clock.clearTimeout(limit);
    tick = limit = null;
  };

  const revoke = () => {
    if (state.url !== null) ports.objectUrls.revoke(state.url);
  };

  /** Ends the recording; `keep` decides whether its data becomes the stopped recording. */
  const endRecording = (keep: boolean) => {
    if (stopping) return;
    stopping = true;
    clearTimers();
    const elapsed = Math.min(VOICE_LIMIT_MS, ports.clock.now() - startedAt);
    if (!keep && recorder) recorder.onstop = null;
    try {
      recorder?.stop();
    } catch {
      // Already inactive: its stop event has been or will not be sent.
    }
    releaseMicrophone();
    if (keep) state = { ...state, elapsedMs: elapsed };
  };

  const onRecorderStop = () => {
    if (disposed || state.phase !== 'recording') return;
    const blob = new Blob(chunks, { type });
    chunks = [];
    set({ phase: 'stopped', blob, url: ports.objectUrls.create(blob) });
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    async start() {
      if (state.phase !== 'idle') return;
      const media = ports.mediaRecorder;
      if (!media) {
        set({ phase: 'closed' });
        return;
      }
      let got: StreamLike;
      try {
        got = await ports.getUserMedia();
      } catch {
        if (!disposed) set({ phase: 'closed' });
        return;
      }
      if (disposed || state.phase !== 'idle') {
        for (const track of got.getTracks()) track.stop();
        return;
      }
      stream = got;
      const chosen = pickVoiceType((t) => media.isTypeSupported(t));
      try {
        recorder = media.create(got, chosen);
        type = chosen ?? (recorder.mimeType || 'audio/webm');
        recorder.ondataavailable = (event) => {
          if (event.data.size > 0) chunks.push(event.data);
        };
        recorder.onstop = onRecorderStop;
        recorder.start(CHUNK_MS);
      } catch {
        releaseMicrophone();
        set({ phase: 'closed' });
        return;
      }
      startedAt = ports.clock.now();
      tick = ports.clock.setInterval(() => set({ elapsedMs: Math.min(VOICE_LIMIT_MS, ports.clock.now() - startedAt) }), TICK_MS);
      limit = ports.clock.setTimeout(() => endRecording(true), VOICE_LIMIT_MS);
      set({ phase: 'recording', elapsedMs: 0 });
    },

    stop() {
      if (state.phase === 'recording') endRecording(true);
    },

    cancel() {
      if (state.phase === 'recording' || state.phase === 'idle') endRecording(false);
      else if (state.phase === 'sending' || state.phase === 'done' || state.phase === 'closed') return;
      revoke();
      set({ phase: 'closed', blob: null, url: null });
    },

    async send() {
      const blob = state.blob;
      if (state.phase !== 'stopped' || blob === null) return;
      set({ phase: 'sending' });
      let messageId: string;
      try {
        messageId = await ports.post(voiceContent(state.elapsedMs));
      } catch {
        ports.toastError(VOICE_SEND_FAILED);
        if (!disposed) set({ phase: 'stopped' });
        return;
      }
      const form = new FormData();
      form.append('file', blob, `voice-${ports.clock.now()}.${voiceExtension(blob.type || type)}`);
      try {
        await ports.upload(messageId, form, blob.size);
      } catch {
        // A voice message without its recording would stay empty in everyone's timeline.
        await ports.remove(messageId).catch(() => undefined);
        ports.toastError(VOICE_SEND_FAILED);
        if (!disposed) set({ phase: 'stopped' });
        return;
      }
      revoke();
      set({ phase: 'done', blob: null, url: null });
    },

    dispose() {
      if (disposed) return;
      if (state.phase === 'recording' || state.phase === 'idle') endRecording(false);
      disposed = true;
      clearTimers();
      releaseMicrophone();
      revoke();
      state = { ...state, url: null };
    },
  };
}
