import { describe, expect, it, vi, beforeEach, afterEach } from 'vitest';
import { PageIconAnimation, PAGE_ICON_PERIOD_MS, type PageIconPort } from './pageIcon';

function fakePort(initiallyVisible: boolean) {
  let visible = initiallyVisible;
  let listener: (() => void) | null = null;
  let element = true;
  const shown: string[] = [];
  const preloaded: string[] = [];
  const port: PageIconPort = {
    isVisible: () => visible,
    onVisibilityChange: (fn) => {
      listener = fn;
    },
    setIcon: (href) => {
      if (!element) return false;
      shown.push(href);
      return true;
    },
    preload: (href) => preloaded.push(href),
  };
  return {
    port,
    shown,
    preloaded,
    setVisible(v: boolean) {
      visible = v;
      listener?.();
    },
    removeElement() {
      element = false;
    },
  };
}

const frame = (i: number) => `/favicon-frames/f${i}.png`;

describe('page icon animation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('preloads the eight frames and cycles f0..f7 then f0 every 225 ms', () => {
    const f = fakePort(true);
    new PageIconAnimation(f.port).boot();
    expect(f.preloaded).toEqual([0, 1, 2, 3, 4, 5, 6, 7].map(frame));
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 9);
    expect(f.shown).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 0].map(frame));
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS - 1);
    expect(f.shown).toHaveLength(9);
  });

  it('does not start while hidden and starts when the page becomes visible', () => {
    const f = fakePort(false);
    const a = new PageIconAnimation(f.port);
    a.boot();
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 4);
    expect(f.shown).toEqual([]);
    expect(a.running).toBe(false);
    f.setVisible(true);
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS);
    expect(f.shown).toEqual([frame(0)]);
  });

  it('stops when hidden and resumes at the next frame when visible again', () => {
    const f = fakePort(true);
    const a = new PageIconAnimation(f.port);
    a.boot();
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 3); // f0 f1 f2
    f.setVisible(false);
    expect(a.running).toBe(false);
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 10);
    expect(f.shown).toEqual([0, 1, 2].map(frame));
    f.setVisible(true);
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 2);
    expect(f.shown).toEqual([0, 1, 2, 3, 4].map(frame));
  });

  it('starting twice keeps a single timer', () => {
    const f = fakePort(true);
    const a = new PageIconAnimation(f.port);
    a.boot();
    a.start();
    f.setVisible(true);
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 2);
    expect(f.shown).toEqual([0, 1].map(frame));
  });

  it('a tick without the icon element does nothing', () => {
    const f = fakePort(true);
    const a = new PageIconAnimation(f.port);
    a.boot();
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS); // f0
    f.removeElement();
    vi.advanceTimersByTime(PAGE_ICON_PERIOD_MS * 5);
    expect(a.currentFrame).toBe(1);
    expect(f.shown).toEqual([frame(0)]);
  });
});
