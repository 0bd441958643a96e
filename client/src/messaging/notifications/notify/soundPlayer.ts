// Short synthesized tones: no sound files, one audio context for all of them.

export interface ParamLike {
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  exponentialRampToValueAtTime(value: number, time: number): unknown;
}

export interface OscillatorLike {
  type: string;
  frequency: ParamLike;
  connect(node: GainLike): unknown;
  start(when: number): void;
  stop(when: number): void;
}

export interface GainLike {
  gain: ParamLike;
  connect(node: unknown): unknown;
}

export interface AudioContextLike {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: unknown;
  resume(): Promise<void>;
  createOscillator(): OscillatorLike;
  createGain(): GainLike;
}

export interface SoundStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface SoundPorts {
  /** Null where the page has no audio. */
  createContext(): AudioContextLike | null;
  storage(): SoundStorage | null;
}

export const AUDIO_NOTIF_KEY = 'audio_notif_enabled';
const SILENT = 0.0001;

interface Tone {
  /** Seconds after the call. */
  at: number;
  duration: number;
  from: number;
  to?: number;
  gain: number;
}

export class SoundPlayer {
  private context: AudioContextLike | null = null;

  constructor(private readonly ports: SoundPorts) {}

  /** Read at every play, so that a change in another tab or in settings applies at once. */
  enabled(): boolean {
    let raw: string | null = null;
    try {
      raw = this.ports.storage()?.getItem(AUDIO_NOTIF_KEY) ?? null;
    } catch {
      raw = null;
    }
    return raw === null || raw === 'true';
  }

  setEnabled(on: boolean): void {
    try {
      this.ports.storage()?.setItem(AUDIO_NOTIF_KEY, on ? 'true' : 'false');
    } catch {
      // Storage refused: the setting is not kept.
    }
  }

  playJoin(): void {
    this.play([{ at: 0, duration: 0.3, from: 220, to: 440, gain: 0.15 }]);
  }

  playLeave(): void {
    this.play([{ at: 0, duration: 0.3, from: 440, to: 220, gain: 0.15 }]);
  }

  playMessage(): void {
    this.play([{ at: 0, duration: 0.05, from: 800, gain: 0.1 }]);
  }

  playMention(): void {
    this.play([
      { at: 0, duration: 0.2, from: 880, gain: 0.15 },
      { at: 0.25, duration: 0.2, from: 1100, gain: 0.15 },
    ]);
  }

  playRingback(): void {
    this.play([{ at: 0, duration: 0.8, from: 440, gain: 0.08 }]);
  }

  /** Three bursts, each sweeping up with a quick attack. */
  playRing(): void {
    const ctx = this.ready();
    if (!ctx) return;
    try {
      const now = ctx.currentTime;
      for (const offset of [0, 0.25, 0.5]) {
        const t = now + offset;
        const { osc, gain } = this.voice(ctx);
        osc.frequency.setValueAtTime(880, t);
        osc.frequency.linearRampToValueAtTime(1100, t + 0.18);
        gain.gain.setValueAtTime(0, t);
        gain.gain.linearRampToValueAtTime(0.2, t + 0.02);
        gain.gain.exponentialRampToValueAtTime(SILENT, t + 0.18);
        osc.start(t);
        osc.stop(t + 0.2);
      }
    } catch {
      // A tone is never worth an error.
    }
  }

  private play(tones: Tone[]): void {
    const ctx = this.ready();
    if (!ctx) return;
    try {
      const now = ctx.currentTime;
      for (const tone of tones) {
        const t = now + tone.at;
        const end = t + tone.duration;
        const { osc, gain } = this.voice(ctx);
        osc.frequency.setValueAtTime(tone.from, t);
        if (tone.to !== undefined) osc.frequency.exponentialRampToValueAtTime(tone.to, end);
        gain.gain.setValueAtTime(tone.gain, t);
        gain.gain.exponentialRampToValueAtTime(SILENT, end);
        osc.start(t);
        osc.stop(end);
      }
    } catch {
      // A tone is never worth an error.
    }
  }

  private voice(ctx: AudioContextLike): { osc: OscillatorLike; gain: GainLike } {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.connect(gain);
    gain.connect(ctx.destination);
    return { osc, gain };
  }

  /** The shared context, made on first use or again after it was closed, woken when suspended. */
  private ready(): AudioContextLike | null {
    if (!this.enabled()) return null;
    try {
      if (!this.context || this.context.state === 'closed') this.context = this.ports.createContext();
      const ctx = this.context;
      if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => {});
      return ctx;
    } catch {
      return null;
    }
  }
}

/** The page's ports: the browser's AudioContext and local storage, both looked up lazily. */
export const pageSoundPorts: SoundPorts = {
  createContext: () => {
    const Ctor = typeof AudioContext === 'undefined' ? undefined : AudioContext;
    return Ctor ? (new Ctor() as unknown as AudioContextLike) : null;
  },
  storage: () => {
    try {
      return typeof localStorage === 'undefined' ? null : localStorage;
    } catch {
      return null;
    }
  },
};

let shared: SoundPlayer | null = null;

/** One player for the page, made on first use (calls need the ringback too). */
export function pageSoundPlayer(): SoundPlayer {
  shared ??= new SoundPlayer(pageSoundPorts);
  return shared;
}
