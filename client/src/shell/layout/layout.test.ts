import { describe, expect, it } from 'vitest';
import { classifySwipe, closesDrawerAfterNavigation, dragSidebarWidth, landingChannel, nextZoom, snapSidebarWidth, splitRatioFromPointer } from './layout.pure';

describe('sidebar width', () => {
  it.each([
    [290, 280],
    [310, 320],
    [350, 350],
    [295, 280],
    [300, 300],
    [336, 336],
    [335, 320],
    [500, 400],
    [100, 280],
  ])('released at %i px → %i px', (w, expected) => {
    expect(snapSidebarWidth(w)).toBe(expected);
  });

  it.each([
    [300, 50, 350],
    [300, 500, 400],
    [300, -200, 280],
  ])('dragging from %i by %i → %i', (start, travel, expected) => {
    expect(dragSidebarWidth(start, travel)).toBe(expected);
  });
});

describe('split ratio', () => {
  it.each([
    [1000, 800, 600, 0.5],
    [1000, 800, 900, 0.25],
    [1000, 800, 100, 0.75],
    [1000, 0, 500, 0.5],
  ])('right %i, width %i, pointer %i → %f', (right, width, x, expected) => {
    expect(splitRatioFromPointer(right, width, x)).toBeCloseTo(expected);
  });
});

describe('drawer swipe', () => {
  it.each([
    [{ x: 10, y: 100 }, { x: 80, y: 120 }, false, 'open'],
    [{ x: 20, y: 100 }, { x: 81, y: 100 }, false, 'open'],
    [{ x: 21, y: 100 }, { x: 200, y: 100 }, false, null],
    [{ x: 10, y: 100 }, { x: 70, y: 100 }, false, null],
    [{ x: 10, y: 100 }, { x: 200, y: 180 }, false, null],
    [{ x: 10, y: 100 }, { x: 200, y: 179 }, false, 'open'],
    [{ x: 300, y: 100 }, { x: 239, y: 100 }, true, 'close'],
    [{ x: 300, y: 100 }, { x: 240, y: 100 }, true, null],
    [{ x: 10, y: 100 }, { x: 200, y: 100 }, true, null],
  ] as const)('%o → %o (open: %s) is %s', (start, end, open, expected) => {
    expect(classifySwipe(start, end, open)).toBe(expected);
  });

  it.each([
    ['/servers/1/channels/2', false, true],
    ['/servers/1', false, false],
    ['/servers/1/', false, false],
    ['/servers/1/channels/2', true, false],
    ['/friends', false, true],
  ])('navigating to %s (automatic: %s) closes the drawer: %s', (path, auto, expected) => {
    expect(closesDrawerAfterNavigation(path, auto)).toBe(expected);
  });
});

describe('zoom keys', () => {
  it('stops at 150 and 70, and 0 resets to 100', () => {
    let z = 100;
    for (let i = 0; i < 8; i++) z = nextZoom(z, '+')!;
    expect(z).toBe(150);
    expect(nextZoom(z, '0')).toBe(100);
    for (let i = 0; i < 8; i++) z = nextZoom(z, '-')!;
    expect(z).toBe(70);
    expect(nextZoom(100, '=')).toBe(110);
    expect(nextZoom(100, 'a')).toBeNull();
  });
});

describe('last visited channel', () => {
  const channels = [
    { id: 'v', type: 'voice' },
    { id: 'arch', type: 'text', archived: true },
    { id: 'hid', type: 'text', hidden: true },
    { id: 'f', type: 'forum' },
    { id: 'a', type: 'announcement' },
    { id: 't', type: 'text' },
  ];
  it.each([
    ['f', 'f'],
    ['arch', 'a'],
    ['hid', 'a'],
    ['v', 'a'],
    ['gone', 'a'],
    [null, 'a'],
  ])('remembered %s → %s', (remembered, expected) => {
    expect(landingChannel(channels, remembered)).toBe(expected);
  });
  it('stays when there is no text channel', () => {
    expect(landingChannel([{ id: 'v', type: 'voice' }], null)).toBeNull();
  });
});
