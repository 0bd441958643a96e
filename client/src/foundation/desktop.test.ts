import { describe, expect, it } from 'vitest';
import { detectDesktopMode } from './desktop';

describe('desktop-mode flag', () => {
  it.each([
    [{ __LUMENWICK_HOST__: {} }, true],
    [{ __LUMENWICK_HOST__: undefined }, true],
    [{}, false],
    [{ __TAURI__: {} }, false],
    [undefined, false],
  ])('%o → %s', (scope, expected) => {
    expect(detectDesktopMode(scope)).toBe(expected);
  });
});
