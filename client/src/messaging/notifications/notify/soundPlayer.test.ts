import { describe, expect, it } from 'vitest';
import { AUDIO_NOTIF_KEY, SoundPlayer, type AudioContextLike, type GainLike, type OscillatorLike, type ParamLike } from './soundPlayer';

type Call = [string, number, number];

function param(log: Call[]): ParamLike {
  return {
    setValueAtTime: (v, t) => log.push(['set', v, t]),
    linearRampToValueAtTime: (v, t) => log.push(['linear', v, t]),
    exponentialRampToValueAtTime: (v, t) => log.push(['exp', v, t]),
  };
}

interface Voice {
  type: string;
  frequency: Call[];
  gain: Call[];
  start: number;
  stop: number;
  wired: boolean;
}

class FakeContext implements AudioContextLike {
  state = 'running';
  currentTime = 10;
  destination = { name: 'out' };
  resumed = 0;
  voices: Voice[] = [];
  async resume() {
    this.resumed++;
  }
  createOscillator(): OscillatorLike {
    const voice: Voice = { type: '', frequency: [], gain: [], start: NaN, stop: NaN, wired: false };
    this.voices.push(voice);
    return {
      get type() {
        return voice.type;
      },
      set type(t: string) {
        voice.type = t;
      },
      frequency: param(voice.frequency),
      connect: (node: GainLike & { voice?: Voice }) => {
        node.voice = voice;
      },
      start: (t) => void (voice.start = t),
      stop: (t) => void (voice.stop = t),
    };
  }
  createGain(): GainLike {
    const log: Call[] = [];
    const gain: GainLike & { voice?: Voice } = {
      gain: param(log),
      connect: (node) => {
        if (gain.voice && node === this.destination) {
          gain.voice.gain = log;
          gain.voice.wired = true;
        }
      },
    };
    return gain;
  }
}

function setup(stored: Record<string, string> = {}) {
  const storage = new Map(Object.entries(stored));
  const contexts: FakeContext[] = [];
  const player = new SoundPlayer({
    createContext: () => {
      const ctx = new FakeContext();
      contexts.push(ctx);
      return ctx;
    },
    storage: () => ({ getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) }),
  });
  return { player, storage, contexts };
}

const close = (calls: Call[]) => calls.map(([k, v, t]) => [k, v, Math.round(t * 1000) / 1000]);

describe('SoundPlayer', () => {
  it('plays the mention as two sine tones, the second 0.05 s after the first ends', () => {
    const { player, contexts } = setup();
    player.playMention();
    const [first, second] = contexts[0]!.voices;
    expect(contexts[0]!.voices).toHaveLength(2);
    expect(first).toMatchObject({ type: 'sine', wired: true, start: 10, stop: 10.2 });
    expect(close(first!.frequency)).toEqual([['set', 880, 10]]);
    expect(close(first!.gain)).toEqual([
      ['set', 0.15, 10],
      ['exp', 0.0001, 10.2],
    ]);
    expect(second!.start).toBeCloseTo(10.25);
    expect(second!.stop).toBeCloseTo(10.45);
    expect(close(second!.frequency)).toEqual([['set', 1100, 10.25]]);
  });

  it('sweeps the join tone and shapes each ring burst', () => {
    const { player, contexts } = setup();
    player.playJoin();
    expect(close(contexts[0]!.voices[0]!.frequency)).toEqual([
      ['set', 220, 10],
      ['exp', 440, 10.3],
    ]);
    player.playRing();
    const bursts = contexts[0]!.voices.slice(1);
    expect(bursts.map((v) => Math.round((v.start - 10) * 100) / 100)).toEqual([0, 0.25, 0.5]);
    expect(close(bursts[1]!.frequency)).toEqual([
      ['set', 880, 10.25],
      ['linear', 1100, 10.43],
    ]);
    expect(close(bursts[1]!.gain)).toEqual([
      ['set', 0, 10.25],
      ['linear', 0.2, 10.27],
      ['exp', 0.0001, 10.43],
    ]);
    expect(bursts[1]!.stop).toBeCloseTo(10.45);
  });

  it('reads the setting at every play: only absent or exactly "true" plays', () => {
    const { player, storage, contexts } = setup({ [AUDIO_NOTIF_KEY]: 'false' });
    player.playRing();
    player.playMessage();
    expect(contexts).toHaveLength(0);
    storage.set(AUDIO_NOTIF_KEY, 'true');
    player.playMessage();
    expect(contexts[0]!.voices).toHaveLength(1);
    storage.set(AUDIO_NOTIF_KEY, 'TRUE');
    player.playMessage();
    expect(contexts[0]!.voices).toHaveLength(1);
    storage.delete(AUDIO_NOTIF_KEY);
    player.playMessage();
    expect(contexts[0]!.voices).toHaveLength(2);
    player.setEnabled(false);
    expect(storage.get(AUDIO_NOTIF_KEY)).toBe('false');
    expect(player.enabled()).toBe(false);
    player.setEnabled(true);
    expect(player.enabled()).toBe(true);
  });

  it('shares one context, wakes it when suspended and makes a new one once closed', () => {
    const { player, contexts } = setup();
    player.playMessage();
    player.playLeave();
    expect(contexts).toHaveLength(1);
    contexts[0]!.state = 'suspended';
    player.playMessage();
    expect(contexts[0]!.resumed).toBe(1);
    contexts[0]!.state = 'closed';
    player.playRingback();
    expect(contexts).toHaveLength(2);
    expect(close(contexts[1]!.voices[0]!.gain)).toEqual([
      ['set', 0.08, 10],
      ['exp', 0.0001, 10.8],
    ]);
  });

  it('stays quiet without audio or storage', () => {
    const player = new SoundPlayer({
      createContext: () => {
        throw new Error('no audio');
      },
      storage: () => {
        throw new Error('denied');
      },
    });
    expect(() => player.playMention()).not.toThrow();
  });
});
